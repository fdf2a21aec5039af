#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// This process's memory as Linux reports it, for the benchmarks.

// A field of /proc/self/status ("VmRSS:", "VmHWM:") in MiB; -1 when unreadable.
inline double statusMiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

// Starts the peak (VmHWM) afresh from the current resident size.
inline bool resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// A field of /proc/PID/smaps_rollup ("Pss:", "Rss:") in MiB, of this process when pid is 0;
// -1 when unreadable. PSS counts a shared page by its share, so the process's own pages show
// beside the shared libraries every Qt program maps.
inline double rollupMiB(const char *field, qint64 pid = 0)
{
    QFile rollup(pid ? QStringLiteral("/proc/%1/smaps_rollup").arg(pid) : QStringLiteral("/proc/self/smaps_rollup"));
    if (!rollup.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : rollup.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}
