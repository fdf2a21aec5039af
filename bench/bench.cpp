// Start-up benchmark: time from process start to the first frame on screen of the
// sign-in page (a row fails when the screen at that frame lacks the form), and idle memory
// (PSS beside RSS), for the app and for a minimal Qt Quick
// Controls window, side by side, cold (a fresh QML cache) and warm (the cache of an
// earlier start), alternating runs; then, signed in against the reference server on
// loopback, to the first frame of the home with its rows. Run it through scripts/bench.sh.
#include "ProcessMemory.h"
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
    double pssMiB = -1;
    // The screen at the reported frame, kept when it shows what the row claims.
    QImage frame;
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

// The longest run of pixels on row y that pass `keep`.
template<typename Keep>
int longestRun(const QImage &image, int y, Keep keep)
{
    int best = 0;
    int run = 0;
    for (int x = 0; x < image.width(); ++x) {
        run = keep(image.pixel(x, y)) ? run + 1 : 0;
        best = qMax(best, run);
    }
    return best;
}

// How many pixels on row y pass `keep`.
template<typename Keep>
int pixelCount(const QImage &image, int y, Keep keep)
{
    int count = 0;
    for (int x = 0; x < image.width(); ++x)
        count += keep(image.pixel(x, y)) ? 1 : 0;
    return count;
}

// The accent of the filled sign-in button (Material pink).
bool accent(QRgb p)
{
    return qRed(p) > 180 && qGreen(p) < 80 && qBlue(p) > 60 && qBlue(p) < 150;
}

// The thin grey of a field's underline and of a card's border, on the light background.
bool hairline(QRgb p)
{
    const int grey = qGray(p);
    return grey >= 150 && grey <= 235
        && qMax(qRed(p), qMax(qGreen(p), qBlue(p))) - qMin(qRed(p), qMin(qGreen(p), qBlue(p))) < 20;
}

// A form on screen: a filled button (at least 20 rows in turn with `button` accent pixels,
// its label left out; a focused field's accent underline is two rows) with a field's grey
// underline (a `line`-pixel run) in the 150 pixels above it.
bool showsForm(const QImage &frame, int button, int line)
{
    int barRows = 0;
    int buttonTop = -1;
    for (int y = 0; y < frame.height() && buttonTop < 0; ++y) {
        barRows = pixelCount(frame, y, accent) >= button ? barRows + 1 : 0;
        if (barRows == 20)
            buttonTop = y - 19;
    }
    if (buttonTop < 0)
        return false;
    for (int y = qMax(0, buttonTop - 150); y < buttonTop; ++y) {
        if (longestRun(frame, y, hairline) >= line)
            return true;
    }
    return false;
}

// The sign-in page's fields and its wide button.
bool showsSignIn(const QImage &frame)
{
    return showsForm(frame, 300, 400);
}

// The minimal window's field and its small button.
bool showsMinimal(const QImage &frame)
{
    return showsForm(frame, 40, 300);
}

// The home's rows of latest finds on screen: the borders of at least two rows, grey lines of
// 800 to 1,100 pixels (wider than any other card of the home, narrower than the toolbar's
// shadow across the whole window).
bool showsHomeRows(const QImage &frame)
{
    int lines = 0;
    for (int y = 0; y < frame.height(); ++y) {
        const int run = longestRun(frame, y, hairline);
        lines += run >= 800 && run <= 1100 ? 1 : 0;
    }
    return lines >= 2;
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
            sample.frame = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            if (!shot.isEmpty())
                sample.frame.save(shot);
            break;
        }
    }
    QThread::msleep(idleMs);
    sample.rssMiB = rollupMiB("Rss:", process.processId());
    sample.pssMiB = rollupMiB("Pss:", process.processId());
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
    // "--check PICTURE...": what the frame checks find in saved pictures, to see them work.
    if (args.value(1) == QLatin1String("--check")) {
        for (const QString &path : args.mid(2)) {
            const QImage picture(path);
            std::printf("%s: sign-in form %s, minimal window %s, home rows %s\n", qPrintable(path),
                        showsSignIn(picture) ? "yes" : "no", showsMinimal(picture) ? "yes" : "no",
                        showsHomeRows(picture) ? "yes" : "no");
        }
        return 0;
    }
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: %s APP MINIMAL [RUNS [DEVSERVER]]\n", qPrintable(args.value(0)));
        return 2;
    }
    const int runs = args.value(3, QStringLiteral("5")).toInt();
    // Warm starts share one cache per program, filled by a first start.
    QTemporaryDir warmApp, warmMinimal;
    measure(args[1], 0, warmApp.path());
    measure(args[2], 0, warmMinimal.path());
    std::vector<double> appCold, minCold, appWarm, minWarm, appRss, minRss, appPss, minPss;
    int coldLacking = 0;
    int warmLacking = 0;
    int anchorLacking = 0;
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
        appPss.push_back(aw.pssMiB);
        minPss.push_back(mw.pssMiB);
        coldLacking += showsSignIn(ac.frame) ? 0 : 1;
        warmLacking += showsSignIn(aw.frame) ? 0 : 1;
        anchorLacking += showsMinimal(mc.frame) && showsMinimal(mw.frame) ? 0 : 1;
    }
    const double ac = median(appCold), mc = median(minCold), aw = median(appWarm), mw = median(minWarm);
    const double ar = median(appRss), mr = median(minRss), ap = median(appPss), mp = median(minPss);
    std::printf("Start-up benchmark: start to the first frame on screen with the sign-in page, median of %d runs, "
                "beside a minimal Qt Quick Controls window\n",
                runs);
    std::printf("%-22s %12s %12s %14s %14s\n", "", "cold ms", "warm ms", "idle PSS MiB", "idle RSS MiB");
    std::printf("%-22s %12.0f %12.0f %14.1f %14.1f\n", "plocktorn", ac, aw, ap, ar);
    std::printf("%-22s %12.0f %12.0f %14.1f %14.1f\n", "minimal Qt Quick", mc, mw, mp, mr);
    std::printf("(each start's frame checked for its field and button: of %d runs the app lacks them %d cold, %d warm;"
                " the minimal window in %d)\n",
                runs, coldLacking, warmLacking, anchorLacking);
    const char *lacksFields = "FRAME LACKS FIELDS";
    const char *anchorLacks = "ANCHOR FRAME LACKS FIELD";
    bool ok = ratioRow("start to sign-in, cold (vs minimal window)", ac, mc, "ms", 1.2,
                       coldLacking         ? lacksFields
                           : anchorLacking ? anchorLacks
                                           : nullptr);
    ok &= ratioRow("start to sign-in, warm (vs minimal window)", aw, mw, "ms", 1.2,
                   warmLacking         ? lacksFields
                       : anchorLacking ? anchorLacks
                                       : nullptr);
    ok &= ratioRow("idle memory, PSS (vs minimal window)", ap, mp, "MiB", 1.3);
    ratioRow("idle memory, RSS (vs minimal window)", ar, mr, "MiB", 1.3);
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
    int homeLacking = 0;
    for (int i = 0; i < runs; ++i) {
        const bool shoot = i == 0;
        const Sample home
            = measure(args[1], 0, warmApp.path(), &*profile, shoot ? shotPath(QStringLiteral("home-warm")) : QString());
        appHome.push_back(home.startupMs);
        const Sample minimal = measure(args[2], 0, warmMinimal.path());
        homeLacking += showsHomeRows(home.frame) && showsMinimal(minimal.frame) ? 0 : 1;
        minHome.push_back(minimal.startupMs);
    }
    const double ah = median(appHome), mh = median(minHome);
    std::printf("Signed in: start to the first frame on screen with the home and its rows, warm, median of %d runs: "
                "%.0f ms, minimal window %.0f ms\n",
                runs, ah, mh);
    std::printf("(each start's frame checked for two rows of latest finds, the minimal window's for its field and "
                "button: %d of %d lack them)\n",
                homeLacking, runs);
    ok &= ratioRow("start to home with rows, warm (vs minimal window)", ah, mh, "ms", 1.3,
                   homeLacking ? "FRAME LACKS ROWS" : nullptr);
    server.kill();
    server.waitForFinished(5000);
    return ok ? 0 : 1;
}
