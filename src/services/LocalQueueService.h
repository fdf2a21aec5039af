#pragma once

#include "Export.h"
#include "models/Errors.h"
#include "models/PendingFind.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The stored queue is not a list of entries of the known shape: every operation fails
// with this until the text is set aside (setAsideDamaged) or rewritten.
class PLOCKTORN_EXPORT DamagedQueueError : public StoreError {
public:
    using StoreError::StoreError;
};

// The pending finds of this computer, kept under one key of the preference store.
// Holds nothing itself: every operation reads the whole queue (and writes it back
// when it changes something) as one action of an app-wide serial chain, so the
// read-modify-writes of the sync engine and the screens never interleave. Each
// action also holds a lock file, which keeps a second process of the app out.
class PLOCKTORN_EXPORT LocalQueueService {
public:
    static inline const QString queueKey = QStringLiteral("pending_find_queue_v1");

    QCoro::Task<QList<PendingFind>> load();
    // The first entry with that id.
    QCoro::Task<std::optional<PendingFind>> getById(QString localId);
    // Replaces the first entry with the same id; writes nothing when there is none.
    QCoro::Task<> replace(PendingFind entry);
    // Drops every entry with that id, then deletes the first one's photo files
    // (outside the chain; files that cannot be deleted are skipped).
    QCoro::Task<> remove(QString localId);
    // As remove, but of the first entry's photo files deletes only those inside folder
    // (the app's own copies); a file elsewhere is the user's and stays. For an entry the
    // user takes out of the queue by hand.
    QCoro::Task<> discard(QString localId, QString folder);
    // Only for a stored queue that does not read (DamagedQueueError): writes its text
    // to a new file in folder, named with the time, and then starts the queue empty.
    // Returns that file's path, or an empty text when the queue reads (nothing done).
    // No photo file is touched; a file that cannot be written leaves the queue as it was.
    QCoro::Task<QString> setAsideDamaged(QString folder);
    // Where the app sets a damaged queue aside, and how those files' names begin.
    static QString defaultSetAsideFolder();
    static inline const QString setAsidePrefix = QStringLiteral("uppladdningsko-");
    // Appends a capture made on this computer. A given prepare runs first in the same
    // turn and may change the entry (a capture's photo copies are made there, so no
    // other action sees a copy before the entry that names it); if it fails, nothing
    // is added.
    QCoro::Task<> add(PendingFind entry, std::function<void(PendingFind &)> prepare = {});

    // Runs action after every action appended before it has ended (successfully or
    // not) and gives the caller the action's own error. An action must not call a
    // locked operation: it would wait for its own end.
    static QCoro::Task<> _locked(std::function<void()> action);
    // Only inside _locked.
    static QList<PendingFind> _loadUnlocked();
    static void _saveUnlocked(const QList<PendingFind> &entries);

    // The file that keeps other processes out while an action runs.
    static QString lockFilePath();
    // How long an action waits for another process before it gives up.
    static constexpr int lockWaitMs = 10'000;

private:
    // Drops every entry with that id; returns the first one.
    static QCoro::Task<std::optional<PendingFind>> drop(QString localId);
};
