/*
 * Reads and writes five keys of the preference store, which each operation opens anew. Every
 * change ends with commitPreferences(), and load() also replaces a stored address of the old local
 * server with the default.
 */
#include "services/SettingsService.h"

#include "models/Errors.h"
#include "platform/Preferences.h"

#include <QUrl>

namespace {

const QString kServerUrl = QStringLiteral("server_url");
const QString kUserId = QStringLiteral("user_id");
const QString kUsername = QStringLiteral("username");
const QString kDisplayName = QStringLiteral("display_name");
const QString kRole = QStringLiteral("role");

// A missing key gives no value, so the caller can choose a default; a stored empty text is
// returned as it is.
std::optional<QString> readText(const Preferences &s, const QString &key)
{
    if (!s.contains(key))
        return std::nullopt;
    const QVariant value = s.value(key);
    if (value.typeId() == QMetaType::QStringList) // INI turns "a,b" into a list
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

std::optional<qint64> readInteger(const Preferences &s, const QString &key)
{
    if (!s.contains(key))
        return std::nullopt;
    bool ok = false;
    const qint64 value = s.value(key).toString().toLongLong(&ok);
    // Text such as "12a" is an error and not a missing value, so load() fails instead of reporting
    // that no user is signed in.
    if (!ok)
        throw StoreError(QStringLiteral("Inställningen \"%1\" har ett ogiltigt värde.").arg(key));
    return value;
}

} // namespace

QString removeOneTrailingSlash(const QString &text)
{
    return text.endsWith(QLatin1Char('/')) ? text.chopped(1) : text;
}

QString defaultServerUrl()
{
    const QString fromEnvironment = qEnvironmentVariable("PLOCKTORN_DEFAULT_SERVER_URL").trimmed();
    return removeOneTrailingSlash(fromEnvironment.isEmpty() ? QStringLiteral(PLOCKTORN_DEFAULT_SERVER_URL_BUILD)
                                                            : fromEnvironment);
}

QString defaultServerHost()
{
    const QString host = QUrl(defaultServerUrl()).host();
    // An address without a scheme, such as "example.org", parses as a path and has no host; the
    // whole text is returned then.
    return host.isEmpty() ? defaultServerUrl() : host;
}

QString formerLanAddress()
{
    return QStringLiteral(PLOCKTORN_FORMER_LAN_ADDRESS_BUILD);
}

bool SettingsService::isOldLocalServerAddress(const QString &address)
{
    const QString text = removeOneTrailingSlash(address.trimmed());
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString host = url.host().toLower();
    // Leaving here also keeps an empty host from matching an empty former LAN address.
    if (host.isEmpty())
        return false;
    const bool oldHost
        = host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") || host == formerLanAddress();
    return oldHost && url.port() == 8765;
}

QCoro::Task<AppSettings> SettingsService::load()
{
    auto s = openPreferences();
    AppSettings settings;
    // The default is not stored when the key is missing, so a changed default takes effect at the
    // next load.
    settings.serverUrl = readText(*s, kServerUrl).value_or(defaultServerUrl());
    if (isOldLocalServerAddress(settings.serverUrl)) {
        settings.serverUrl = defaultServerUrl();
        s->setValue(kServerUrl, settings.serverUrl);
        // Committed before the user id is read, so the new address stays even if an invalid id
        // makes the rest of the load fail.
        commitPreferences(*s);
    }
    settings.userId = readInteger(*s, kUserId);
    settings.username = readText(*s, kUsername);
    settings.displayName = readText(*s, kDisplayName);
    settings.role = readText(*s, kRole).value_or(QStringLiteral("member"));
    co_return settings;
}

// Four of the five parameters are texts, so the compiler does not notice if a caller swaps them.
QCoro::Task<> SettingsService::save(const QString &displayName, const QString &role, const QString &serverUrl,
                                    qint64 userId, const QString &username)
{
    auto s = openPreferences();
    s->setValue(kServerUrl, removeOneTrailingSlash(serverUrl));
    s->setValue(kUserId, userId);
    s->setValue(kUsername, username);
    s->setValue(kDisplayName, displayName);
    s->setValue(kRole, role);
    commitPreferences(*s);
    co_return;
}

QCoro::Task<> SettingsService::setServerUrl(const QString &serverUrl)
{
    auto s = openPreferences();
    s->setValue(kServerUrl, removeOneTrailingSlash(serverUrl));
    commitPreferences(*s);
    co_return;
}

QCoro::Task<> SettingsService::forgetUser()
{
    auto s = openPreferences();
    // These are the keys save() writes, less the address. A further user key added there must be
    // listed here too, or it outlives the sign-out.
    for (const QString &key : {kUserId, kUsername, kDisplayName, kRole})
        s->remove(key);
    commitPreferences(*s);
    co_return;
}
