// Start-up benchmark: time from process start to the first drawn frame of the
// sign-in screen, and idle resident memory, for the app and for a minimal Qt Quick
// Controls window, side by side. Run it through scripts/bench.sh.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace {

struct Sample {
    double startupMs = -1;
    double rssMiB = -1;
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

Sample measure(const QString &program, int idleMs)
{
    QTemporaryDir home; // fresh settings: the app boots to the sign-in screen
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PLOCKTORN_REPORT_FIRST_FRAME"), QStringLiteral("1"));
    env.insert(QStringLiteral("PLOCKTORN_DEFAULT_SERVER_URL"), QStringLiteral("http://startup-bench.invalid"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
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
        if (process.readAllStandardOutput().contains("FIRST_FRAME")) {
            sample.startupMs = double(clock.nsecsElapsed()) / 1e6;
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
    std::vector<double> appStart, appRss, minStart, minRss;
    for (int i = 0; i < runs; ++i) { // alternate, so both see the same machine state
        const Sample a = measure(args[1], 2000);
        const Sample m = measure(args[2], 2000);
        appStart.push_back(a.startupMs);
        appRss.push_back(a.rssMiB);
        minStart.push_back(m.startupMs);
        minRss.push_back(m.rssMiB);
    }
    const double as = median(appStart), ar = median(appRss), ms = median(minStart), mr = median(minRss);
    std::printf("%-22s %14s %14s\n", "", "first frame ms", "idle RSS MiB");
    std::printf("%-22s %14.0f %14.1f\n", "plocktorn", as, ar);
    std::printf("%-22s %14.0f %14.1f\n", "minimal Qt Quick", ms, mr);
    std::printf("%-22s %14.2f %14.2f   (budget 1.50)\n", "ratio", as / ms, ar / mr);
    const bool ok = as > 0 && ms > 0 && as / ms <= 1.5 && ar / mr <= 1.5;
    std::printf("%s\n", ok ? "within budget" : "OVER BUDGET");
    return ok ? 0 : 1;
}
