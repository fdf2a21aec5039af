#pragma once

#include "platform/Processes.h"

#include <QHash>
#include <QStringList>

#include <optional>

// Real programs, but a made-up environment, program file and temporary folder, and an
// exit that is only recorded.
class FakeProcesses : public QtProcesses {
public:
    QCoro::Task<ProcessResult> run(QString program, QStringList arguments, QString workingFolder, int timeoutMs,
                                   std::function<bool()> watch = {}) override;
    bool startDetached(const QString &program, const QStringList &arguments, const QString &workingFolder) override;
    std::optional<QString> environment(const QString &name) const override;
    QString tempFolder() const override { return temp; }
    QString programFile() const override { return program; }
    void exitProcess(int code) override { exitCode = code; }

    QHash<QString, QString> variables; // the whole environment the app sees
    QString temp;
    QString program;
    std::optional<int> exitCode;
    // Every program started, as "program arg1 arg2 …", with "&" in front of detached ones.
    QStringList started;
};
