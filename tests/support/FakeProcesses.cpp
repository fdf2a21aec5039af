/*
 * Starts real programs through QtProcesses while noting each command line in started, and answers
 * environment lookups from variables alone.
 */
#include "FakeProcesses.h"

QCoro::Task<ProcessResult> FakeProcesses::run(QString program, QStringList arguments, QString workingFolder,
                                              int timeoutMs, std::function<bool()> watch)
{
    // Noted before the start, so a program that fails to start is listed too.
    started.append((QStringList{program} + arguments).join(QLatin1Char(' ')));
    co_return co_await QtProcesses::run(program, arguments, workingFolder, timeoutMs, std::move(watch));
}

bool FakeProcesses::startDetached(const QString &program, const QStringList &arguments, const QString &workingFolder)
{
    started.append(QLatin1Char('&') + (QStringList{program} + arguments).join(QLatin1Char(' ')));
    return QtProcesses::startDetached(program, arguments, workingFolder);
}

std::optional<QString> FakeProcesses::environment(const QString &name) const
{
    // A variable set to an empty string still counts as set; only a missing name gives nullopt.
    if (!variables.contains(name))
        return std::nullopt;
    return variables.value(name);
}
