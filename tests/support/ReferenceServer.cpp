/*
 * Runs the server as a child process and learns its address from its standard output. start() ends
 * an earlier process, launches a new one and reads lines until one announces the address; an empty
 * result means failure, with the reason in errorText().
 */
#include "ReferenceServer.h"

#include <QDeadlineTimer>

QString ReferenceServer::start(const QStringList &extraArgs, const QProcessEnvironment &environment)
{
    stop();
    m_process = std::make_unique<QProcess>();
    // Keeps the log on stderr apart from the output that is searched for the announcement.
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->setProcessEnvironment(environment);
    // Port 0 lets the system choose a free port, so tests can run side by side.
    QStringList args{QStringLiteral("--port"), QStringLiteral("0")};
    if (!extraArgs.contains(QStringLiteral("--time-scale")))
        args << QStringLiteral("--time-scale") << QString::number(kTestTimeScale);
    m_process->start(QStringLiteral(PLOCKTORN_DEVSERVER), args + extraArgs);
    if (!m_process->waitForStarted(10000)) {
        m_startFailure = m_process->errorString().toUtf8();
        return {};
    }
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        // Lines already buffered are read first, as waiting would only notice new data. The wait
        // is at least 1 ms, because a negative timeout would wait forever; it also fails when the
        // process exits, which ends the loop early.
        if (!m_process->canReadLine() && !m_process->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        while (m_process->canReadLine()) {
            const QByteArray line = m_process->readLine().trimmed();
            if (line.startsWith("LISTENING http://127.0.0.1:")) {
                // Cuts the ten characters of "LISTENING " and keeps the address.
                m_base = QString::fromLatin1(line.mid(10));
                return m_base;
            }
        }
    }
    m_startFailure = "the reference server never said LISTENING";
    return {};
}

void ReferenceServer::stop()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
    m_base.clear();
}

// Reading drains stderr, so a second call returns only what was written since.
QByteArray ReferenceServer::errorText() const
{
    if (!m_process)
        return {};
    return m_startFailure + '\n' + m_process->readAllStandardError();
}
