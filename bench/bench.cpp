// Start-up benchmark: time from process start to the first drawn frame of the
// sign-in screen, and idle resident memory, for the app and for a minimal Qt Quick
// Controls window, side by side, cold (a fresh QML cache) and warm (the cache of an
// earlier start), alternating runs. Run it through scripts/bench.sh.
#include "Report.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace {

struct Sample {
    double startupMs = -1;
    double rssMiB = -1;
    int earlierFrames = 0; // frames the app drew before the reported one (the busy circle)
};

double residentMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

Sample measure(const QString &program, int idleMs, const QString &cacheDir)
{
    // A profile of its own for every run: home and every XDG folder (the preferences live
    // under the data folder), so the app boots to the sign-in screen and never touches the
    // developer's own settings.
    QTemporaryDir home;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PLOCKTORN_REPORT_FIRST_FRAME"), QStringLiteral("1"));
    env.insert(QStringLiteral("PLOCKTORN_DEFAULT_SERVER_URL"), QStringLiteral("http://startup-bench.invalid"));
    env.insert(QStringLiteral("HOME"), home.path());
    for (const char *folder : {"CONFIG", "DATA", "STATE"})
        env.insert(QStringLiteral("XDG_%1_HOME").arg(QLatin1String(folder)),
                   home.filePath(QString::fromLatin1(folder).toLower()));
    env.insert(QStringLiteral("XDG_CACHE_HOME"),
               cacheDir.isEmpty() ? home.filePath(QStringLiteral("cache")) : cacheDir);
    if (qEnvironmentVariableIsSet("PLOCKTORN_FIRST_FRAME_SHOT"))
        env.insert(QStringLiteral("PLOCKTORN_FIRST_FRAME_SHOT"),
                   qEnvironmentVariable("PLOCKTORN_FIRST_FRAME_SHOT") + QFileInfo(program).fileName()
                       + QStringLiteral(".png"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    Sample sample;
    if (!process.waitForStarted(5000))
        return sample;
    while (clock.elapsed() < 30000) {
        if (!process.waitForReadyRead(30000 - int(clock.elapsed())))
            break;
        const QByteArray out = process.readAllStandardOutput();
        if (out.contains("FIRST_FRAME")) {
            sample.startupMs = double(clock.nsecsElapsed()) / 1e6;
            const qsizetype at = out.indexOf("after ");
            sample.earlierFrames = at < 0 ? 0 : out.mid(at + 6).split(' ').value(0).toInt();
            break;
        }
    }
    QThread::msleep(idleMs);
    sample.rssMiB = residentMiB(process.processId());
    process.kill();
    process.waitForFinished(5000);
    return sample;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: %s APP MINIMAL [RUNS]\n", qPrintable(args.value(0)));
        return 2;
    }
    const int runs = args.value(3, QStringLiteral("5")).toInt();
    // Warm starts share one cache per program, filled by a first start.
    QTemporaryDir warmApp, warmMinimal;
    measure(args[1], 0, warmApp.path());
    measure(args[2], 0, warmMinimal.path());
    std::vector<double> appCold, minCold, appWarm, minWarm, appRss, minRss;
    int earlier = 0;
    for (int i = 0; i < runs; ++i) { // alternate, so both see the same machine state
        const Sample ac = measure(args[1], 0, {});
        const Sample mc = measure(args[2], 0, {});
        const Sample aw = measure(args[1], 2000, warmApp.path());
        const Sample mw = measure(args[2], 2000, warmMinimal.path());
        appCold.push_back(ac.startupMs);
        minCold.push_back(mc.startupMs);
        appWarm.push_back(aw.startupMs);
        minWarm.push_back(mw.startupMs);
        appRss.push_back(aw.rssMiB);
        minRss.push_back(mw.rssMiB);
        earlier = std::max({earlier, ac.earlierFrames, aw.earlierFrames});
    }
    const double ac = median(appCold), mc = median(minCold), aw = median(appWarm), mw = median(minWarm);
    const double ar = median(appRss), mr = median(minRss);
    std::printf("Start-up benchmark: start to the first frame with the sign-in page, median of %d runs, beside a "
                "minimal Qt Quick Controls window\n",
                runs);
    std::printf("%-22s %12s %12s %14s\n", "", "cold ms", "warm ms", "idle RSS MiB");
    std::printf("%-22s %12.0f %12.0f %14.1f\n", "plocktorn", ac, aw, ar);
    std::printf("%-22s %12.0f %12.0f %14.1f\n", "minimal Qt Quick", mc, mw, mr);
    std::printf("  frames the app drew before the sign-in page (the busy circle): %d at most\n", earlier);
    bool ok = ratioRow("start to sign-in, cold (vs minimal window)", ac, mc, "ms", 1.2);
    ok &= ratioRow("start to sign-in, warm (vs minimal window)", aw, mw, "ms", 1.2);
    ok &= ratioRow("idle memory (vs minimal window)", ar, mr, "MiB", 1.2);
    return ok ? 0 : 1;
}
