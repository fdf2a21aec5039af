#include "TestEnv.h"

#include "models/Errors.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>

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
