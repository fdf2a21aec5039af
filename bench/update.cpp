// Update download benchmark: a package from the reference server on loopback through
// the app's download step versus curl (wall time, the app's peak memory), and the
// digest of the same file versus openssl dgst. Run it through scripts/bench.sh update.
#include "ProcessMemory.h"
#include "Report.h"
#include "services/WindowsUpdateService.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Takes the values by copy, so sorting leaves the caller's samples in the order of the runs.
double median(std::vector<double> values)
{
    // With 3 samples the result is index 1, the middle one; with 4 it is index 2, the higher of
    // the two in the middle. No samples give -1.
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

// Runs one task of this program in a process of its own, so its peak memory is its own.
template<typename Task>
int runAlone(Task task)
{
    // Stays 1 unless the task ends without an exception, so a failed task becomes the child's
    // non-zero exit code.
    int code = 1;
    // Posted to the event loop instead of run here: quit() has no effect before exec() runs, so a
    // task that ended at once would leave exec() waiting forever.
    QTimer::singleShot(0, [&] {
        // The task and the result pointer are parameters, not captures: a coroutine copies its
        // parameters into its frame, while the captures of this temporary lambda would be gone
        // after the first suspension.
        [](Task t, int *result) -> QCoro::Task<> {
            try {
                co_await t();
                *result = 0;
            } catch (const std::exception &e) {
                std::fprintf(stderr, "%s\n", e.what());
            }
            // Reached after success and after a caught exception alike; exec() below returns only
            // because of it.
            QCoreApplication::quit();
        }(task, &code);
    });
    QCoreApplication::exec();
    return code;
}

// ms stays -1 and output empty when the program could not start, ran out of time or exited with an
// error.
struct Timed {
    double ms = -1;
    QByteArray output;
};

Timed timed(const QString &program, const QStringList &arguments)
{
    QProcess process;
    QElapsedTimer clock;
    // Started before the process is, so the cost of creating it counts as part of the wall time.
    clock.start();
    process.start(program, arguments);
    Timed result;
    // Waits up to ten minutes. A program that could not be started also ends up here, since
    // waitForFinished() then returns false.
    if (!process.waitForFinished(600000) || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
        return result;
    }
    result.ms = double(clock.nsecsElapsed()) / 1e6;
    result.output = process.readAllStandardOutput();
    return result;
}

} // namespace

// Acts as parent and child: the parent runs this same executable with --download or --digest, so
// each measurement gets a fresh process, and reads back the one line it prints. The parent returns
// 0 when both ratio rows pass and the digests agree, 1 otherwise, and 2 without a server argument.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();

    // Child modes: one download or one digest, reporting milliseconds and peak MiB.
    if (args.value(1) == QLatin1String("--download")) {
        // Read before the download, so the report can show how much of the peak was there from
        // startup.
        const double before = statusMiB("VmRSS:");
        QElapsedTimer clock;
        clock.start();
        const QString url = args.value(2), file = args.value(3);
        const int code = runAlone([url, file] { return WindowsUpdateService::download(url, file, nullptr, 300000); });
        // PSS after the download, beside the peak: the process's own pages, shared libraries by their share.
        std::printf("%.1f %.1f %.1f %.1f\n", double(clock.nsecsElapsed()) / 1e6, statusMiB("VmHWM:"), before,
                    rollupMiB("Pss:"));
        return code;
    }
    if (args.value(1) == QLatin1String("--digest")) {
        QElapsedTimer clock;
        clock.start();
        // Filled through a reference by the task below; runAlone() blocks until the task has
        // ended, so the variable outlives it.
        QString digest;
        const QString file = args.value(2);
        const int code = runAlone(
            [file, &digest]() -> QCoro::Task<> { digest = co_await WindowsUpdateService::sha256OfFile(file); });
        std::printf("%.1f %s\n", double(clock.nsecsElapsed()) / 1e6, qPrintable(digest));
        return code;
    }

    if (args.size() < 2) {
        std::fprintf(stderr, "usage: %s DEVSERVER [MIB] [RUNS]\n", qPrintable(args.value(0)));
        return 2;
    }
    const int mib = args.value(2, QStringLiteral("200")).toInt();
    const int runs = args.value(3, QStringLiteral("3")).toInt();
    // Holds the served package and both downloads, and is removed with its contents when main()
    // returns.
    QTemporaryDir dir;
    const QString served = dir.filePath(QStringLiteral("served"));
    QDir().mkpath(served);
    const QString name = QStringLiteral("Plocktorn-bench-windows.zip");
    {
        // The enclosing block closes both files at its end, which flushes them before the server
        // starts to read.
        QFile package(served + QLatin1Char('/') + name);
        package.open(QIODevice::WriteOnly);
        std::vector<quint32> block(1 << 18); // 1 MiB of noise at a time
        for (int i = 0; i < mib; ++i) {
            // Filled anew for each MiB, so the package is not one block repeated.
            QRandomGenerator::global()->fillRange(block.data(), block.size());
            package.write(reinterpret_cast<const char *>(block.data()), qint64(block.size() * sizeof(quint32)));
        }
        QFile manifest(served + QStringLiteral("/manifest.json"));
        manifest.open(QIODevice::WriteOnly);
        manifest.write(
            QJsonDocument(QJsonObject{{"version", "99.0.0+1"}, {"download_url", "/downloads/" + name}}).toJson());
    }

    QProcess server;
    // Starts from the current environment, because a set that held just the one variable would
    // take away the PATH and the rest from the server.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PLOCKTORN_UPDATE_DIR"), served);
    server.setProcessEnvironment(environment);
    // Port 0 lets the system pick a free port; the address is then read from the first line the
    // server prints.
    server.start(args[1], {QStringLiteral("--port"), QStringLiteral("0")});
    // Takes what follows the first space of that line. It stays empty if the server does not start
    // or prints nothing within 15 seconds, and then fails the check below.
    QString base;
    if (server.waitForStarted() && server.waitForReadyRead(15000))
        base = QString::fromLatin1(server.readLine()).trimmed().section(QLatin1Char(' '), 1);
    if (!base.startsWith(QLatin1String("http://127.0.0.1:"))) {
        std::fprintf(stderr, "the reference server did not start\n");
        return 1;
    }
    const QString url = base + QStringLiteral("/downloads/") + name;
    const QString appFile = dir.filePath(QStringLiteral("app.zip"));
    const QString curlFile = dir.filePath(QStringLiteral("curl.zip"));
    timed(QStringLiteral("curl"), {QStringLiteral("-sf"), QStringLiteral("-o"), curlFile, url}); // warms the server

    std::vector<double> appMs, appPeak, appBase, appPss, curlMs, digestMs, sumMs, sslMs;
    QByteArray appDigest, sumDigest, sslDigest;
    for (int i = 0; i < runs; ++i) { // alternate, so both see the same machine state
        const Timed app = timed(args[0], {QStringLiteral("--download"), url, appFile});
        // The child prints its own milliseconds, the peak, the memory before and the PSS, so the
        // peak is at index 1. value() returns an empty array for a missing field, which converts
        // to 0.
        const QList<QByteArray> values = app.output.trimmed().split(' ');
        // Both programs timed from here, start to exit, the same way.
        appMs.push_back(app.ms);
        appPeak.push_back(values.value(1).toDouble());
        appBase.push_back(values.value(2).toDouble());
        appPss.push_back(values.value(3).toDouble());
        curlMs.push_back(
            timed(QStringLiteral("curl"), {QStringLiteral("-sf"), QStringLiteral("-o"), curlFile, url}).ms);

        // Hashes the file the app has just downloaded; sha256sum and openssl below read the same
        // one.
        const Timed digest = timed(args[0], {QStringLiteral("--digest"), appFile});
        digestMs.push_back(digest.ms);
        appDigest = digest.output.split(' ').value(1).trimmed();
        const Timed sum = timed(QStringLiteral("sha256sum"), {appFile});
        sumMs.push_back(sum.ms);
        sumDigest = sum.output.split(' ').value(0);
        // "-r" prints "DIGEST *FILE", the digest first as sha256sum does.
        const Timed ssl = timed(QStringLiteral("openssl"),
                                {QStringLiteral("dgst"), QStringLiteral("-sha256"), QStringLiteral("-r"), appFile});
        sslMs.push_back(ssl.ms);
        sslDigest = ssl.output.split(' ').value(0);
    }
    server.kill();
    server.waitForFinished();

    const double am = median(appMs), cm = median(curlMs), dm = median(digestMs), sm = median(sumMs), om = median(sslMs);
    std::printf("package %d MiB from %s, median of %d runs\n", mib, qPrintable(base), runs);
    std::printf("%-26s %10s %16s %14s\n", "", "wall ms", "peak RSS MiB", "PSS at end MiB");
    std::printf("%-26s %10.0f %9.1f (%.1f before) %6.1f\n", "download, app", am, median(appPeak), median(appBase),
                median(appPss));
    std::printf("%-26s %10.0f\n", "download, curl", cm);
    std::printf("%-26s %10.0f\n", "digest, app", dm);
    std::printf("%-26s %10.0f\n", "digest, sha256sum", sm);
    std::printf("%-26s %10.0f\n", "digest, openssl dgst", om);
    std::printf("(every program timed by this benchmark from its start to its exit)\n");
    bool ok = ratioRow("download: app vs curl", am, cm, "ms", 1.2);
    // With &= the second row is computed and printed even when the first has failed, which &&
    // would skip.
    ok &= ratioRow("digest: app vs openssl dgst -sha256", dm, om, "ms", 1.2);
    // For information only: this ratio does not change the exit code. A median of 0 or -1 prints
    // -1 instead of dividing.
    std::printf("  (digest: app vs sha256sum %.2fx)\n", sm > 0 ? dm / sm : -1);
    const bool agree = appDigest == sslDigest && appDigest == sumDigest;
    std::printf("digests %s\n", agree ? "agree" : "DIFFER");
    return ok && agree ? 0 : 1;
}
