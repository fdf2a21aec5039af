#include "platform/WakeSocket.h"

#include "models/Errors.h"

#include <QVariant>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace {

#ifdef Q_OS_WIN
using OptionValue = BOOL;
using OptionLength = int;
#else
using OptionValue = int;
using OptionLength = socklen_t;
#endif

QString socketFailure(const QUdpSocket &socket)
{
    return QStringLiteral("UDP-socketen kunde inte öppnas: %1").arg(socket.errorString());
}

} // namespace

std::unique_ptr<QUdpSocket> openWakeSocket()
{
    auto socket = std::make_unique<QUdpSocket>();
    if (!socket->bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint))
        throw NetworkError(socketFailure(*socket));
    socket->setSocketOption(QAbstractSocket::MulticastTtlOption, QVariant(1));
    const OptionValue off = 0;
    if (::setsockopt(socket->socketDescriptor(), SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char *>(&off),
                     OptionLength(sizeof off))
        != 0)
        throw NetworkError(QStringLiteral("UDP-socketen kunde inte ställas in"));
    return socket;
}

bool broadcastEnabled(const QUdpSocket &socket)
{
    OptionValue value = 0;
    OptionLength length = sizeof value;
    if (::getsockopt(socket.socketDescriptor(), SOL_SOCKET, SO_BROADCAST, reinterpret_cast<char *>(&value), &length)
        != 0)
        return false;
    return value != 0;
}

void sendWakeDatagram(const QByteArray &datagram, const QHostAddress &destination, quint16 port)
{
    const std::unique_ptr<QUdpSocket> socket = openWakeSocket();
    const qint64 sent = socket->writeDatagram(datagram, destination, port);
    const QString reason = socket->errorString();
    socket->close();
    if (sent != datagram.size())
        throw NetworkError(
            QStringLiteral("Paketet kunde inte skickas till %1: %2").arg(destination.toString(), reason));
}
