#pragma once

#include "Export.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class SecretStore;

// The two session tokens of the server API, in the secure credential store.
// Holds nothing itself: every call goes to the store.
class PLOCKTORN_EXPORT SessionService {
public:
    static inline const QString accessTokenKey = QStringLiteral("auth_access_token");
    static inline const QString refreshTokenKey = QStringLiteral("auth_refresh_token");

    explicit SessionService(SecretStore &store) : m_store(&store) {}

    QCoro::Task<> saveTokens(const QString &access, const QString &refresh);
    QCoro::Task<> clear();
    QCoro::Task<std::optional<QString>> accessToken();
    QCoro::Task<std::optional<QString>> refreshToken();
    QCoro::Task<bool> hasSession();

private:
    SecretStore *store() const { return m_store; }
    SecretStore *m_store;
};
