/*
 * Gives each test program its own home folder and the helpers to show, search, photograph and
 * check windows. Constructing TestEnv redirects the app's folders and empties them, which has to
 * happen before the app reads or writes anything there. The window helpers turn accessibility on
 * before loading QML, because saveScreenshot() relies on it for its page checks. Warnings are
 * gathered in a process-wide list between collectWarnings() and takeWarnings().
 */
#include "TestEnv.h"

#include "AppMain.h"
#include "PageChecks.h"
#include "PlocktornApp.h"

#include "models/Errors.h"

#include <QDir>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>

#include <utility>

TestEnv::TestEnv()
{
    // Test mode puts the app's folders under the home folder, which test programs run
    // side by side would share (and clear under each other): each gets its own.
    qputenv("HOME", dir.path().toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);
    clearPreferences();
}

TestEnv::~TestEnv()
{
    clearPreferences();
}

// Deletes the whole data folder, so it must run only after HOME and test mode are set; before
// that, the path would be the user's real one.
void TestEnv::clearPreferences()
{
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
}

QString errorTextOf(const std::exception &e)
{
    return errorText(e);
}

namespace {
QStringList g_warnings;
QtMessageHandler g_previousHandler = nullptr;

// Keeps warnings and anything more severe. Every message, debug output included, still goes on to
// the earlier handler.
void collectWarning(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_warnings.append(message);
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}
} // namespace

void collectWarnings()
{
    g_warnings.clear();
    QtMessageHandler previous = qInstallMessageHandler(collectWarning);
    // On a second call the handler being replaced is collectWarning itself. Storing it as the
    // previous one would make it call itself without end.
    if (previous != collectWarning)
        g_previousHandler = previous;
}

QStringList takeWarnings()
{
    return std::exchange(g_warnings, QStringList());
}

std::unique_ptr<QQuickWindow> showQmlWindow(QQmlEngine &engine, const QByteArray &qml)
{
    enableAccessibility();
    QQmlComponent component(&engine);
    component.setData(qml, QUrl());
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
    // QVERIFY leaves its function with a plain return, which a function returning a pointer can't
    // do. The lambda takes that return, and the test's failed state then decides the result, so a
    // failure from earlier in the same test also gives null.
    [&] {
        QVERIFY2(window, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }();
    return QTest::currentTestFailed() ? nullptr : std::move(window);
}

// Searches depth first and returns the first exact match, the parent before its children. A hidden
// item rules out everything below it. Items without a text property read as empty, so an empty
// search text matches the first visible one of them.
QQuickItem *findVisibleText(QQuickItem *item, const QString &text)
{
    if (!item->isVisible())
        return nullptr;
    if (item->property("text").toString() == text)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findVisibleText(child, text))
            return found;
    }
    return nullptr;
}

QQuickItem *findInWindow(QQuickWindow *window, const QString &text)
{
    QQuickItem *root = window->contentItem();
    while (root->parentItem())
        root = root->parentItem();
    return findVisibleText(root, text);
}

namespace {
QQuickItem *findVisibleNamed(QQuickItem *item, const QString &name)
{
    if (!item->isVisible())
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findVisibleNamed(child, name))
            return found;
    }
    return nullptr;
}
} // namespace

// Object names need not be unique; the first visible match in item order is returned.
QQuickItem *findNamedInWindow(QQuickWindow *window, const QString &objectName)
{
    QQuickItem *root = window->contentItem();
    while (root->parentItem())
        root = root->parentItem();
    return findVisibleNamed(root, objectName);
}

bool saveScreenshot(QQuickWindow *window, const QString &name, int settleMs)
{
    // Checked before the folder is looked up, so the page checks run even when no pictures are
    // wanted.
    const QStringList faults = pageFaults(window);
    // Called directly instead of through QVERIFY2, whose plain return doesn't fit a function
    // returning bool.
    if (!QTest::qVerify(faults.isEmpty(), "pageFaults(window).isEmpty()",
                        qPrintable(name + QStringLiteral(": ") + faults.join(QStringLiteral("\n  "))), __FILE__,
                        __LINE__))
        return false;
    const QString dir = qEnvironmentVariable("PLOCKTORN_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return true;
    // Lets animations come to rest; runs without a screenshot folder skip this wait.
    QTest::qWait(settleMs);
    QDir().mkpath(dir);
    return window->grabWindow().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

QQuickWindow *showAppWindow(QQmlApplicationEngine &engine, PlocktornApp &app)
{
    enableAccessibility();
    configureEngine(engine);
    // Must come before load(), which creates the root object with these properties.
    engine.setInitialProperties({{QStringLiteral("app"), QVariant::fromValue(&app)}});
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Plocktornet/Main.qml")));
    // value(0) gives null when loading failed and there is no root object. The engine owns the
    // window, so the caller must keep the engine alive and not delete the window.
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window || !QTest::qWaitForWindowExposed(window))
        return nullptr;
    return window;
}

// Fetches a page from this machine and waits for it in a local event loop. Returns the HTTP
// status, or 0 when the host is not local or no answer came within ten seconds.
int browse(const QUrl &url, QByteArray *body)
{
    const QHostAddress host(url.host());
    // QHostAddress parses only numeric addresses and does not resolve names, so "localhost" needs
    // its own test.
    if (!host.isLoopback() && url.host() != QLatin1String("localhost"))
        return 0;
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(url));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (body)
        *body = reply->readAll();
    delete reply;
    return status;
}
