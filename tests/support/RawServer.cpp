/*
 * Plays a fixed script of bytes to each client that connects, with no HTTP logic beyond spotting
 * the blank line that ends a request head. A new connection goes to serve(), which collects what
 * arrives and starts play() once the head is in. play() then writes the steps one after another,
 * waiting where a step has a delay, and finishes with the scripted end. The script, the connection
 * count and the received bytes are shared by all connections.
 */
#include "RawServer.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#ifdef Q_OS_WIN
#include <winsock2.h>
using NativeSocket = SOCKET;
#else
#include <sys/socket.h>
using NativeSocket = int;
#endif

RawServer::RawServer(Script script, QObject *parent)
    : QObject(parent), m_script(std::move(script)), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is drained.
        while (QTcpSocket *socket = m_server->nextPendingConnection())
            serve(socket);
    });
    m_server->listen(QHostAddress::LocalHost);
}

RawServer::~RawServer() = default;

QString RawServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server->serverPort());
}

QByteArray RawServer::head(const QByteArray &status, const QList<QByteArray> &headerLines)
{
    QByteArray out = "HTTP/1.1 " + status + "\r\n";
    for (const QByteArray &line : headerLines)
        out += line + "\r\n";
    return out + "\r\n";
}

void RawServer::serve(QTcpSocket *socket)
{
    ++m_connections;
    socket->setParent(this);
    // Lives as long as the handler of this one connection and makes sure that the script starts
    // only once on it.
    auto headSeen = std::make_shared<bool>(false);
    const QPointer<QTcpSocket> guarded(socket);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, headSeen, guarded] {
        if (*headSeen && !m_script.readBody)
            return;
        const QByteArray bytes = socket->readAll();
        m_received += bytes;
        if (*headSeen || !m_received.contains("\r\n\r\n"))
            return;
        *headSeen = true;
        if (!m_script.readBody)
            socket->setReadBufferSize(4096); // what stays unread backs up to the client
        play(guarded, 0);
    });
}

// Runs one step and calls itself for the next. With the steps {0, "A"} and {200, "B"}, A is
// written at once, B 200 ms later, and step 2 is past the end and applies the ending. The guarded
// pointer stops the chain if the socket is destroyed during a wait.
void RawServer::play(QPointer<QTcpSocket> socket, qsizetype step)
{
    if (!socket)
        return;
    if (step < m_script.steps.size()) {
        const Step &s = m_script.steps.at(step);
        auto write = [this, socket, step] {
            if (!socket)
                return;
            socket->write(m_script.steps.at(step).bytes);
            // Pushes the bytes out now, so that a following delay falls between the two writes on
            // the wire.
            socket->flush();
            play(socket, step + 1);
        };
        if (s.delayMs > 0)
            QTimer::singleShot(s.delayMs, this, write);
        else
            write();
        return;
    }
    switch (m_script.end) {
    case End::Close:
        socket->disconnectFromHost();
        break;
    case End::Reset: {
        // A zero linger time turns the close into a reset.
        socket->flush();
        const linger noLinger{1, 0};
        ::setsockopt(NativeSocket(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER,
                     reinterpret_cast<const char *>(&noLinger), sizeof noLinger);
        // The linger option must be set before this, since abort() closes the descriptor at once.
        socket->abort();
        break;
    }
    case End::Hold:
        break;
    }
}
