#pragma once

#include "Export.h"

#include <QByteArray>
#include <QHostAddress>
#include <QUdpSocket>

#include <memory>

// The UDP socket a wake-up packet leaves from: bound to the IPv4 wildcard address on a
// port the system picks, address reuse allowed, multicast time-to-live 1 and broadcast
// off (Qt switches broadcast on for every UDP socket; it is switched off again here).
// Throws NetworkError when the socket cannot be set up.
PLOCKTORN_EXPORT std::unique_ptr<QUdpSocket> openWakeSocket();

// Whether the socket may send to broadcast addresses.
PLOCKTORN_EXPORT bool broadcastEnabled(const QUdpSocket &socket);

// Sends the datagram once from a fresh wake socket and closes it again, also when the
// send fails. Throws NetworkError.
PLOCKTORN_EXPORT void sendWakeDatagram(const QByteArray &datagram, const QHostAddress &destination, quint16 port);
