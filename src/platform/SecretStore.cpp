/*
 * Reads, writes and deletes named text secrets in the system keychain through QtKeychain, one job
 * per call, and offers a store that holds nothing. Each keychain method sets up its job as a local
 * of the coroutine, awaits it through runJob() and only then looks at the job's error. A missing
 * entry is an ordinary outcome when reading or deleting; other errors leave as a StoreError.
 */
#include "platform/SecretStore.h"

#include "models/Errors.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

void throwSecretsUnavailable(const QString &detail)
{
    throw StoreError(QStringLiteral("Den säkra lagringen för inloggningen är inte tillgänglig (%1). "
                                    "Kontrollera att datorns nyckelring är igång och upplåst.")
                         .arg(detail));
}

namespace {

template<typename JobT>
QCoro::Task<> runJob(JobT &job)
{
    // The job is a local of the calling coroutine: if it deleted itself on finishing, the caller
    // would read a dead object and destroy it again.
    job.setAutoDelete(false);
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service) : m_service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(const QString &key)
{
    QKeychain::ReadPasswordJob job(m_service);
    job.setInsecureFallback(false);
    job.setKey(key);
    co_await runJob(job);
    // Tested before the general error check, so that an absent key gives nullopt instead of an
    // exception.
    if (job.error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job.error() != QKeychain::NoError)
        throwSecretsUnavailable(job.errorString());
    co_return job.textData();
}

QCoro::Task<> KeychainSecretStore::write(const QString &key, const QString &value)
{
    QKeychain::WritePasswordJob job(m_service);
    job.setInsecureFallback(false);
    job.setKey(key);
    job.setTextData(value);
    co_await runJob(job);
    if (job.error() != QKeychain::NoError)
        throwSecretsUnavailable(job.errorString());
}

QCoro::Task<> KeychainSecretStore::remove(const QString &key)
{
    QKeychain::DeletePasswordJob job(m_service);
    job.setInsecureFallback(false);
    job.setKey(key);
    co_await runJob(job);
    // Deleting a key that does not exist counts as done, so remove() can be repeated.
    if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
        throwSecretsUnavailable(job.errorString());
}

QCoro::Task<std::optional<QString>> NoSecretStore::read(const QString &)
{
    co_return std::nullopt;
}

QCoro::Task<> NoSecretStore::write(const QString &, const QString &)
{
    co_return;
}

QCoro::Task<> NoSecretStore::remove(const QString &)
{
    co_return;
}

SecretStore &noSecrets()
{
    // Built on the first call and kept until the program ends; callers share it and must not
    // delete it.
    static NoSecretStore store;
    return store;
}
