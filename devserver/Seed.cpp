#include "Seed.h"

#include "Auth.h"
#include "Json.h"
#include "Store.h"

namespace plocktorn::devserver {

namespace {

// Demo fixture: these passwords are published in the README on purpose.
struct SeedUser {
    const char *username;
    const char *displayName;
    const char *role;
    const char *password; // nullptr: not activated yet
    bool simpleMode;
    bool electronics;
};

const SeedUser kUsers[] = {
    {"agneta", "Agneta Lind", "owner", "agneta-losen-1", false, true},
    {"bertil", "Bertil Lind", "admin", "bertil-losen-1", false, true},
    {"cilla", "Cilla Lind", "member", "cilla-losen-1", true, false},
    {"dagny", "Dagny Lind", "member", nullptr, true, false},
};

const char kDemoActivationCode[] = "AKTIVERA-DEMO-0001";

void seedAccounts(Store &store)
{
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-200);
    for (const SeedUser &user : kUsers) {
        const QVariant hash = user.password ? QVariant(Auth::hashPassword(QString::fromUtf8(user.password)))
                                            : QVariant(QMetaType::fromType<QString>());
        const QVariant activated = user.password ? QVariant(isoUtc(start)) : QVariant(QMetaType::fromType<QString>());
        store.exec(QStringLiteral("INSERT INTO users (username, display_name, role, is_active, password_hash, simple_mode,"
                                  " electronics_enabled, created_at, activated_at) VALUES (?, ?, ?, 1, ?, ?, ?, ?, ?)"),
                   {QString::fromUtf8(user.username), QString::fromUtf8(user.displayName), QString::fromUtf8(user.role), hash,
                    user.simpleMode, user.electronics, isoUtc(start), activated});
    }
    const qint64 dagny = store.scalar(QStringLiteral("SELECT id FROM users WHERE username = 'dagny'")).toLongLong();
    store.exec(QStringLiteral("INSERT INTO activation_codes (code_hash, user_id, expires_at, created_at) VALUES (?, ?, ?, ?)"),
               {Auth::digest(QString::fromLatin1(kDemoActivationCode)), dagny,
                isoUtc(QDateTime::currentDateTimeUtc().addYears(1)), nowIso()});
}

} // namespace

void seedDatabase(Store &store)
{
    store.transaction();
    seedAccounts(store);
    store.commit();
}

} // namespace plocktorn::devserver
