/*
 * Signs household members in and keeps their sessions going. A login, an activation or a refresh
 * ends in issueSession, which stores one access and one refresh token row; authenticate later
 * looks up the first kind and userForRefreshToken the second, both by digest. Failed sign-ins are
 * counted in two tables held in memory, so the login route has to ask signInWaitMs before it
 * checks a password and call recordSignIn afterwards. Blocking an account works through the user
 * row, which is read again at each token check.
 */
#include "Auth.h"

#include "Json.h"
#include "Router.h"
#include "Store.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>

namespace plocktorn::devserver {

namespace {

// Written into each new hash and read back from there by verifyPassword, so a changed value
// applies to new passwords while stored ones still verify.
constexpr int kPbkdf2Iterations = 20000;
// 30 days are 2,592,000 seconds; issueSession multiplies by 1000 because expires_at is in
// milliseconds.
constexpr qint64 kRefreshSeconds = 30LL * 24 * 3600;
constexpr int kActivationDays = 7;
constexpr int kMinPasswordLength = 10;

// The buffer is filled as whole 32-bit words, so the count has to be a multiple of 4: a 16-byte
// salt takes 4 words, a 32-byte token 8.
QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), count / 4);
    return bytes;
}

// Token expiry in milliseconds, so a short test lifetime is the whole lifetime.
qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// One text for an unknown name, an account without a password and a wrong password, so the answer
// does not tell which it was.
const QString kBadLogin = QStringLiteral("Fel användarnamn eller lösenord");

// Failed sign-ins allowed without waiting: per account, and per address (a household
// shares one). Beyond them the wait doubles from one second up to half a minute;
// failures are forgotten a quarter of an hour after the last one.
constexpr int kFreeAccountTries = 5;
constexpr int kFreeAddressTries = 20;
constexpr qint64 kFirstWaitMs = 1000;
constexpr qint64 kLongestWaitMs = 30000;
constexpr qint64 kForgetMs = 15LL * 60 * 1000;

// A wrong password for an unknown or not yet activated account costs the same as for a real one.
const QString &dummyHash()
{
    // Made once, at the first use, from a token nobody keeps. The outcome of checking against it
    // does not matter, since login also requires a known account.
    static const QString hash = Auth::hashPassword(Auth::randomToken());
    return hash;
}

} // namespace

// The store is held by reference and must outlive this object. The failure tables start empty, so
// a server restart forgets earlier failures.
Auth::Auth(Store &store, int accessTokenSeconds) : m_store(store), m_accessSeconds(accessTokenSeconds) {}

// Gives "pbkdf2_sha256$20000$salt$key" with both byte strings in base64, an alphabet without '$',
// so verifyPassword can split on it. The salt is new each time: the same password hashed twice
// gives two different strings.
QString Auth::hashPassword(const QString &password)
{
    const QByteArray salt = randomBytes(16);
    const QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                                              kPbkdf2Iterations, 32);
    return QStringLiteral("pbkdf2_sha256$%1$%2$%3")
        .arg(kPbkdf2Iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(key.toBase64()));
}

// Derives the key again with the iterations, salt and key length found in the stored text, not
// with the constants above. Text of another shape counts as a wrong password.
bool Auth::verifyPassword(const QString &password, const QString &stored)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2_sha256"))
        return false;
    const int iterations = parts[1].toInt();
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    // toInt gives 0 for text that is no number. An empty key must be refused too, as the loop
    // below would have nothing to compare and would accept.
    if (iterations <= 0 || expected.isEmpty())
        return false;
    const QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                                              iterations, quint64(expected.size()));
    // Compare without an early exit.
    if (key.size() != expected.size())
        return false;
    // Collects the differing bits of all byte pairs: 0x41 against 0x43 leaves 0x02, and later
    // equal bytes cannot clear it. Zero at the end means that every byte matched.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < key.size(); ++i)
        diff |= static_cast<unsigned char>(key[i] ^ expected[i]);
    return diff == 0;
}

// Milliseconds left to wait, counted from the latest failure; 0 once that time has passed or while
// free tries remain.
qint64 Auth::waitMs(const Failures &failures, int freeTries)
{
    if (failures.count < freeTries || !failures.last.isValid())
        return 0;
    // With 5 free tries, failure 5 gives 1000 ms, failure 6 gives 2000 and failure 9 gives 16000.
    // From failure 10 on, five doublings make 32000, cut to 30000; the cap on doublings also keeps
    // the shift small however high the count goes.
    const int doublings = qMin(failures.count - freeTries, 5);
    const qint64 wait = qMin(kFirstWaitMs << doublings, kLongestWaitMs);
    return qMax<qint64>(0, wait - failures.last.elapsed());
}

qint64 Auth::signInWaitMs(const QString &account, const QString &address)
{
    // Each question first drops stale entries from both tables, so they do not keep names and
    // addresses that stopped failing long ago. erase already returns the next entry, hence the
    // step forward only in the other branch.
    for (auto *table : {&m_accountFailures, &m_addressFailures}) {
        for (auto it = table->begin(); it != table->end();) {
            if (it->last.isValid() && it->last.elapsed() > kForgetMs)
                it = table->erase(it);
            else
                ++it;
        }
    }
    // value() gives an empty Failures for an unknown key without inserting it, which operator[]
    // would do. The longer of the two waits applies.
    return qMax(waitMs(m_accountFailures.value(account), kFreeAccountTries),
                waitMs(m_addressFailures.value(address), kFreeAddressTries));
}

// A success clears the account's count but leaves the address's, so one member signing in does not
// wipe the failures that others made from the shared address.
void Auth::recordSignIn(const QString &account, const QString &address, bool succeeded)
{
    if (succeeded) {
        m_accountFailures.remove(account);
        return;
    }
    // operator[] creates a missing entry with count 0. The two pointers lead into different
    // tables, so the second insertion cannot move the first entry.
    for (Failures *failures : {&m_accountFailures[account], &m_addressFailures[address]}) {
        ++failures->count;
        failures->last.start();
    }
}

// 32 bytes become 43 characters, with '-' and '_' in place of '+' and '/' and no '=' at the end.
QString Auth::randomToken(int bytes)
{
    return QString::fromLatin1(
        randomBytes(bytes).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Unsalted on purpose of lookup: the same token must give the same 64 hex characters for the
// equality search in SQL. That suits long random tokens; passwords go through hashPassword.
QString Auth::digest(const QString &token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Returns blocked accounts as well, so callers check isActive themselves.
std::optional<User> Auth::userById(qint64 id)
{
    const auto row = m_store.one(QStringLiteral("SELECT * FROM users WHERE id = ?"), {id});
    if (!row)
        return std::nullopt;
    return User::fromRow(*row);
}

std::optional<User> Auth::authenticate(const http::HttpRequest &request, QString *detail)
{
    const QByteArray header = request.header("Authorization");
    // 7 is the length of "Bearer " with its space; a header holding just the scheme counts as not
    // signed in.
    if (!header.startsWith("Bearer ") || header.size() <= 7) {
        *detail = QStringLiteral("Inloggning krävs");
        return std::nullopt;
    }
    const QString token = QString::fromLatin1(header.mid(7).trimmed());
    const auto row = m_store.one(
        QStringLiteral("SELECT user_id, expires_at, revoked FROM tokens WHERE token_hash = ? AND kind = 'access'"),
        {digest(token)});
    if (!row || row->value("revoked").toBool()) {
        *detail = QStringLiteral("Ogiltig inloggning");
        return std::nullopt;
    }
    if (row->value("expires_at").toLongLong() <= nowMs()) {
        *detail = QStringLiteral("Inloggningen har gått ut");
        return std::nullopt;
    }
    std::optional<User> user = userById(row->value("user_id").toLongLong());
    // The account is read on each request, so a block takes effect at once even though the token
    // has time left.
    if (!user || !user->isActive) {
        *detail = QStringLiteral("Kontot är spärrat");
        return std::nullopt;
    }
    return user;
}

// Leaves the token usable; the refresh route is what spends it. The filter on kind keeps an access
// token from being used here.
std::optional<User> Auth::userForRefreshToken(const QString &token)
{
    if (token.isEmpty())
        return std::nullopt;
    const auto row = m_store.one(QStringLiteral("SELECT user_id, expires_at, revoked FROM tokens WHERE token_hash = ?"
                                                " AND kind = 'refresh'"),
                                 {digest(token)});
    if (!row || row->value("revoked").toBool() || row->value("expires_at").toLongLong() <= nowMs())
        return std::nullopt;
    std::optional<User> user = userById(row->value("user_id").toLongLong());
    if (!user || !user->isActive)
        return std::nullopt;
    return user;
}

// The reply is the one place where the two tokens appear in clear, since the rows hold their
// digests; a client that loses them must sign in again.
QJsonObject Auth::issueSession(const User &user)
{
    const QString access = randomToken();
    const QString refresh = randomToken();
    const QString created = nowIso();
    // The cast comes before the multiplication so that it is done in 64 bits: 900 seconds become
    // 900,000 ms.
    m_store.exec(
        QStringLiteral(
            "INSERT INTO tokens (token_hash, user_id, kind, expires_at, created_at) VALUES (?, ?, 'access', ?, ?)"),
        {digest(access), user.id, nowMs() + qint64(m_accessSeconds) * 1000, created});
    m_store.exec(
        QStringLiteral(
            "INSERT INTO tokens (token_hash, user_id, kind, expires_at, created_at) VALUES (?, ?, 'refresh', ?, ?)"),
        {digest(refresh), user.id, nowMs() + kRefreshSeconds * 1000, created});
    return QJsonObject{{"access_token", access},
                       {"refresh_token", refresh},
                       {"token_type", "bearer"},
                       {"expires_in", m_accessSeconds},
                       {"user", user.toJson()}};
}

QString Auth::issueActivationCode(qint64 userId, QString *expiresAt)
{
    // Readable for people who type it from another screen: groups of upper-case letters and digits.
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    // 12 characters from an alphabet of 32 (sizeof less the closing zero), without I, O, 0 and 1,
    // in a form such as ABCD-EFGH-2345. The hyphens are part of the digest, so they must be typed
    // too.
    QString code;
    for (int group = 0; group < 3; ++group) {
        if (group)
            code += QLatin1Char('-');
        for (int i = 0; i < 4; ++i)
            code += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof(alphabet) - 1))]);
    }
    const QString expires = isoUtc(QDateTime::currentDateTimeUtc().addDays(kActivationDays));
    // Older codes are marked used before the new row goes in; the other way round this statement
    // would spend the new code as well.
    m_store.exec(QStringLiteral("UPDATE activation_codes SET used_at = ? WHERE user_id = ? AND used_at IS NULL"),
                 {nowIso(), userId});
    m_store.exec(
        QStringLiteral("INSERT INTO activation_codes (code_hash, user_id, expires_at, created_at) VALUES (?, ?, ?, ?)"),
        {digest(code), userId, expires, nowIso()});
    *expiresAt = expires;
    return code;
}

// Ends access and refresh tokens alike, including the session of whoever asked if it belongs to
// the same user.
void Auth::revokeSessions(qint64 userId)
{
    m_store.exec(QStringLiteral("UPDATE tokens SET revoked = 1 WHERE user_id = ?"), {userId});
}

// The handlers capture this object, which must therefore live as long as the router uses them.
void Auth::registerRoutes(Router &router)
{
    router.add("POST", "/api/auth/login", Access::Public, [this](Call &call) {
        QJsonObject body;
        HttpReply error;
        if (!call.bodyObject(&body, &error))
            return error;
        if (!body.value("username").isString() || !body.value("password").isString())
            return fail(400, QStringLiteral("Användarnamn och lösenord krävs"));
        const QString username = body.value("username").toString().trimmed();
        // The lookup below ignores case, so "Anna" and "anna" must share one failure count.
        const QString account = username.toLower();
        // Asked before the password is checked. A try refused here is not recorded, so it does not
        // lengthen the wait.
        const qint64 wait = signInWaitMs(account, call.request.peerAddress);
        if (wait > 0) {
            // Rounded up: 1001 ms become 2 seconds. Rounding down would invite a retry that is
            // refused again.
            const qint64 seconds = (wait + 999) / 1000;
            HttpReply reply
                = fail(429, QStringLiteral("För många misslyckade inloggningar. Försök igen om %1 s.").arg(seconds));
            reply.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray::number(seconds)));
            return reply;
        }
        const auto row
            = m_store.one(QStringLiteral("SELECT * FROM users WHERE username = ? COLLATE NOCASE"), {username});
        // An account that was never activated has a NULL hash and is treated like an unknown name.
        const bool known = row && !row->value("password_hash").isNull();
        const bool matches = verifyPassword(body.value("password").toString(),
                                            known ? row->value("password_hash").toString() : dummyHash());
        recordSignIn(account, call.request.peerAddress, known && matches);
        if (!known || !matches)
            return fail(401, kBadLogin);
        const User user = User::fromRow(*row);
        // Tested after the password, so only someone who knows it learns that the account is
        // blocked.
        if (!user.isActive)
            return fail(403, QStringLiteral("Kontot är spärrat. Kontakta hushållets administratör."));
        return ok(issueSession(user));
    });

    router.add("POST", "/api/auth/activate", Access::Public, [this](Call &call) {
        QJsonObject body;
        HttpReply error;
        if (!call.bodyObject(&body, &error))
            return error;
        if (!body.value("activation_token").isString() || !body.value("password").isString())
            return fail(400, QStringLiteral("Aktiveringskod och lösenord krävs"));
        // Codes are made of upper-case characters, and the digest would differ for lower case.
        const QString code = body.value("activation_token").toString().trimmed().toUpper();
        const QString password = body.value("password").toString();
        const auto row
            = m_store.one(QStringLiteral("SELECT * FROM activation_codes WHERE code_hash = ?"), {digest(code)});
        if (!row || !row->value("used_at").isNull())
            return fail(400, QStringLiteral("Aktiveringskoden är ogiltig eller redan använd"));
        if (QDateTime::fromString(row->value("expires_at").toString(), Qt::ISODate) < QDateTime::currentDateTimeUtc())
            return fail(400, QStringLiteral("Aktiveringskoden har gått ut"));
        // Checked before the code is spent: after a password of 9 characters the user can try
        // again with the same code.
        if (password.size() < kMinPasswordLength)
            return fail(400, QStringLiteral("Lösenordet måste ha minst %1 tecken").arg(kMinPasswordLength));
        const qint64 userId = row->value("user_id").toLongLong();
        std::optional<User> user = userById(userId);
        if (!user || !user->isActive)
            return fail(400, QStringLiteral("Kontot är spärrat och kan inte aktiveras"));
        // Spending the code, storing the password and ending old sessions belong together.
        // issueSession has to come after revokeSessions, or the new tokens would be revoked with
        // the old.
        Store::Transaction transaction(m_store);
        m_store.exec(QStringLiteral("UPDATE activation_codes SET used_at = ? WHERE id = ?"),
                     {nowIso(), row->value("id")});
        m_store.exec(
            QStringLiteral("UPDATE users SET password_hash = ?, activated_at = COALESCE(activated_at, ?) WHERE id = ?"),
            {hashPassword(password), nowIso(), userId});
        // A new password ends every older session of the account.
        revokeSessions(userId);
        transaction.commit();
        return ok(issueSession(*userById(userId)));
    });

    router.add("POST", "/api/auth/refresh", Access::Public, [this](Call &call) {
        QJsonObject body;
        HttpReply error;
        if (!call.bodyObject(&body, &error))
            return error;
        const QString token = body.value("refresh_token").toString();
        const std::optional<User> user = userForRefreshToken(token);
        if (!user)
            return fail(401, QStringLiteral("Sessionen är ogiltig eller har gått ut. Logga in igen."));
        // Stays 0 when the token was already spent between the check above and the update, because
        // the WHERE clause asks for revoked = 0.
        int changed = 0;
        // Rotation: the presented token is spent; only one of two racing refreshes wins.
        m_store.exec(QStringLiteral("UPDATE tokens SET revoked = 1 WHERE token_hash = ? AND revoked = 0"),
                     {digest(token)}, &changed);
        if (changed != 1)
            return fail(401, QStringLiteral("Sessionen är ogiltig eller har gått ut. Logga in igen."));
        return ok(issueSession(*user));
    });

    router.add("GET", "/api/auth/me", Access::Member, [](Call &call) { return ok(call.user.toJson()); });
}

} // namespace plocktorn::devserver
