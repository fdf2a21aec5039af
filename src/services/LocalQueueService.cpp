#include "services/LocalQueueService.h"

#include "models/Errors.h"
#include "platform/Preferences.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#include <coroutine>
#include <deque>
#include <memory>

namespace {

// The one chain of the app. Whoever holds the turn runs; the others wait in order.
struct Chain {
    bool busy = false;
    std::deque<std::coroutine_handle<>> waiting;
};

Chain &chain()
{
    static Chain instance;
    return instance;
}

struct Turn {
    bool await_ready() const noexcept
    {
        Chain &c = chain();
        if (c.busy)
            return false;
        c.busy = true;
        return true;
    }
    void await_suspend(std::coroutine_handle<> waiter) const { chain().waiting.push_back(waiter); }
    void await_resume() const noexcept {}
};

void passTurn()
{
    Chain &c = chain();
    if (c.waiting.empty()) {
        c.busy = false;
        return;
    }
    const std::coroutine_handle<> next = c.waiting.front();
    c.waiting.pop_front();
    // Resumed from the event loop, not from inside the action that just ended: a
    // long queue of waiters must not grow the stack.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [next] { next.resume(); }, Qt::QueuedConnection);
}

QCoro::Task<> pause(int ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await qCoro(&timer, &QTimer::timeout);
}

// How old a lock without its holder's process id must be to be taken over.
constexpr qint64 brokenLockMs = 2000;

QCoro::Task<std::unique_ptr<QLockFile>> lockAgainstOtherProcesses()
{
    const QString path = LocalQueueService::lockFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    auto lock = std::make_unique<QLockFile>(path);
    const QDeadlineTimer deadline(LocalQueueService::lockWaitMs);
    // A lock left by a process that has died is taken over at once (QLockFile checks
    // the holder's process id).
    while (!lock->tryLock(0)) {
        if (lock->error() != QLockFile::LockFailedError)
            throw StoreError(QStringLiteral("Kunde inte låsa uppladdningskön (%1).").arg(path));
        // A holder killed while writing the lock leaves it without its process id, which
        // QLockFile would wait out for half a minute; one that old is nobody's.
        qint64 pid = 0;
        QString host, app;
        const QFileInfo lockInfo(path);
        if (!lock->getLockInfo(&pid, &host, &app) && lockInfo.exists()
            && lockInfo.lastModified().msecsTo(QDateTime::currentDateTime()) > brokenLockMs)
            lock->removeStaleLockFile();
        if (deadline.hasExpired())
            throw StoreError(QStringLiteral("Uppladdningskön är upptagen av ett annat Plocktornet-fönster."));
        co_await pause(5);
    }
    co_return lock;
}

QString storedText(const Preferences &s)
{
    const QVariant value = s.value(LocalQueueService::queueKey);
    if (value.typeId() == QMetaType::QStringList) // an unquoted INI value with commas
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

} // namespace

QString LocalQueueService::lockFilePath()
{
    // Not the preference file's own ".lock": QSettings took that one while it wrote.
    return QDir(QFileInfo(preferencesFilePath()).absolutePath()).filePath(queueKey + QStringLiteral(".lock"));
}

QCoro::Task<> LocalQueueService::_locked(std::function<void()> action)
{
    Turn turn;
    co_await turn;
    std::exception_ptr error;
    try {
        const std::unique_ptr<QLockFile> fileLock = co_await lockAgainstOtherProcesses();
        action();
    } catch (...) {
        error = std::current_exception();
    }
    passTurn();
    if (error)
        std::rethrow_exception(error);
}

namespace {

QList<PendingFind> entriesIn(const Preferences &s)
{
    if (!s.contains(LocalQueueService::queueKey))
        return {};
    const QString text = storedText(s);
    if (text.isEmpty())
        return {};
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw DamagedQueueError(
            QStringLiteral("Uppladdningskön kunde inte läsas: %1").arg(jsonParseReason(parseError)));
    if (!document.isArray())
        throw DamagedQueueError(QStringLiteral("Uppladdningskön kunde inte läsas: den är ingen lista"));
    QList<PendingFind> entries;
    for (const QJsonValue &element : document.array()) {
        if (!element.isObject())
            throw DamagedQueueError(QStringLiteral("Uppladdningskön kunde inte läsas: en post är inget objekt"));
        try {
            entries.append(PendingFind::fromJson(element.toObject()));
        } catch (const StoreError &error) {
            throw DamagedQueueError(error.text());
        }
    }
    return entries;
}

// Written once, in one atomic replace: a reader, or a crash in the middle, sees the
// old file or the new one.
void storeEntries(Preferences &s, const QList<PendingFind> &entries)
{
    Json::Array array;
    for (const PendingFind &entry : entries)
        array.push_back(entry.toJson());
    const QString text = QString::fromUtf8(Json::array(std::move(array)).toJson());
    s.setValue(LocalQueueService::queueKey, text);
    commitPreferences(s);
}

} // namespace

QList<PendingFind> LocalQueueService::_loadUnlocked()
{
    return entriesIn(*openPreferences());
}

void LocalQueueService::_saveUnlocked(const QList<PendingFind> &entries)
{
    storeEntries(*openPreferences(), entries);
}

QCoro::Task<QList<PendingFind>> LocalQueueService::load()
{
    QList<PendingFind> entries;
    const std::function<void()> action = [&entries] { entries = _loadUnlocked(); };
    co_await _locked(action);
    co_return entries;
}

QCoro::Task<std::optional<PendingFind>> LocalQueueService::getById(QString localId)
{
    std::optional<PendingFind> found;
    const std::function<void()> action = [&found, &localId] {
        for (const PendingFind &entry : _loadUnlocked()) {
            if (entry.localId == localId) {
                found = entry;
                return;
            }
        }
    };
    co_await _locked(action);
    co_return found;
}

QCoro::Task<> LocalQueueService::replace(PendingFind entry)
{
    const std::function<void()> action = [&entry] {
        const auto prefs = openPreferences();
        QList<PendingFind> entries = entriesIn(*prefs);
        for (PendingFind &stored : entries) {
            if (stored.localId == entry.localId) {
                stored = entry;
                storeEntries(*prefs, entries);
                return;
            }
        }
    };
    co_await _locked(action);
}

QCoro::Task<std::optional<PendingFind>> LocalQueueService::drop(QString localId)
{
    std::optional<PendingFind> removed;
    const std::function<void()> action = [&removed, &localId] {
        const auto prefs = openPreferences();
        QList<PendingFind> kept;
        for (const PendingFind &entry : entriesIn(*prefs)) {
            if (entry.localId != localId)
                kept.append(entry);
            else if (!removed)
                removed = entry;
        }
        storeEntries(*prefs, kept);
    };
    co_await _locked(action);
    co_return removed;
}

QCoro::Task<> LocalQueueService::remove(QString localId)
{
    const std::optional<PendingFind> removed = co_await drop(localId);
    if (removed) {
        for (const QString &path : removed->imagePaths)
            QFile::remove(path); // missing or locked files are skipped
    }
}

QCoro::Task<> LocalQueueService::discard(QString localId, QString folder)
{
    const std::optional<PendingFind> removed = co_await drop(localId);
    if (!removed)
        co_return;
    // Compared with links resolved: neither ".." nor a link leads out of the folder.
    const QString inside = QFileInfo(folder).canonicalFilePath();
    if (inside.isEmpty())
        co_return;
    for (const QString &path : removed->imagePaths) {
        const QFileInfo file(path);
        const QString location = file.canonicalFilePath();
        if (!location.isEmpty() && !file.isSymLink() && location.startsWith(inside + QLatin1Char('/')))
            QFile::remove(location);
    }
}

QCoro::Task<QString> LocalQueueService::setAsideDamaged(QString folder)
{
    QString written;
    const std::function<void()> action = [&written, &folder] {
        try {
            _loadUnlocked();
            return; // it reads (again): there is nothing to set aside
        } catch (const DamagedQueueError &) {
        }
        const QString text = storedText(*openPreferences());
        if (!QDir().mkpath(folder))
            throw StoreError(QStringLiteral("Kunde inte skapa mappen %1.").arg(QDir::toNativeSeparators(folder)));
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
        QString path = QDir(folder).filePath(setAsidePrefix + QStringLiteral("%1.txt").arg(stamp));
        for (int n = 2; QFileInfo::exists(path); ++n)
            path = QDir(folder).filePath(setAsidePrefix + QStringLiteral("%1-%2.txt").arg(stamp).arg(n));
        // The copy is whole on disk before the queue is emptied.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
            throw StoreError(QStringLiteral("Kunde inte spara kön i %1.").arg(QDir::toNativeSeparators(path)));
        _saveUnlocked({});
        written = path;
    };
    co_await _locked(action);
    co_return written;
}

QString LocalQueueService::defaultSetAsideFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QCoro::Task<> LocalQueueService::add(PendingFind entry, std::function<void(PendingFind &)> prepare)
{
    const std::function<void()> action = [&entry, &prepare] {
        if (prepare)
            prepare(entry);
        const auto prefs = openPreferences();
        QList<PendingFind> entries = entriesIn(*prefs);
        entries.append(entry);
        storeEntries(*prefs, entries);
    };
    co_await _locked(action);
}
