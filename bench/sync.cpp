// Sync benchmark: the app's sync engine uploads ENTRIES queued captures of PHOTOS
// photos each (2–8 MB JPEGs, generated) to the reference server on loopback; curl sends
// the same files one after another to the same endpoints (create, uploads, queue
// analysis). RUNS of each, alternated, each on a fresh database and server. Prints the
// median wall times with their spread, their ratio and the app's peak memory above idle. Run it through
// scripts/bench.sh sync.
#include "MemorySecretStore.h"
#include "ProcessMemory.h"
#include "Report.h"
#include "ServerProcess.h"
#include "platform/SecretStore.h"
#include "services/ApiService.h"
#include "services/LocalQueueService.h"
#include "services/SessionService.h"
#include "services/SyncService.h"

#include <QBuffer>
#include <QCoroSignal>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

// The seed fixes the picture: the same size and seed give the same pixels on every run. Each pixel
// takes 24 random bits for its colour and a full alpha byte.
QByteArray noiseJpeg(int width, int height, quint32 seed)
{
    QRandomGenerator random(seed);
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = 0xff000000u | (random.generate() & 0xffffffu);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// A photo of about targetBytes: noise compresses poorly, so the size follows the area.
QByteArray photo(qint64 targetBytes, quint32 seed)
{
    // Works in two passes: a trial picture 1,000 rows high shows how many bytes a row costs, then
    // the height is scaled to the target. A 4 MB trial with a 2 MB target gives 500 rows. The
    // width stays fixed, so size grows in step with height.
    const int width = 2400;
    int height = 1000;
    QByteArray bytes = noiseJpeg(width, height, seed);
    height = int(height * double(targetBytes) / double(bytes.size()));
    // At least 16 rows, so that a tiny target still yields a valid picture.
    return noiseJpeg(width, qMax(16, height), seed);
}

// One curl process; its standard output, or nothing when it failed.
std::optional<QByteArray> curl(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral("curl"), QStringList{QStringLiteral("-sS"), QStringLiteral("--fail")} + args);
    // --fail turns an HTTP error status into a non-zero exit code, so refused requests end up here
    // too, as does a curl that could not start or took over five minutes.
    if (!process.waitForFinished(300000) || process.exitCode() != 0) {
        std::fprintf(stderr, "curl failed: %s\n", process.readAllStandardError().constData());
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

// Per entry: one curl for the create, one for its uploads and the queued analysis
// (one connection, transfers in turn).
bool curlRun(const QString &base, const QString &token, qint64 ownerId, const QList<QStringList> &entries)
{
    const QString auth = QStringLiteral("Authorization: Bearer ") + token;
    // The same body serves every entry, since only the owner varies and that is fixed for the run.
    const QByteArray body = QStringLiteral(R"({"owner_id":%1,"kind":"auto","asking_price":null,)"
                                           R"("captured_latitude":null,"captured_longitude":null,)"
                                           R"("purchase_state":"unknown"})")
                                .arg(ownerId)
                                .toUtf8();
    for (const QStringList &photos : entries) {
        const std::optional<QByteArray> created
            = curl({QStringLiteral("-H"), auth, QStringLiteral("-H"), QStringLiteral("Expect:"), QStringLiteral("-H"),
                    QStringLiteral("Content-Type: application/json"), QStringLiteral("--data-binary"),
                    QString::fromUtf8(body), base + QStringLiteral("/api/finds")});
        if (!created)
            return false;
        const QString id = QJsonDocument::fromJson(*created).object().value(QStringLiteral("public_id")).toString();
        // Collects one command line for the whole entry: five photos make six requests, five
        // uploads and the analysis.
        QStringList args;
        for (const QString &path : photos) {
            // --next begins a new request with its own options, so header, --fail and output have
            // to be repeated after it. The first request needs none before it.
            if (!args.isEmpty())
                args.append(QStringLiteral("--next"));
            args << QStringLiteral("-sS") << QStringLiteral("--fail") << QStringLiteral("-o")
                 << QStringLiteral("/dev/null")
                 // No "Expect: 100-continue" wait before each body: Qt sends none either.
                 << QStringLiteral("-H") << auth << QStringLiteral("-H") << QStringLiteral("Expect:")
                 << QStringLiteral("-F") << QStringLiteral("file=@%1;type=application/octet-stream").arg(path)
                 << base + QStringLiteral("/api/finds/%1/images?trigger_quick=false").arg(id);
        }
        // Comes last, so the analysis is asked for once per entry, after its uploads; each upload
        // carries trigger_quick=false.
        args << QStringLiteral("--next") << QStringLiteral("-sS") << QStringLiteral("--fail") << QStringLiteral("-o")
             << QStringLiteral("/dev/null") << QStringLiteral("-H") << auth << QStringLiteral("-X")
             << QStringLiteral("POST") << base + QStringLiteral("/api/finds/%1/analyze").arg(id);
        if (!curl(args))
            return false;
    }
    return true;
}

// Outcome of one app run. -1 marks what was not measured, and synced is compared with the number
// of entries by main.
struct AppResult {
    double seconds = -1;
    int synced = -1;
    double idleMiB = -1;
    double peakMiB = -1;
    double idlePssMiB = -1;
    double peakPssMiB = -1;
};

// Queues the entries, lets the process settle, notes its idle memory and then times the sync
// alone. The list is taken by value because a coroutine goes on after its caller's expression has
// ended; api is a plain pointer and must outlive the task.
QCoro::Task<AppResult> appRun(ApiService *api, QList<QStringList> entries, qint64 ownerId)
{
    // SyncService below is not handed this object, so the entries have to reach it through what
    // add leaves behind. Each add is awaited, so all are queued before the clock starts.
    LocalQueueService queue;
    for (int i = 0; i < entries.size(); ++i) {
        PendingFind entry;
        entry.localId = QStringLiteral("bench-%1").arg(i);
        entry.ownerId = ownerId;
        entry.kind = QStringLiteral("auto");
        entry.imagePaths = entries[i];
        co_await queue.add(entry);
    }
    AppResult result;
    // One second for the work of queueing to die down, so that it does not count as idle memory.
    // Awaiting the timer keeps the event loop running, unlike a sleep.
    QTimer settle;
    settle.setSingleShot(true);
    settle.start(1000);
    co_await qCoro(&settle, &QTimer::timeout);
    result.idleMiB = statusMiB("VmRSS:");
    result.idlePssMiB = rollupMiB("Pss:");
    // Must sit between the idle reading and the sync: the peak would otherwise still include the
    // photos generated at program start.
    const bool peakReset = resetPeak();
    // Sampled too, in case the kernel does not reset the peak; PSS has no peak of its own.
    double sampled = result.idleMiB;
    double sampledPss = result.idlePssMiB;
    QTimer sampler;
    // Runs on the event loop, so it sees memory only when the sync gives control back; the
    // kernel's own peak covers the moments between. The captured references point into this
    // coroutine, which also owns the timer.
    QObject::connect(&sampler, &QTimer::timeout, [&sampled, &sampledPss] {
        sampled = qMax(sampled, statusMiB("VmRSS:"));
        sampledPss = qMax(sampledPss, rollupMiB("Pss:"));
    });
    sampler.start(10);
    QElapsedTimer clock;
    clock.start();
    SyncService sync(api);
    result.synced = co_await sync.syncPending();
    result.seconds = double(clock.nsecsElapsed()) / 1e9;
    sampler.stop();
    // Without a successful reset, VmHWM would report a peak from before the sync, so the samples
    // alone count then.
    result.peakMiB = peakReset ? qMax(statusMiB("VmHWM:"), sampled) : sampled;
    result.peakPssMiB = sampledPss;
    co_return result;
}

} // namespace

int main(int argc, char **argv)
{
    // Has to be set before QGuiApplication is constructed, which is when Qt chooses its platform
    // plugin. Offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: %s DEVSERVER [ENTRIES] [PHOTOS]\n", qPrintable(args.value(0)));
        return 2;
    }
    const int entryCount = args.value(2, QStringLiteral("20")).toInt();
    const int photoCount = args.value(3, QStringLiteral("5")).toInt();
    // Test mode and the application name both shape AppDataLocation, so they must be set before
    // the directory is removed below. In another order, the removal would hit a different
    // directory.
    QStandardPaths::setTestModeEnabled(true); // preferences of its own, never the user's
    QCoreApplication::setApplicationName(QStringLiteral("plocktorn-bench-sync"));
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    MemorySecretStore secrets;

    // At least one run, since the median and the spread below need a value to work on.
    const int runs = qMax(1, args.value(4, QStringLiteral("3")).toInt());
    QTemporaryDir work;
    std::printf("generating %d photos of 2-8 MB…\n", entryCount * photoCount);
    std::fflush(stdout);
    // Ten distinct photos, each written as many times as needed, afresh before every run.
    QList<QByteArray> distinct;
    // Targets rise evenly from 2 MB to 8 MB: photo 0 aims at 2,000,000 bytes, photo 4 at 4,666,666
    // and photo 9 at 8,000,000. Seeds 1 to 10 make the contents differ.
    for (int i = 0; i < 10; ++i)
        distinct.append(photo(2'000'000 + qint64(i) * 6'000'000 / 9, quint32(i + 1)));
    qint64 totalBytes = 0;
    // Walks the same indices as writePhotos, so the sum equals what a run sends. With 20 entries
    // of 5 photos, each of the ten is used ten times, about 500 MB.
    for (int e = 0; e < entryCount * photoCount; ++e)
        totalBytes += distinct[e % distinct.size()].size();
    // Clears the directory and writes it anew, so a run begins with complete files whatever the
    // previous one did to its own. Returns the paths grouped by entry, the form both curlRun and
    // appRun take.
    const auto writePhotos = [&](const QString &kind) {
        QList<QStringList> entries;
        QDir(work.filePath(kind)).removeRecursively();
        QDir().mkpath(work.filePath(kind));
        for (int e = 0; e < entryCount; ++e) {
            QStringList photos;
            for (int p = 0; p < photoCount; ++p) {
                const QString path = work.filePath(QStringLiteral("%1/e%2-p%3.jpg").arg(kind).arg(e).arg(p));
                QFile file(path);
                file.open(QIODevice::WriteOnly);
                file.write(distinct[(e * photoCount + p) % distinct.size()]);
                photos.append(path);
            }
            entries.append(photos);
        }
        return entries;
    };
    qint64 smallest = distinct[0].size(), largest = distinct[0].size();
    for (const QByteArray &bytes : distinct) {
        smallest = qMin<qint64>(smallest, bytes.size());
        largest = qMax<qint64>(largest, bytes.size());
    }

    // Every run of either on a fresh database and a fresh reference server, curl and the app in
    // turn (the first of the pair alternating), so neither gains from the other's grown database.
    std::vector<double> curlTimes, appTimes, aboveIdle;
    bool curlOk = true;
    bool allSynced = true;
    // Overwritten by each app run, so after the loop it holds the final one.
    AppResult last;
    for (int i = 0; i < 2 * runs; ++i) {
        // Swaps the order in every second pair: i = 0 to 5 gives curl, app, app, curl, curl, app.
        // A drift of the machine over time thus falls on both alike.
        const bool curlTurn = (i % 2 == 0) == (i / 2 % 2 == 0);
        const QList<QStringList> entries = writePhotos(curlTurn ? QStringLiteral("curl") : QStringLiteral("app"));
        // Removes what the app stored in the previous run, so that no old queue entries are synced
        // along.
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
        QProcess server;
        const QString base = startServer(server, args[1], work.filePath(QStringLiteral("bench-%1.sqlite").arg(i)));
        if (base.isEmpty()) {
            std::fprintf(stderr, "the reference server did not start\n");
            return 1;
        }
        MemorySecretStore secrets;
        ApiService api(base, SessionService(secrets));
        // Waits for an asynchronous login from ordinary code. The coroutine gets its pointers as
        // parameters, which live in its own frame, and they stay valid because the loop below does
        // not leave before done is set.
        const UserProfile user = [&] {
            UserProfile signedIn;
            bool done = false;
            auto run = [](ApiService *client, UserProfile *out, bool *finished) -> QCoro::Task<> {
                *out = co_await client->login(QStringLiteral("agneta-losen-1"), QStringLiteral("agneta"));
                *finished = true;
            };
            auto task = run(&api, &signedIn, &done);
            while (!done)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            return signedIn;
        }();
        if (curlTurn) {
            // The login above put the token into secrets, so curl sends its requests under the
            // same session the app would use.
            const QString token = secrets.values.value(SessionService::accessTokenKey);
            // Started after the photos are written, the server is up and the login is done, so
            // only the requests are timed.
            QElapsedTimer clock;
            clock.start();
            curlOk &= curlRun(base, token, user.id, entries);
            curlTimes.push_back(double(clock.nsecsElapsed()) / 1e9);
        } else {
            bool done = false;
            auto run = [](ApiService *client, QList<QStringList> queued, qint64 owner, AppResult *out,
                          bool *finished) -> QCoro::Task<> {
                *out = co_await appRun(client, queued, owner);
                *finished = true;
            };
            auto task = run(&api, entries, user.id, &last, &done);
            // WaitForMoreEvents sleeps until something happens, so waiting costs no processor time
            // that would distort the measurement.
            while (!done)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            // Taken from appRun's own clock, which leaves out the queueing and the settling
            // second.
            appTimes.push_back(last.seconds);
            aboveIdle.push_back(last.peakMiB - last.idleMiB);
            allSynced &= last.synced == entryCount;
        }
        std::printf("  run %d: %s %.2f s\n", i / 2 + 1, curlTurn ? "curl" : "app ",
                    curlTurn ? curlTimes.back() : appTimes.back());
        std::fflush(stdout);
        // Killed outright, as its database is thrown away next. The wait ensures that the process
        // is gone before the file is removed.
        server.kill();
        server.waitForFinished(5000);
        QFile::remove(work.filePath(QStringLiteral("bench-%1.sqlite").arg(i)));
    }
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();

    // Takes a copy, so sorting leaves the order of the runs intact. With an even number of runs it
    // picks the upper of the two middle values: the third of four.
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    const auto spread = [](const std::vector<double> &values) {
        const auto [low, high] = std::minmax_element(values.begin(), values.end());
        return std::pair(*low, *high);
    };
    const double curlSeconds = median(curlTimes), appSeconds = median(appTimes);
    // Decimal megabytes, matching the photo sizes printed below.
    const double mb = double(totalBytes) / 1e6;
    std::printf("%d entries x %d photos, %.0f MB in all (photos %.1f-%.1f MB), median of %d runs each\n", entryCount,
                photoCount, mb, smallest / 1e6, largest / 1e6, runs);
    std::printf("%-22s %10s %10s %16s\n", "", "wall s", "MB/s", "spread s");
    std::printf("%-22s %10.2f %10.1f %7.2f-%.2f%s\n", "curl", curlSeconds, mb / curlSeconds, spread(curlTimes).first,
                spread(curlTimes).second, curlOk ? "" : "  (FAILED)");
    std::printf("%-22s %10.2f %10.1f %7.2f-%.2f%s\n", "plocktorn sync", appSeconds, mb / appSeconds,
                spread(appTimes).first, spread(appTimes).second, allSynced ? "" : "  (NOT ALL SYNCED)");
    // The largest: later runs reuse the heap the first one grew.
    const double above = *std::max_element(aboveIdle.begin(), aboveIdle.end());
    // These figures belong to the last app run alone, so their difference can be smaller than the
    // largest rise, which is what the bound is checked against.
    std::printf("app memory (last run): idle RSS %.1f MiB, peak RSS %.1f MiB; idle PSS %.1f MiB, peak PSS %.1f MiB\n",
                last.idleMiB, last.peakMiB, last.idlePssMiB, last.peakPssMiB);
    // Both medians are converted from seconds to milliseconds to fit the unit given.
    bool ok = ratioRow("sync: app vs curl, same requests in the same order", appSeconds * 1000, curlSeconds * 1000,
                       "ms", 1.1);
    ok &= boundRow("sync: app memory above idle (RSS, largest run)", above, -1, "MiB", 60, false);
    // Success needs both bounds, every curl request and every entry. A failed run still gets its
    // row in the table, marked as such, but the exit code is 1.
    return ok && curlOk && allSynced ? 0 : 1;
}
