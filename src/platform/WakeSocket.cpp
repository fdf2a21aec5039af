/*
 * Opens UDP sockets set up for wake-up packets, sends single datagrams through them and reports
 * failures as NetworkError with Swedish text. sendWakeDatagram() takes a fresh socket from
 * openWakeSocket(), which either returns a configured one or throws, and the unique_ptr releases
 * it on both paths. broadcastEnabled() reads back the option that openWakeSocket() clears. The two
 * aliases cover the different option types of Winsock and POSIX.
 */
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

// Qt's reasons are English: the user reads these, the log keeps Qt's.
QString socketReason(const QUdpSocket &socket)
{
    // Logged before the mapping, which loses detail: codes without a case of their own all become
    // "okänt fel".
    qCInfo(lcErrorDetail).noquote() << "UDP:" << socket.errorString();
    switch (socket.error()) {
    case QAbstractSocket::SocketAccessError:
        return QStringLiteral("åtkomst nekades");
    case QAbstractSocket::SocketResourceError:
        return QStringLiteral("datorn har inga lediga resurser");
    case QAbstractSocket::AddressInUseError:
        return QStringLiteral("adressen används redan");
    case QAbstractSocket::SocketAddressNotAvailableError:
        return QStringLiteral("adressen finns inte på den här datorn");
    case QAbstractSocket::DatagramTooLargeError:
        return QStringLiteral("paketet är för stort");
    case QAbstractSocket::NetworkError:
        return QStringLiteral("nätverket går inte att nå");
    case QAbstractSocket::UnsupportedSocketOperationError:
        return QStringLiteral("åtgärden stöds inte");
    default:
        return QStringLiteral("okänt fel");
    }
}

QString socketFailure(const QUdpSocket &socket)
{
    return QStringLiteral("UDP-socketen kunde inte öppnas: %1").arg(socketReason(socket));
}

} // namespace

std::unique_ptr<QUdpSocket> openWakeSocket()
{
    auto socket = std::make_unique<QUdpSocket>();
    // Port 0 lets the system choose. Binding comes first because it creates the native socket
    // whose descriptor setsockopt() needs below.
    if (!socket->bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint))
        throw NetworkError(socketFailure(*socket));
    socket->setSocketOption(QAbstractSocket::MulticastTtlOption, QVariant(1));
    const OptionValue off = 0;
    // The cast suits Winsock, which wants a char pointer; the POSIX call takes a void pointer and
    // accepts it as well.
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
    // A failed query also gives false, so false means either off or unknown.
    if (::getsockopt(socket.socketDescriptor(), SOL_SOCKET, SO_BROADCAST, reinterpret_cast<char *>(&value), &length)
        != 0)
        return false;
    return value != 0;
}

void sendWakeDatagram(const QByteArray &datagram, const QHostAddress &destination, quint16 port)
{
    const std::unique_ptr<QUdpSocket> socket = openWakeSocket();
    const qint64 sent = socket->writeDatagram(datagram, destination, port);
    // An error gives -1, and a partial count is a failure too: a 102-byte packet must report 102.
    if (sent != datagram.size()) {
        const QString reason = socketReason(*socket);
        // Both arguments go in with one arg() call, so a percent sign in an IPv6 address with a
        // scope is not taken for a placeholder.
        throw NetworkError(
            QStringLiteral("Paketet kunde inte skickas till %1: %2").arg(destination.toString(), reason));
    }
    socket->close();
}
