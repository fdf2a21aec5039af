#pragma once

#include "Export.h"
#include "models/AppSettings.h"

#include <QCoroTask>
#include <QString>

#include <optional>

// The server address and the signed-in user, in the preference store (an INI file
// in the user's application-data folder on every platform). Holds nothing itself.
class PLOCKTORN_EXPORT SettingsService {
public:
    QCoro::Task<AppSettings> load();
    QCoro::Task<> save(const QString &displayName, const QString &role, const QString &serverUrl, qint64 userId,
                       const QString &username);
    // Points the app at another server address and keeps the signed-in user.
    QCoro::Task<> setServerUrl(const QString &serverUrl);
    // Forgets the signed-in user (id, user name, display name, role) when they sign out;
    // the server address stays for the next sign-in.
    QCoro::Task<> forgetUser();

    // True for an address of the former local server (loopback or the old LAN
    // address, with the explicit port 8765).
    static bool isOldLocalServerAddress(const QString &address);
};

// The built-in server address: the build setting, or PLOCKTORN_DEFAULT_SERVER_URL
// from the environment (for the demo and the tests).
PLOCKTORN_EXPORT QString defaultServerUrl();
PLOCKTORN_EXPORT QString defaultServerHost();
PLOCKTORN_EXPORT QString formerLanAddress();

// Removes one trailing "/" (only one: "//" keeps one).
PLOCKTORN_EXPORT QString removeOneTrailingSlash(const QString &text);
