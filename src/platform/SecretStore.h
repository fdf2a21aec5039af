#pragma once

#include "Export.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <optional>

// The platform's secure credential store (Credential Manager on Windows, the
// Secret Service on Linux). Values never fall back to a plain file.
class PLOCKTORN_EXPORT SecretStore {
public:
    virtual ~SecretStore() = default;
    virtual QCoro::Task<std::optional<QString>> read(const QString &key) = 0;
    virtual QCoro::Task<> write(const QString &key, const QString &value) = 0;
    virtual QCoro::Task<> remove(const QString &key) = 0;
};

// Throws the StoreError of a store that cannot be reached; detail says why.
[[noreturn]] PLOCKTORN_EXPORT void throwSecretsUnavailable(const QString &detail);

class PLOCKTORN_EXPORT KeychainSecretStore : public SecretStore {
public:
    explicit KeychainSecretStore(QString service = QStringLiteral("Plocktornet"));
    QCoro::Task<std::optional<QString>> read(const QString &key) override;
    QCoro::Task<> write(const QString &key, const QString &value) override;
    QCoro::Task<> remove(const QString &key) override;

private:
    QString m_service;
};

// For exchanges made without credentials (probes, the update manifest): holds no
// value and keeps none.
class PLOCKTORN_EXPORT NoSecretStore : public SecretStore {
public:
    QCoro::Task<std::optional<QString>> read(const QString &key) override;
    QCoro::Task<> write(const QString &key, const QString &value) override;
    QCoro::Task<> remove(const QString &key) override;
};
PLOCKTORN_EXPORT SecretStore &noSecrets();
