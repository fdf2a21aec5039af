#include "services/SyncService.h"

#include "models/Errors.h"
#include "platform/Preferences.h"
#include "services/ApiService.h"

#include <QCoroSignal>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>

#include <algorithm>
#include <iterator>
#include <memory>

namespace {

bool g_running = false;
int g_paused = 0;

// The in-progress mark of one run: the app-wide flag and, for other processes of the
// app, a lock file. Cleared when the run ends, however it ends.
class RunMark {
public:
    explicit RunMark(SyncService *service) : m_service(service) {}
    RunMark(const RunMark &) = delete;
    RunMark &operator=(const RunMark &) = delete;

    bool take()
    {
        if (g_running || g_paused > 0)
            return false;
        const QString path = SyncService::runLockFilePath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        auto lock = std::make_unique<QLockFile>(path);
        // A run may take minutes: only a holder that has died makes the lock stale.
        lock->setStaleLockTime(0);
        if (!lock->tryLock(0))
            return false;
        m_lock = std::move(lock);
        g_running = true;
        if (m_service)
            Q_EMIT m_service->runningChanged(true);
        return true;
    }

    ~RunMark()
    {
        if (!m_lock)
            return;
        m_lock.reset();
        g_running = false;
        if (m_service)
            Q_EMIT m_service->runningChanged(false);
    }

private:
    QPointer<SyncService> m_service;
    std::unique_ptr<QLockFile> m_lock;
};

ApiService *client(const QPointer<ApiService> &api)
{
    if (!api)
        throw AppError(QStringLiteral("Ingen serverförbindelse finns längre."));
    return api;
}

// Forwards the upload progress of one photo for as long as it lives.
class PhotoProgress {
public:
    PhotoProgress(SyncService *service, ApiService *api, const QString &localId, const QString &uploadPath, int photo,
                  int count)
    {
        m_connection = QObject::connect(
            api, &ApiService::uploadProgress, service,
            [service, localId, uploadPath, photo, count](const QUrl &url, qint64 sent, qint64 total) {
                if (url.path() == uploadPath && total > 0)
                    Q_EMIT service->photoProgress(localId, photo, count, std::clamp(double(sent) / total, 0.0, 1.0));
            });
    }
    ~PhotoProgress() { QObject::disconnect(m_connection); }
    PhotoProgress(const PhotoProgress &) = delete;
    PhotoProgress &operator=(const PhotoProgress &) = delete;

private:
    QMetaObject::Connection m_connection;
};

} // namespace

QString SyncService::photoKey(const QString &localId, int photo)
{
    return QStringLiteral("%1:photo:%2").arg(localId).arg(photo);
}

SyncService::SyncService(ApiService *api, LocalQueueService queue, QObject *parent)
    : QObject(parent), m_api(api), m_queue(queue)
{
}

SyncService::SyncService(ApiService *api, qint64 signedInUser, LocalQueueService queue, QObject *parent)
    : QObject(parent), m_api(api), m_queue(queue), m_signedInUser(signedInUser)
{
}

QList<PendingFind> SyncService::own(const QList<PendingFind> &entries) const
{
    QList<PendingFind> mine;
    std::copy_if(entries.begin(), entries.end(), std::back_inserter(mine),
                 [this](const PendingFind &entry) { return owns(entry); });
    return mine;
}

bool SyncService::isRunning()
{
    return g_running;
}

SyncService::Pause::Pause()
{
    ++g_paused;
}

SyncService::Pause::~Pause()
{
    --g_paused;
}

QCoro::Task<> SyncService::finishRunning()
{
    const QPointer<SyncService> self(this);
    // The run may belong to another service of the app, whose signal never comes here:
    // look again now and then.
    while (g_running && self)
        co_await qCoro(this, &SyncService::runningChanged, std::chrono::milliseconds(250));
}

QString SyncService::runLockFilePath()
{
    return QDir(QFileInfo(preferencesFilePath()).absolutePath()).filePath(QStringLiteral("sync_run.lock"));
}

QCoro::Task<int> SyncService::syncPending()
{
    RunMark mark(this);
    if (!mark.take())
        co_return 0;
    const QPointer<SyncService> self(this);
    LocalQueueService queue = m_queue;
    const QList<PendingFind> entries = co_await queue.load();
    QStringList ready;
    for (const PendingFind &entry : entries) {
        if (entry.readyToSync && owns(entry))
            ready.append(entry.localId);
    }
    int synced = 0;
    for (qsizetype i = 0; i < ready.size(); ++i) {
        // A pause lets the entry under way finish and takes up no further one.
        if (!self || g_paused > 0)
            break;
        Q_EMIT entryStarted(ready[i], int(i), int(ready.size()));
        const bool done = co_await _syncOne(ready[i]);
        if (done)
            ++synced;
    }
    co_return synced;
}

QCoro::Task<bool> SyncService::syncOne(QString localId)
{
    RunMark mark(this);
    if (!mark.take())
        co_return false;
    Q_EMIT entryStarted(localId, 0, 1);
    const bool done = co_await _syncOne(localId);
    co_return done;
}

// Runs on after its service is gone (the entry's record stays right); signals go
// out only while the service lives.
QCoro::Task<bool> SyncService::_syncOne(QString localId)
{
    const QPointer<SyncService> self(this);
    LocalQueueService queue = m_queue;
    const QPointer<ApiService> api = m_api;
    const std::optional<qint64> signedInUser = m_signedInUser;
    const auto recorded = [&self, &localId](const QString &state) {
        if (self)
            Q_EMIT self->entryStateChanged(localId, state);
    };

    const std::optional<PendingFind> found = co_await queue.getById(localId);
    // Another user's capture is left as it is, not even marked.
    if (!found || !found->readyToSync || !belongsTo(*found, signedInUser))
        co_return false;
    PendingFind entry = *found;

    QString failure;
    try {
        if (!entry.serverPublicId) {
            entry = entry.copyWith({.state = QStringLiteral("creating"), .clearError = true});
            co_await queue.replace(entry);
            recorded(entry.state);
            // The local id as idempotency key: a repeat after a lost answer gets the
            // find made the first time from a server that knows the header.
            const FindItem created
                = co_await client(api)->createFind(entry.ownerId, entry.kind, entry.askingPrice, entry.capturedLatitude,
                                                   entry.capturedLongitude, entry.purchaseState, entry.localId);
            entry = entry.copyWith(
                {.state = QStringLiteral("uploading"), .serverPublicId = created.publicId, .uploadedImageCount = 0});
            co_await queue.replace(entry);
            recorded(entry.state);
        }
        const QString publicId = *entry.serverPublicId;
        const int count = int(entry.imagePaths.size());
        int n = int(std::clamp<qint64>(entry.uploadedImageCount, 0, count));
        const QString uploadPath = client(api)->address(QStringLiteral("/api/finds/%1/images").arg(publicId)).path();
        while (n < count) {
            if (self)
                Q_EMIT photoProgress(localId, n, count, 0.0);
            {
                const PhotoProgress progress(this, client(api), localId, uploadPath, n, count);
                // The same key on every attempt at this photo: a repeat after a lost answer
                // (or one Qt sends by itself) gets the image already stored.
                co_await client(api)->uploadImage(publicId, entry.imagePaths[n], std::nullopt, false,
                                                  photoKey(entry.localId, n));
            }
            if (self)
                Q_EMIT photoProgress(localId, n, count, 1.0);
            ++n;
            entry = entry.copyWith({.state = QStringLiteral("uploading"), .uploadedImageCount = n, .clearError = true});
            co_await queue.replace(entry);
            recorded(entry.state);
        }
        entry = entry.copyWith({.state = QStringLiteral("queueing_analysis"), .clearError = true});
        co_await queue.replace(entry);
        recorded(entry.state);
        co_await client(api)->queueAnalysis(publicId);
        co_await queue.remove(localId);
        if (self)
            Q_EMIT entryFinished(localId, true, QString());
        co_return true;
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    const bool result = co_await _failed(localId, failure);
    co_return result;
}

QCoro::Task<bool> SyncService::_failed(QString localId, QString error)
{
    const QPointer<SyncService> self(this);
    LocalQueueService queue = m_queue;
    // Read again: only the state and the error change, the progress on record stays.
    const std::optional<PendingFind> stored = co_await queue.getById(localId);
    if (stored) {
        const PendingFind failed = stored->copyWith({.state = QStringLiteral("error"), .error = error});
        co_await queue.replace(failed);
        if (self)
            Q_EMIT entryStateChanged(localId, failed.state);
    }
    if (self)
        Q_EMIT entryFinished(localId, false, error);
    co_return false;
}
