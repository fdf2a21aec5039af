#pragma once

#include "Export.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// How one outside program ran.
struct PLOCKTORN_EXPORT ProcessResult {
    bool started = false;
    bool finished = false; // ended within the wait
    bool stopped = false; // stopped because the watch said so
    int exitCode = -1;
    QByteArray standardError;
};

// What the app needs of the operating system around it: outside programs, the
// environment, the running program itself and ending it. The self-update runs
// entirely through this, so tests can stand in for Windows.
class PLOCKTORN_EXPORT Processes {
public:
    virtual ~Processes() = default;
    // Runs a program found through the search path and waits at most timeoutMs for it;
    // one still running after the wait is stopped. While it runs, a given watch is asked
    // every watchMs whether it may go on; once it says no, the program is stopped.
    virtual QCoro::Task<ProcessResult> run(QString program, QStringList arguments, QString workingFolder, int timeoutMs,
                                           std::function<bool()> watch = {})
        = 0;
    static constexpr int watchMs = 50;
    // Starts a program that lives on by itself; false when it could not be started.
    virtual bool startDetached(const QString &program, const QStringList &arguments, const QString &workingFolder) = 0;
    // No value when the variable is not set.
    virtual std::optional<QString> environment(const QString &name) const = 0;
    virtual QString tempFolder() const = 0;
    virtual QString programFile() const = 0;
    virtual qint64 processId() const = 0;
    virtual void exitProcess(int code) = 0;
};

// The processes behind every service made without explicit ones. Tests install a double.
PLOCKTORN_EXPORT Processes *defaultProcesses();
PLOCKTORN_EXPORT void setDefaultProcesses(Processes *processes); // nullptr restores the system one

class PLOCKTORN_EXPORT QtProcesses : public Processes {
public:
    QCoro::Task<ProcessResult> run(QString program, QStringList arguments, QString workingFolder, int timeoutMs,
                                   std::function<bool()> watch = {}) override;
    bool startDetached(const QString &program, const QStringList &arguments, const QString &workingFolder) override;
    std::optional<QString> environment(const QString &name) const override;
    QString tempFolder() const override;
    QString programFile() const override;
    qint64 processId() const override;
    // Leaves the event loop with the code (Qt's, and on Windows the host's message
    // loop); the process ends when the loop returns.
    void exitProcess(int code) override;
};
