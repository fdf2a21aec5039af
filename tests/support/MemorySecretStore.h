#pragma once

#include "platform/SecretStore.h"

#include <QHash>

// In-memory double; can be told to fail like an unavailable keyring.
class MemorySecretStore : public SecretStore {
public:
    QCoro::Task<std::optional<QString>> read(const QString &key) override;
    QCoro::Task<> write(const QString &key, const QString &value) override;
    QCoro::Task<> remove(const QString &key) override;

    QHash<QString, QString> values;
    bool unavailable = false;
};
