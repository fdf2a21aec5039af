#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QString>

// Starts the reference server on a free loopback port with the database file db; returns
// its base address ("http://127.0.0.1:{port}"), or nothing when it did not come up.
inline QString startServer(QProcess &server, const QString &program, const QString &db)
{
    server.start(program, {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"), db});
    if (!server.waitForStarted(10000))
        return QString();
    QElapsedTimer clock;
    clock.start();
    QByteArray out;
    while (clock.elapsed() < 60000 && server.waitForReadyRead(60000)) {
        out += server.readAllStandardOutput();
        const qsizetype at = out.indexOf("LISTENING ");
        const qsizetype end = out.indexOf('\n', at);
        if (at >= 0 && end > at)
            return QString::fromLatin1(out.mid(at + 10, end - at - 10).trimmed());
    }
    return QString();
}
