#pragma once

// Ed25519 signatures over the update manifest, through OpenSSL. Header only: the app
// verifies, the reference server and the tests also sign, and none of them shares a
// library with another. scripts/release.sh writes the same text and signature.

#include <QByteArray>
#include <QString>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <optional>

namespace updatesignature {

constexpr int kPublicKeySize = 32;
constexpr int kSignatureSize = 64;

// What is signed: the version, the package's address as the manifest gives it, its
// SHA-256 in lower case and its size in bytes, each on a line of its own.
inline QByteArray canonicalText(const QString &version, const QString &url, const QString &sha256, qint64 size)
{
    return version.toUtf8() + '\n' + url.toUtf8() + '\n' + sha256.toLower().toLatin1() + '\n' + QByteArray::number(size)
        + '\n';
}

namespace detail {

using Key = std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY *)>;
using Context = std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX *)>;
using Bio = std::unique_ptr<BIO, int (*)(BIO *)>;

inline std::optional<QByteArray> strictBase64(const QByteArray &text, qsizetype size)
{
    const auto decoded = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != size)
        return std::nullopt;
    return decoded.decoded;
}

// A private key in PEM; an encrypted one is refused instead of asking for its passphrase.
inline Key privateKey(const QByteArray &pem)
{
    Bio bio(BIO_new_mem_buf(pem.constData(), int(pem.size())), BIO_free);
    const auto noPassphrase = [](char *, int, int, void *) { return 0; };
    Key key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, noPassphrase, nullptr) : nullptr, EVP_PKEY_free);
    if (key && EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519)
        key.reset();
    return key;
}

inline QByteArray publicKeyOf(EVP_PKEY *key)
{
    unsigned char raw[kPublicKeySize];
    size_t size = sizeof raw;
    if (EVP_PKEY_get_raw_public_key(key, raw, &size) != 1 || size != sizeof raw)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char *>(raw), kPublicKeySize).toBase64();
}

} // namespace detail

// Whether signature (base64) is a signature of text by the key (base64 of its 32 bytes).
inline bool verify(const QByteArray &publicKey, const QByteArray &text, const QByteArray &signature)
{
    const std::optional<QByteArray> key = detail::strictBase64(publicKey, kPublicKeySize);
    const std::optional<QByteArray> sig = detail::strictBase64(signature, kSignatureSize);
    if (!key || !sig)
        return false;
    detail::Key pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                                 reinterpret_cast<const unsigned char *>(key->constData()),
                                                 kPublicKeySize),
                     EVP_PKEY_free);
    detail::Context context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!pkey || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return false;
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(sig->constData()), kSignatureSize,
                            reinterpret_cast<const unsigned char *>(text.constData()), size_t(text.size()))
        == 1;
}

// The signature (base64) of text by a private key in PEM; empty when the key is unusable.
inline QByteArray sign(const QByteArray &privatePem, const QByteArray &text)
{
    const detail::Key key = detail::privateKey(privatePem);
    detail::Context context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!key || !context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return QByteArray();
    unsigned char signature[kSignatureSize];
    size_t size = sizeof signature;
    if (EVP_DigestSign(context.get(), signature, &size, reinterpret_cast<const unsigned char *>(text.constData()),
                       size_t(text.size()))
            != 1
        || size != sizeof signature)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char *>(signature), kSignatureSize).toBase64();
}

// The public key (base64) of a private key in PEM; empty when the key is unusable.
inline QByteArray publicKeyOf(const QByteArray &privatePem)
{
    const detail::Key key = detail::privateKey(privatePem);
    return key ? detail::publicKeyOf(key.get()) : QByteArray();
}

struct KeyPair {
    QByteArray privatePem;
    QByteArray publicKey; // base64
};

// A new key pair, as `openssl genpkey -algorithm ed25519` makes one.
inline KeyPair newKeyPair()
{
    std::unique_ptr<EVP_PKEY_CTX, void (*)(EVP_PKEY_CTX *)> context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                    EVP_PKEY_CTX_free);
    EVP_PKEY *made = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &made) != 1)
        return {};
    const detail::Key key(made, EVP_PKEY_free);
    detail::Bio bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return {};
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return {QByteArray(data, int(size)), detail::publicKeyOf(key.get())};
}

} // namespace updatesignature
