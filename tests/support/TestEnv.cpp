#include "TestEnv.h"

#include "models/Errors.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QStandardPaths>

TestEnv::TestEnv()
{
    QStandardPaths::setTestModeEnabled(true);
    clearPreferences();
}

TestEnv::~TestEnv()
{
    clearPreferences();
}

void TestEnv::clearPreferences()
{
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
}

QString errorTextOf(const std::exception &e)
{
    return errorText(e);
}

QString waitForListening(QProcess &process, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QByteArray seen;
    while (!deadline.hasExpired()) {
        if (!process.canReadLine() && !process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        while (process.canReadLine()) {
            const QByteArray line = process.readLine().trimmed();
            if (line.startsWith("LISTENING "))
                return QString::fromUtf8(line.mid(10));
        }
    }
    return QString();
}

std::unique_ptr<QQuickWindow> showQmlWindow(QQmlEngine &engine, const QByteArray &qml)
{
    QQmlComponent component(&engine);
    component.setData(qml, QUrl());
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
    [&] {
        QVERIFY2(window, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }();
    return QTest::currentTestFailed() ? nullptr : std::move(window);
}
