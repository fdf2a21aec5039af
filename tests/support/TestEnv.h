#pragma once

#include "MemorySecretStore.h"
#include "platform/SecretStore.h"
#include "services/SessionService.h"

#include <QCoroTask>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <exception>
#include <memory>
#include <optional>

// Isolates a test from the user's real stores: preferences go to a temporary
// folder and tokens to an in-memory secret store.
class TestEnv {
public:
    TestEnv();
    ~TestEnv();
    MemorySecretStore secrets;
    SessionService session() { return SessionService(secrets); }
    QTemporaryDir dir;
    void clearPreferences();
};

QString errorTextOf(const std::exception &e);

// Opens a page the way the user's browser would: a plain GET without the app's tokens.
// Gives the status (0 when nothing answered); loopback addresses only.
int browse(const QUrl &url, QByteArray *body = nullptr);

// Runs a task to completion on the event loop and returns its value (or rethrows).
template<typename T>
T runTask(QCoro::Task<T> task, int timeoutMs = 20000)
{
    QEventLoop loop;
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto wrapper = [&]() -> QCoro::Task<> {
        try {
            result = co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = wrapper();
    if (!done) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!done)
        throw std::runtime_error("task did not finish in time");
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void runTask(QCoro::Task<> task, int timeoutMs = 20000)
{
    runTask(
        [](QCoro::Task<> t) -> QCoro::Task<int> {
            co_await std::move(t);
            co_return 0;
        }(std::move(task)),
        timeoutMs);
}

// The text form of the failure of a task, or an empty text when it succeeded.
template<typename T>
QString failureOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const std::exception &e) {
        return errorTextOf(e);
    }
    return QString();
}

// Creates a window from QML text and waits until it is on screen; null (with a failed
// check) when the text does not load.
std::unique_ptr<class QQuickWindow> showQmlWindow(class QQmlEngine &engine, const QByteArray &qml);
// Collects every warning (and worse) printed from now on, still passing it on; QML
// tests fail on any of them.
// The first visible item (the item itself or below it) whose text is `text`: pages,
// the overlay with dialogs, repeated items.
class QQuickItem *findVisibleText(class QQuickItem *item, const QString &text);

// findVisibleText over the whole window, its overlay (dialogs, sheets) included.
class QQuickItem *findInWindow(class QQuickWindow *window, const QString &text);
// The first visible item of the window (overlay included) with this objectName.
class QQuickItem *findNamedInWindow(class QQuickWindow *window, const QString &objectName);
// The app's own window (Main.qml) for `app`, loaded in `engine` and exposed on screen;
// null when it did not load.
class QQuickWindow *showAppWindow(class QQmlApplicationEngine &engine, class PlocktornApp &app);
// Page tests call this at every state they show: it fails the test on any fault of
// pageFaults() (PageChecks.h) and, with PLOCKTORN_SCREENSHOT_DIR set, saves the window as
// NAME.png there once transitions have settled; false on a fault or when the picture could
// not be written.
bool saveScreenshot(class QQuickWindow *window, const QString &name, int settleMs = 400);

void collectWarnings();
// The warnings collected since the last call.
QStringList takeWarnings();

#define VERIFY_THROWS_TEXT(expr, expected)                                                                             \
    do {                                                                                                               \
        const QString _failure = failureOf(expr);                                                                      \
        QCOMPARE(_failure, QString(expected));                                                                         \
    } while (false)
