/*
 * Runs outside programs through QProcess and answers questions about the environment and the
 * running program. Callers get the shared object from defaultProcesses(), which a double can
 * replace for later calls. A run goes through start, wait and collecting the result; the wait is
 * one piece without a watch and short slices with one.
 */
#include "platform/Processes.h"

#include <QCoreApplication>
#include <QCoroProcess>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>

#include <memory>

#if defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace {
Processes *g_override = nullptr;
}

Processes *defaultProcesses()
{
    static QtProcesses system;
    return g_override ? g_override : &system;
}

void setDefaultProcesses(Processes *processes)
{
    // The pointer is kept, not owned: the double has to outlive its use here.
    g_override = processes;
}

QCoro::Task<ProcessResult> QtProcesses::run(QString program, QStringList arguments, QString workingFolder,
                                            int timeoutMs, std::function<bool()> watch)
{
    auto process = std::make_unique<QProcess>();
    process->setWorkingDirectory(workingFolder);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    // A program that reads its input meets end of file at once instead of waiting for someone to
    // type.
    process->setStandardInputFile(QProcess::nullDevice());
    ProcessResult result;
    const bool started = co_await qCoro(*process).start(program, arguments);
    result.started = started;
    if (!started)
        co_return result;
    bool finished = false;
    if (!watch) {
        finished = co_await qCoro(*process).waitForFinished(timeoutMs);
    } else {
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            const qint64 left = timeoutMs < 0 ? watchMs : timeoutMs - waited.elapsed();
            // With timeoutMs 120 the slices are about 50, 50 and 20 ms. A negative timeoutMs gives
            // 50 each time, so then just the program's end or the watch ends the loop.
            const int slice = int(qBound(qint64(0), left, qint64(watchMs)));
            finished = co_await qCoro(*process).waitForFinished(slice);
            if (finished)
                break;
            const bool goOn = watch();
            if (!goOn) {
                result.stopped = true;
                break;
            }
            if (timeoutMs >= 0 && waited.elapsed() >= timeoutMs)
                break;
        }
    }
    // A crash within the wait counts as not finished and keeps exit code -1, with stopped still
    // false.
    result.finished = finished && process->exitStatus() == QProcess::NormalExit;
    result.standardError = process->readAllStandardError();
    if (!finished) {
        process->kill();
        // This wait blocks, for 2 seconds at most, so the killed program is normally gone before
        // its QProcess is destroyed.
        process->waitForFinished(2000);
        co_return result;
    }
    result.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    co_return result;
}

bool QtProcesses::startDetached(const QString &program, const QStringList &arguments, const QString &workingFolder)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingFolder);
    process.setStandardInputFile(QProcess::nullDevice());
    return process.startDetached();
}

std::optional<QString> QtProcesses::environment(const QString &name) const
{
    // A variable set to an empty text gives an empty string, not the missing value.
    if (!qEnvironmentVariableIsSet(name.toLocal8Bit().constData()))
        return std::nullopt;
    return qEnvironmentVariable(name.toLocal8Bit().constData());
}

QString QtProcesses::tempFolder() const
{
    return QDir::tempPath();
}

QString QtProcesses::programFile() const
{
    return QCoreApplication::applicationFilePath();
}

qint64 QtProcesses::processId() const
{
    return QCoreApplication::applicationPid();
}

void QtProcesses::exitProcess(int code)
{
    QCoreApplication::exit(code);
#if defined(Q_OS_WIN)
    // Under plocktorn.exe the message loop is the host's, not Qt's: it has to end too.
    PostQuitMessage(code);
#endif
}
