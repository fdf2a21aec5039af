// Queue store benchmark: the store's share of a sync. ENTRIES queued captures of PHOTOS
// photos each go through the same queue operations the sync engine performs for them
// (read, "creating", "uploading", one record per accepted photo, "queueing_analysis",
// removal), with no network, in a preference store that also holds the user's other
// settings. Prints the wall time of the whole run and per change. Run it through
// scripts/bench.sh queue, which also counts the disk flushes (fsync, fdatasync) with strace.
#include "platform/Preferences.h"
#include "services/LocalQueueService.h"
#include "services/SettingsService.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdio>

namespace {

PendingFind capture(int photos)
{
    PendingFind p;
    p.localId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    p.ownerId = 3;
    p.kind = QStringLiteral("book");
    p.state = QStringLiteral("waiting");
    p.readyToSync = true;
    for (int i = 0; i < photos; ++i)
        p.imagePaths.append(QStringLiteral("/nonexistent/captures/%1-%2.jpg").arg(p.localId).arg(i));
    return p;
}

struct Replay {
    int changes = 0;
    qint64 fullFileBytes = 0; // the preference file with every entry queued
};

QCoro::Task<Replay> replaySync(int entries, int photos)
{
    LocalQueueService queue;
    for (int i = 0; i < entries; ++i)
        co_await queue.add(capture(photos));
    int changes = 0;
    const qint64 fullFileBytes = QFileInfo(preferencesFilePath()).size();
    const QList<PendingFind> queued = co_await queue.load();
    for (const PendingFind &stored : queued) {
        const std::optional<PendingFind> found = co_await queue.getById(stored.localId);
        PendingFind entry = found->copyWith({.state = QStringLiteral("creating"), .clearError = true});
        co_await queue.replace(entry);
        entry = entry.copyWith({.state = QStringLiteral("uploading"),
                                .serverPublicId = QUuid::createUuid().toString(QUuid::WithoutBraces),
                                .uploadedImageCount = 0});
        co_await queue.replace(entry);
        changes += 2;
        for (int n = 1; n <= photos; ++n) {
            entry = entry.copyWith({.state = QStringLiteral("uploading"), .uploadedImageCount = n, .clearError = true});
            co_await queue.replace(entry);
            ++changes;
        }
        entry = entry.copyWith({.state = QStringLiteral("queueing_analysis"), .clearError = true});
        co_await queue.replace(entry);
        co_await queue.remove(entry.localId);
        changes += 2;
    }
    co_return Replay{changes, fullFileBytes};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int entries = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 20;
    const int photos = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 5;
    // Named so that scripts/bench.sh can tell the store's flushes from the baseline's.
    QTemporaryDir home(QDir::temp().filePath(QStringLiteral("plocktorn-queue-bench-store-XXXXXX")));
    QTemporaryDir floor(QDir::temp().filePath(QStringLiteral("plocktorn-queue-bench-floor-XXXXXX")));
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("TMPDIR", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());

    int status = 1;
    bool done = false;
    auto task = [&]() -> QCoro::Task<> {
        try {
            // The user's other settings share the file with the queue.
            co_await SettingsService().save(QStringLiteral("Agneta Lind"), QStringLiteral("owner"),
                                            QStringLiteral("https://plock.example.org"), 3, QStringLiteral("agneta"));
            QElapsedTimer clock;
            clock.start();
            const Replay replay = co_await replaySync(entries, photos);
            const int changes = replay.changes;
            const double ms = double(clock.nsecsElapsed()) / 1e6;
            // Baseline: the least a store can do, one atomic write per change of a file
            // the size of the full queue's.
            const QByteArray bytes(replay.fullFileBytes, 'x');
            clock.restart();
            for (int i = 0; i < changes; ++i) {
                QSaveFile file(floor.filePath(QStringLiteral("baseline.ini")));
                if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
                    throw StoreError(QStringLiteral("baseline write failed"));
            }
            const double floorMs = double(clock.nsecsElapsed()) / 1e6;
            std::printf("queue store: %d entries x %d photos, %d changes: %.1f ms (%.2f ms per change); "
                        "one atomic write per change: %.1f ms; ratio %.2f\n",
                        entries, photos, changes, ms, ms / changes, floorMs, ms / floorMs);
            status = 0;
        } catch (const std::exception &error) {
            std::fprintf(stderr, "failed: %s\n", error.what());
        }
        done = true;
        app.quit();
    };
    auto running = task();
    if (!done)
        app.exec();
    return status;
}
