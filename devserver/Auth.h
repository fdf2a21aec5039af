#pragma once

// Accounts and sessions: salted password hashes, short-lived access tokens and
// rotating refresh tokens. Only SHA-256 digests of tokens and codes are stored.

#include "HttpServer.h"
#include "Users.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>

#include <optional>

namespace plocktorn::devserver {

class Router;
class Store;

class Auth {
public:
    Auth(Store &store, int accessTokenSeconds);

    static QString hashPassword(const QString &password);
    static bool verifyPassword(const QString &password, const QString &stored);
    static QString randomToken(int bytes = 32);
    static QString digest(const QString &token);

    std::optional<User> userById(qint64 id);
    // Bearer token check; *detail gets the Swedish reason on failure.
    std::optional<User> authenticate(const http::HttpRequest &request, QString *detail);
    // The recovery channel authorises with a refresh token, without rotating it.
    std::optional<User> userForRefreshToken(const QString &token);

    // A new one-time code for the user (older unused codes stop working).
    QString issueActivationCode(qint64 userId, QString *expiresAt);
    void revokeSessions(qint64 userId);

    void registerRoutes(Router &router);

private:
    QJsonObject issueSession(const User &user);

    // Failed sign-ins of one account or one address; after a few, the next try must wait a little.
    struct Failures {
        int count = 0;
        QElapsedTimer last;
    };
    static qint64 waitMs(const Failures &failures, int freeTries);
    qint64 signInWaitMs(const QString &account, const QString &address);
    void recordSignIn(const QString &account, const QString &address, bool succeeded);

    Store &m_store;
    int m_accessSeconds;
    QHash<QString, Failures> m_accountFailures;
    QHash<QString, Failures> m_addressFailures;
};

} // namespace plocktorn::devserver
