#pragma once

#include "Export.h"
#include "services/LocalQueueService.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class ApiService;

// Turns pending finds into finds on the server: creates the find, uploads its photos
// one by one without starting an analysis, queues the analysis once, then drops the
// entry and its photo files. Every step is recorded in the entry, so a run that
// breaks off resumes where it stopped. A photo accepted but not yet recorded is sent
// again under the same idempotency key, so the server keeps it once.
//
// One run at a time in the whole app (and across processes of the app): a run
// started while another is in progress does nothing and reports nothing synced.
//
// Given the signed-in user, a service deals only with that user's entries: the captures
// of someone else who shares the computer wait untouched until their owner signs in,
// and are never sent under another account.
class PLOCKTORN_EXPORT SyncService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)
public:
    // Syncs every owner's entries (tools and tests with one user).
    explicit SyncService(ApiService *api, LocalQueueService queue = LocalQueueService(), QObject *parent = nullptr);
    // Syncs only the entries of `signedInUser`.
    SyncService(ApiService *api, qint64 signedInUser, LocalQueueService queue = LocalQueueService(),
                QObject *parent = nullptr);

    // The number of entries synced completely in this run. Raises only when the
    // queue cannot be read at all; each entry's failure is recorded in the entry.
    QCoro::Task<int> syncPending();
    // True when the entry was synced and removed; false when it is not ready, not
    // stored, failed (recorded in the entry) or another run is in progress.
    QCoro::Task<bool> syncOne(QString localId);

    // True while any run of the app is in progress.
    static bool isRunning();

    // Whether the entry is the signed-in user's (every entry without a user): the only
    // ones a run takes up and the queue screen shows.
    bool owns(const PendingFind &entry) const { return belongsTo(entry, m_signedInUser); }
    // Those of entries, in their order.
    QList<PendingFind> own(const QList<PendingFind> &entries) const;

    // While one lives, no run of the app starts (one asked for meanwhile does nothing),
    // and a run in progress ends after the entry it is on: no upload is cut. Signing out
    // holds one from its wait until the session is gone.
    class PLOCKTORN_EXPORT Pause {
    public:
        Pause();
        ~Pause();
        Pause(const Pause &) = delete;
        Pause &operator=(const Pause &) = delete;
    };
    // Completes once no run of the app is in progress.
    QCoro::Task<> finishRunning();

    // The file that keeps a second process of the app from syncing at the same time.
    static QString runLockFilePath();

    // The idempotency key of an entry's photo (from 0) upload.
    static QString photoKey(const QString &localId, int photo);

Q_SIGNALS:
    void runningChanged(bool running);
    // A run took up an entry: index counts from 0 among the entries of this run.
    void entryStarted(const QString &localId, int index, int count);
    // The entry's state as just recorded ("creating", "uploading", …).
    void entryStateChanged(const QString &localId, const QString &state);
    // Photo `photo` (from 0) of `photoCount` is being sent; fraction goes 0 → 1.
    void photoProgress(const QString &localId, int photo, int photoCount, double fraction);
    // error is the recorded failure text, empty when the entry was synced.
    void entryFinished(const QString &localId, bool synced, const QString &error);

private:
    static bool belongsTo(const PendingFind &entry, const std::optional<qint64> &user)
    {
        return !user || entry.ownerId == *user;
    }
    QCoro::Task<bool> _syncOne(QString localId);
    QCoro::Task<bool> _failed(QString localId, QString error);

    QPointer<ApiService> m_api;
    LocalQueueService m_queue;
    std::optional<qint64> m_signedInUser;
};
