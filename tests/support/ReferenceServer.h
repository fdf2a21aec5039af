#pragma once

// Starts the reference server as a child process on a free loopback port, the one
// start-up routine of every test that talks to it. Its simulated jobs and shutdown
// waits run at kTestTimeScale unless a test passes its own --time-scale.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

class ReferenceServer {
public:
    static constexpr double kTestTimeScale = 0.25;

    ReferenceServer() = default;
    ReferenceServer(const ReferenceServer &) = delete;
    ReferenceServer &operator=(const ReferenceServer &) = delete;
    ~ReferenceServer() { stop(); }

    // The base address ("http://127.0.0.1:PORT"), empty when it did not start listening.
    QString start(const QStringList &extraArgs = {},
                  const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
    void stop();

    QString base() const { return m_base; }
    bool running() const { return m_process && m_process->state() == QProcess::Running; }
    // What the server wrote to stderr, and why it did not start.
    QByteArray errorText() const;

private:
    std::unique_ptr<QProcess> m_process;
    QString m_base;
    QByteArray m_startFailure;
};
