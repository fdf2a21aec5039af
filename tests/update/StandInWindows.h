#pragma once

#include "FakeProcesses.h"
#include "platform/Processes.h"
#include "services/WindowsUpdateService.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// A made-up Windows user for the update: temporary, local-app-data and desktop folders,
// an installed program, and stand-in tar.exe and powershell.exe first on the search path.
struct StandInWindows {
    QTemporaryDir root;
    FakeProcesses processes;

    StandInWindows()
    {
        for (const char *folder : {"tmp", "local", "home/Desktop"})
            QDir().mkpath(path(QLatin1String(folder)));
        processes.temp = path(QStringLiteral("tmp"));
        processes.variables = {{QStringLiteral("LOCALAPPDATA"), path(QStringLiteral("local"))},
                               {QStringLiteral("USERPROFILE"), path(QStringLiteral("home"))}};
        useInstallFolder(QStringLiteral("Program/Plocktorn"));
        // The check keeps the search path from growing with every test that builds this struct.
        if (!qEnvironmentVariable("PATH").startsWith(QStringLiteral(PLOCKTORN_STANDINS)))
            qputenv("PATH", QByteArray(PLOCKTORN_STANDINS) + ':' + qgetenv("PATH"));
        qputenv("STANDIN_LOG", path(QStringLiteral("powershell.log")).toLocal8Bit());
        qunsetenv("STANDIN_LAUNCHER");
        qunsetenv("STANDIN_UPDATER");
        qunsetenv("STANDIN_TAR");
        WindowsUpdateService::Timing timing;
        timing.markerMs = 10'000;
        timing.launcherMs = 5'000;
        WindowsUpdateService::setTiming(timing);
    }
    ~StandInWindows() { WindowsUpdateService::setTiming({}); }

    QString path(const QString &relative) const { return root.filePath(relative); }

    void useInstallFolder(const QString &relative)
    {
        QDir().mkpath(path(relative));
        processes.program = path(relative + QStringLiteral("/plocktorn.exe"));
        // The known content lets a test prove that a refused update left the installed program
        // alone.
        QFile old(processes.program);
        if (old.open(QIODevice::WriteOnly))
            old.write("old build");
    }
};
