/*
 * Names the kinds of network connection in use by filtering and mapping the system's interfaces.
 * activeConnectionTypes passes the current list to typesOf, which takes the list as an argument
 * and so works on any given one.
 */
#include "platform/NetworkInfo.h"

#include "models/Errors.h"

QString QtNetworkInfo::typeName(QNetworkInterface::InterfaceType type)
{
    switch (type) {
    case QNetworkInterface::Ethernet:
        return QStringLiteral("ethernet");
    case QNetworkInterface::Wifi:
        return QStringLiteral("wifi");
    case QNetworkInterface::Ieee80216:
    case QNetworkInterface::Phonet:
        return QStringLiteral("mobile");
    case QNetworkInterface::Ppp:
    case QNetworkInterface::Virtual: // tun/tap and WireGuard links
        return QStringLiteral("vpn");
    default:
        return QStringLiteral("other");
    }
}

QStringList QtNetworkInfo::typesOf(const QList<QNetworkInterface> &interfaces)
{
    QStringList types;
    for (const QNetworkInterface &interface : interfaces) {
        const auto flags = interface.flags();
        // An interface can be up without running, for instance with no cable in, so both flags are
        // required. Loopback is recognised by flag or by type.
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning)
            || flags.testFlag(QNetworkInterface::IsLoopBack) || interface.type() == QNetworkInterface::Loopback)
            continue;
        const QString name = typeName(interface.type());
        // Two Ethernet cards and one Wi-Fi card give "ethernet" and "wifi", not three entries.
        if (!types.contains(name))
            types.append(name);
    }
    if (types.isEmpty())
        types.append(QStringLiteral("none"));
    return types;
}

QCoro::Task<QStringList> QtNetworkInfo::activeConnectionTypes()
{
    co_return typesOf(QNetworkInterface::allInterfaces());
}
