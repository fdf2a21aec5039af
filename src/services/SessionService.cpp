/*
 * Reads, writes and removes the access and refresh tokens under two fixed keys, one awaited store
 * call after the other.
 */
#include "services/SessionService.h"

#include "platform/SecretStore.h"

QCoro::Task<> SessionService::saveTokens(const QString &access, const QString &refresh)
{
    SecretStore *s = store();
    co_await s->write(accessTokenKey, access);
    co_await s->write(refreshTokenKey, refresh);
}

QCoro::Task<> SessionService::clear()
{
    SecretStore *s = store();
    co_await s->remove(accessTokenKey);
    co_await s->remove(refreshTokenKey);
}

QCoro::Task<std::optional<QString>> SessionService::accessToken()
{
    co_return co_await store()->read(accessTokenKey);
}

QCoro::Task<std::optional<QString>> SessionService::refreshToken()
{
    co_return co_await store()->read(refreshTokenKey);
}

QCoro::Task<bool> SessionService::hasSession()
{
    const std::optional<QString> refresh = co_await refreshToken();
    // The refresh token alone decides: an empty one counts as no session, and a missing access
    // token does not matter.
    co_return refresh && !refresh->isEmpty();
}
