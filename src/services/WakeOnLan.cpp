/*
 * Checks and stores the wake-up settings and sends the packet that wakes the server's machine.
 * User input and stored values pass through the same validSettings(), which yields a complete
 * Settings or nothing. sendMagicPacket() then looks up the host, picks one address and sends a
 * single datagram to it.
 */
#include "services/WakeOnLan.h"

#include "models/Errors.h"
#include "platform/HostLookup.h"
#include "platform/Preferences.h"
#include "platform/WakeSocket.h"

namespace wakeonlan {

std::optional<QString> normalizeMac(const QString &text)
{
    QString digits;
    // Separators are dropped whatever they are, so "aa-bb-cc-dd-ee-ff" and "aabb.ccdd.eeff" both
    // give "AA:BB:CC:DD:EE:FF". Stray hex letters count as digits: a leading "MAC " adds A and C,
    // making 14, which is refused.
    for (const QChar c : text) {
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (hex)
            digits.append(c.toUpper());
    }
    if (digits.size() != 12)
        return std::nullopt;
    QStringList pairs;
    for (int i = 0; i < 12; i += 2)
        pairs.append(digits.mid(i, 2));
    return pairs.join(u':');
}

std::optional<quint16> parsePort(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Refuses signs, which toInt would accept, as in "+9". An empty text passes this loop and
    // fails in toInt below.
    for (const QChar c : trimmed) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const int port = trimmed.toInt(&ok);
    if (!ok || port < 1 || port > 65535)
        return std::nullopt;
    return quint16(port);
}

QByteArray magicPacket(const QString &normalizedMac)
{
    // Needs the form normalizeMac() returns; the six bytes are asserted in debug builds only.
    const QByteArray mac = QByteArray::fromHex(normalizedMac.toLatin1().replace(':', QByteArray()));
    Q_ASSERT(mac.size() == 6);
    // Six 0xFF bytes and 16 copies of the address make 6 + 16 × 6 = 102 bytes.
    QByteArray packet(6, char(0xFF));
    for (int i = 0; i < 16; ++i)
        packet.append(mac);
    return packet;
}

std::optional<QHostAddress> chooseDestination(const QList<QHostAddress> &addresses)
{
    // The first IPv4 address wins even when IPv6 ones come before it; without any, the first
    // address of the list is used.
    for (const QHostAddress &address : addresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            return address;
    }
    if (addresses.isEmpty())
        return std::nullopt;
    return addresses.first();
}

std::optional<Settings> validSettings(const QString &host, const QString &port, const QString &mac)
{
    const std::optional<QString> normalized = normalizeMac(mac);
    const std::optional<quint16> number = parsePort(port);
    const QString trimmedHost = host.trimmed();
    if (!normalized || !number || trimmedHost.isEmpty())
        return std::nullopt;
    return Settings{trimmedHost, *number, *normalized};
}

std::optional<Settings> storedSettings()
{
    const auto prefs = openPreferences();
    // A missing key reads as an empty text, which fails the check, so incomplete settings count as
    // none.
    return validSettings(prefs->value(hostKey).toString(), prefs->value(portKey).toString(),
                         prefs->value(macKey).toString());
}

void storeSettings(const QString &host, quint16 port, const QString &mac)
{
    const auto prefs = openPreferences();
    prefs->setValue(hostKey, host);
    prefs->setValue(portKey, int(port));
    prefs->setValue(macKey, mac);
    commitPreferences(*prefs);
}

QCoro::Task<> sendMagicPacket(HostLookup *lookup, Settings settings, int lookupTimeoutMs)
{
    const QList<QHostAddress> addresses = co_await lookup->lookup(settings.host, lookupTimeoutMs);
    const std::optional<QHostAddress> destination = chooseDestination(addresses);
    // An empty lookup result becomes an error here, so the caller does not take the packet as
    // sent.
    if (!destination)
        throw NetworkError(QStringLiteral("Inga adresser hittades för %1").arg(settings.host));
    sendWakeDatagram(magicPacket(settings.mac), *destination, settings.port);
}

} // namespace wakeonlan
