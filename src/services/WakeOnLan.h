#pragma once

#include "Export.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <optional>

class HostLookup;

// Waking the server computer with a magic packet. The settings live in this device's
// preference store only; they are never sent to the server.
namespace wakeonlan {

inline const QString hostKey = QStringLiteral("wol_host");
inline const QString portKey = QStringLiteral("wol_port");
inline const QString macKey = QStringLiteral("wol_mac");
constexpr quint16 defaultPort = 9;
// How long the name of the server computer may take to resolve.
constexpr int lookupTimeoutMs = 5'000;

// "AA:BB:CC:DD:EE:FF" from any text holding exactly 12 hexadecimal digits among other
// characters; nothing otherwise.
PLOCKTORN_EXPORT std::optional<QString> normalizeMac(const QString &text);
// A whole decimal number from 1 to 65535 after trimming.
PLOCKTORN_EXPORT std::optional<quint16> parsePort(const QString &text);
// 6 × 0xFF, then the 6 bytes of the MAC address 16 times: 102 bytes.
PLOCKTORN_EXPORT QByteArray magicPacket(const QString &normalizedMac);
// The first IPv4 address, else the first address of any kind.
PLOCKTORN_EXPORT std::optional<QHostAddress> chooseDestination(const QList<QHostAddress> &addresses);

struct Settings {
    QString host;
    quint16 port = defaultPort;
    QString mac; // normalised
};

// The settings typed in the three fields, when they are good enough to send.
PLOCKTORN_EXPORT std::optional<Settings> validSettings(const QString &host, const QString &port, const QString &mac);
// The stored settings, when they are complete and valid.
PLOCKTORN_EXPORT std::optional<Settings> storedSettings();
// Throws StoreError.
PLOCKTORN_EXPORT void storeSettings(const QString &host, quint16 port, const QString &mac);

// Looks the host up and sends the packet once. Throws on any failure of the look-up,
// the socket or the send.
PLOCKTORN_EXPORT QCoro::Task<> sendMagicPacket(HostLookup *lookup, Settings settings, int lookupTimeoutMs);

} // namespace wakeonlan
