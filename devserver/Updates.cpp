// The Windows update manifest and its package. By default a demo package one build
// newer than this server, signed with the private key in the file PLOCKTORN_UPDATE_KEY
// names when it is set; with PLOCKTORN_UPDATE_DIR set, the manifest.json and package
// that scripts/release.sh wrote into that folder.

#include "Context.h"
#include "Json.h"
#include "Router.h"
#include "Zip.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QUrl>

#if PLOCKTORN_DEVSERVER_SIGNING
#include "update/UpdateSignature.h"
#endif

namespace plocktorn::devserver {

namespace {

struct Published {
    QJsonObject manifest;
    QString fileName; // the one file under /downloads/
    QString path; // empty for the built-in demo package
};

// The next build after this server's version: 0.33.7+337 gives 0.33.8+338.
QString nextVersion()
{
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^(\\d+)\\.(\\d+)\\.(\\d+)\\+(\\d+)$"))
                                          .match(QStringLiteral(PLOCKTORN_VERSION));
    if (!m.hasMatch())
        return QStringLiteral("99.0.0+1");
    return QStringLiteral("%1.%2.%3+%4")
        .arg(m.captured(1), m.captured(2))
        .arg(m.captured(3).toInt() + 1)
        .arg(m.captured(4).toInt() + 1);
}

const QByteArray &demoPackage()
{
    static const QByteArray bytes = storedZip(
        {{QStringLiteral("Plocktorn/plocktorn.exe"), QByteArrayLiteral("Demoprogram: ingen riktig Windows-build.\n")},
         {QStringLiteral("Plocktorn/LASMIG.txt"),
          (QStringLiteral("Demopaket från plocktorn-devserver, version ") + nextVersion() + QStringLiteral(".\n"))
              .toUtf8()}});
    return bytes;
}

// The signature member of the demo manifest, or the reason it cannot be made.
std::optional<QString> signDemo(QJsonObject &manifest, const QString &keyFile)
{
#if PLOCKTORN_DEVSERVER_SIGNING
    QFile file(keyFile);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("PLOCKTORN_UPDATE_KEY: kan inte läsa %1").arg(keyFile);
    const QByteArray text = updatesignature::canonicalText(
        manifest.value("version").toString(), manifest.value("download_url").toString(),
        manifest.value("sha256").toString(), qint64(manifest.value("size").toDouble()));
    const QByteArray signature = updatesignature::sign(file.readAll(), text);
    if (signature.isEmpty())
        return QStringLiteral("PLOCKTORN_UPDATE_KEY: %1 är ingen oskyddad Ed25519-nyckel i PEM").arg(keyFile);
    manifest.insert("signature", QString::fromLatin1(signature));
    return std::nullopt;
#else
    Q_UNUSED(manifest);
    Q_UNUSED(keyFile);
    return QStringLiteral("PLOCKTORN_UPDATE_KEY: servern byggdes utan OpenSSL och kan inte signera");
#endif
}

std::optional<Published> demo(QString *error)
{
    const QString name = QStringLiteral("Plocktorn-%1-windows.zip").arg(nextVersion().replace(u'+', u'_'));
    const QByteArray &package = demoPackage();
    QJsonObject manifest{
        {"version", nextVersion()},
        {"download_url", QStringLiteral("/downloads/") + name},
        {"sha256", QString::fromLatin1(QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex())},
        {"size", package.size()},
        {"published_at", QStringLiteral("2025-09-01 08:00")},
        {"size_text", QStringLiteral("%1 byte").arg(package.size())},
        {"artifact_name", name}};
    const QString keyFile = qEnvironmentVariable("PLOCKTORN_UPDATE_KEY");
    if (!keyFile.isEmpty()) {
        if (const std::optional<QString> failure = signDemo(manifest, keyFile)) {
            *error = *failure;
            return std::nullopt;
        }
    }
    return Published{manifest, name, QString()};
}

// A published release, read again at every request so a new release shows at once.
std::optional<Published> released(const QString &folder, QString *error)
{
    QFile file(QDir(folder).filePath(QStringLiteral("manifest.json")));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("manifest.json saknas i %1").arg(folder);
        return std::nullopt;
    }
    const QJsonObject manifest = parseObject(file.readAll());
    const QString url = manifest.value("download_url").toString();
    // Only the package the manifest names, and only from that folder.
    const QString name = QFileInfo(QUrl(url).path()).fileName();
    if (manifest.isEmpty() || name.isEmpty()) {
        *error = QStringLiteral("manifest.json i %1 saknar download_url").arg(folder);
        return std::nullopt;
    }
    return Published{manifest, name, QDir(folder).filePath(name)};
}

std::optional<Published> current(QString *error)
{
    const QString folder = qEnvironmentVariable("PLOCKTORN_UPDATE_DIR");
    if (folder.isEmpty())
        return demo(error);
    return released(folder, error);
}

// The package bytes; a large package is read once per change of the file.
std::optional<QByteArray> packageBytes(const Published &published)
{
    if (published.path.isEmpty())
        return demoPackage();
    static QString cachedPath;
    static QDateTime cachedTime;
    static qint64 cachedSize = -1;
    static QByteArray cached;
    const QFileInfo info(published.path);
    if (!info.isFile())
        return std::nullopt;
    if (cachedPath != published.path || cachedTime != info.lastModified() || cachedSize != info.size()) {
        QFile file(published.path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        cached = file.readAll();
        cachedPath = published.path;
        cachedTime = info.lastModified();
        cachedSize = info.size();
    }
    return cached;
}

} // namespace

void registerUpdateRoutes(Router &router)
{
    router.add("GET", "/api/plocktorn/windows/latest", Access::Public, [](Call &) {
        QString error;
        const std::optional<Published> published = current(&error);
        if (!published)
            return fail(503, error);
        return ok(published->manifest);
    });

    router.add("GET", "/downloads/{name}", Access::Public, [](Call &call) {
        QString error;
        const std::optional<Published> published = current(&error);
        if (!published || call.param("name") != published->fileName)
            return fail(404, QStringLiteral("Finns inte"));
        const std::optional<QByteArray> bytes = packageBytes(*published);
        if (!bytes)
            return fail(404, QStringLiteral("Finns inte"));
        return HttpReply::bytes(200, *bytes, "application/zip");
    });
}

} // namespace plocktorn::devserver
