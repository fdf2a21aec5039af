// Start-up benchmark: time from process start to the first frame on screen of the
// sign-in page, and idle resident memory, for the app and for a minimal Qt Quick
// Controls window, side by side, cold (a fresh QML cache) and warm (the cache of an
// earlier start), alternating runs; then, signed in against the reference server on
// loopback, to the first frame of the home with its rows. Run it through scripts/bench.sh.
#include "Report.h"
#include "ServerProcess.h"
#include "ShotPath.h"
#include "platform/SecretStore.h"
#include "services/ApiService.h"
#include "services/SessionService.h"
#include "services/SettingsService.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>

#include <optional>

#include <algorithm>
#include <cstdio>

namespace {

struct Sample {
    double startupMs = -1;
    double rssMiB = -1;
};

// A signed-in profile: the preferences of a user of the server at `base`, written into the
// run's data folder (the tokens are in the keyring all runs share).
struct SignedIn {
    QString base;
    UserProfile user;
};

void writeProfile(const SignedIn &profile, const QString &dataHome)
{
    const QByteArray before = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dataHome.toUtf8());
    bool saved = false;
    auto save = [](SignedIn p, bool *done) -> QCoro::Task<> {
        co_await SettingsService().save(p.user.displayName, p.user.role, p.base, p.user.id, p.user.username);
        *done = true;
    };
    auto task = save(profile, &saved);
    while (!saved)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    qputenv("XDG_DATA_HOME", before);
}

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

Sample measure(const QString &program, int idleMs, const QString &cacheDir, const SignedIn *profile = nullptr,
               const QString &shot = {})
{
    // A profile of its own for every run: home and every XDG folder (the preferences live
    // under the data folder), so the app boots to the sign-in screen (or, signed in, to the
    // home) and never touches the developer's own settings.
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
    env.remove(QStringLiteral("PLOCKTORN_FIRST_FRAME_SHOT"));
    if (profile)
        writeProfile(*profile, home.filePath(QStringLiteral("data")));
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
            // What the screen shows at the reported moment, for checking it.
            if (!shot.isEmpty())
                QGuiApplication::primaryScreen()->grabWindow(0).save(shot);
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

// Signs in as a user of the reference server, keeping the tokens in the keyring every
// run reads.
std::optional<SignedIn> signIn(const QString &base)
{
    static KeychainSecretStore keyring;
    ApiService api(base, SessionService(keyring));
    std::optional<SignedIn> result;
    bool done = false;
    auto run = [](ApiService *client, QString address, std::optional<SignedIn> *out, bool *finished) -> QCoro::Task<> {
        try {
            const UserProfile user = co_await client->login(QStringLiteral("agneta-losen-1"), QStringLiteral("agneta"));
            *out = SignedIn{address, user};
        } catch (const std::exception &error) {
            std::fprintf(stderr, "signing in failed: %s\n", error.what());
        }
        *finished = true;
    };
    auto task = run(&api, base, &result, &done);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // The preferences the signed-in runs get are the app's own.
    QCoreApplication::setOrganizationName(QStringLiteral("Plocktornet"));
    QCoreApplication::setApplicationName(QStringLiteral("Plocktornet"));
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: %s APP MINIMAL [RUNS [DEVSERVER]]\n", qPrintable(args.value(0)));
        return 2;
    }
    const int runs = args.value(3, QStringLiteral("5")).toInt();
    // Warm starts share one cache per program, filled by a first start.
    QTemporaryDir warmApp, warmMinimal;
    measure(args[1], 0, warmApp.path());
    measure(args[2], 0, warmMinimal.path());
    std::vector<double> appCold, minCold, appWarm, minWarm, appRss, minRss;
    for (int i = 0; i < runs; ++i) { // alternate, so both see the same machine state
        const bool shoot = i == 0;
        const Sample ac = measure(args[1], 0, {}, nullptr, shoot ? shotPath(QStringLiteral("signin-cold")) : QString());
        const Sample mc
            = measure(args[2], 0, {}, nullptr, shoot ? shotPath(QStringLiteral("minimal-cold")) : QString());
        const Sample aw = measure(args[1], 2000, warmApp.path(), nullptr,
                                  shoot ? shotPath(QStringLiteral("signin-warm")) : QString());
        const Sample mw = measure(args[2], 2000, warmMinimal.path(), nullptr,
                                  shoot ? shotPath(QStringLiteral("minimal-warm")) : QString());
        appCold.push_back(ac.startupMs);
        minCold.push_back(mc.startupMs);
        appWarm.push_back(aw.startupMs);
        minWarm.push_back(mw.startupMs);
        appRss.push_back(aw.rssMiB);
        minRss.push_back(mw.rssMiB);
    }
    const double ac = median(appCold), mc = median(minCold), aw = median(appWarm), mw = median(minWarm);
    const double ar = median(appRss), mr = median(minRss);
    std::printf("Start-up benchmark: start to the first frame on screen with the sign-in page, median of %d runs, "
                "beside a minimal Qt Quick Controls window\n",
                runs);
    std::printf("%-22s %12s %12s %14s\n", "", "cold ms", "warm ms", "idle RSS MiB");
    std::printf("%-22s %12.0f %12.0f %14.1f\n", "plocktorn", ac, aw, ar);
    std::printf("%-22s %12.0f %12.0f %14.1f\n", "minimal Qt Quick", mc, mw, mr);
    bool ok = ratioRow("start to sign-in, cold (vs minimal window)", ac, mc, "ms", 1.2);
    ok &= ratioRow("start to sign-in, warm (vs minimal window)", aw, mw, "ms", 1.2);
    ok &= ratioRow("idle memory (vs minimal window)", ar, mr, "MiB", 1.2);
    if (args.size() < 5)
        return ok ? 0 : 1;

    // Signed in: to the first frame of the home with its rows of latest finds from the
    // reference server on loopback, warm, beside the same minimal window.
    QTemporaryDir work;
    QProcess server;
    const QString base = startServer(server, args[4], work.filePath(QStringLiteral("bench.sqlite")));
    const std::optional<SignedIn> profile = base.isEmpty() ? std::nullopt : signIn(base);
    if (!profile) {
        std::fprintf(stderr, "the reference server did not start or did not sign in\n");
        return 1;
    }
    std::vector<double> appHome, minHome;
    for (int i = 0; i < runs; ++i) {
        const bool shoot = i == 0;
        appHome.push_back(
            measure(args[1], 0, warmApp.path(), &*profile, shoot ? shotPath(QStringLiteral("home-warm")) : QString())
                .startupMs);
        minHome.push_back(measure(args[2], 0, warmMinimal.path()).startupMs);
    }
    const double ah = median(appHome), mh = median(minHome);
    std::printf("Signed in: start to the first frame on screen with the home and its rows, warm, median of %d runs: "
                "%.0f ms, minimal window %.0f ms\n",
                runs, ah, mh);
    ok &= ratioRow("start to home with rows, warm (vs minimal window)", ah, mh, "ms", 1.3);
    server.kill();
    server.waitForFinished(5000);
    return ok ? 0 : 1;
}
