/*
 * Keeps secrets in a plain hash and checks `unavailable` before each access, so a refused call
 * leaves `values` as it was; a missing key reads as nullopt, not as an empty string.
 */
#include "MemorySecretStore.h"

QCoro::Task<std::optional<QString>> MemorySecretStore::read(const QString &key)
{
    if (unavailable)
        throwSecretsUnavailable(QStringLiteral("testläge"));
    if (!values.contains(key))
        co_return std::nullopt;
    co_return values.value(key);
}

QCoro::Task<> MemorySecretStore::write(const QString &key, const QString &value)
{
    if (unavailable)
        throwSecretsUnavailable(QStringLiteral("testläge"));
    values.insert(key, value);
    co_return;
}

QCoro::Task<> MemorySecretStore::remove(const QString &key)
{
    if (unavailable)
        throwSecretsUnavailable(QStringLiteral("testläge"));
    values.remove(key);
    co_return;
}
