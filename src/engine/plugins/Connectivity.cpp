// Network connectivity: the types of the connections that are up.
#include "PluginChannel.h"

#include <QNetworkInterface>

// Each "check" request walks the machine's interfaces afresh, so the answer describes that moment
// and nothing is cached between calls.
void PlkConnectivityPluginRegister(PlkPluginRegistrarRef registrar)
{
    registerPluginChannel(registrar, "plocktorn/connectivity", [](const QStringList &request, PluginReply reply) {
        if (request.value(0) != QLatin1String("check"))
            return reply(QStringLiteral("error: unknown method"));
        QStringList types;
        for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
            const auto flags = interface.flags();
            // An interface must be both switched on and running to count. Loopback is left out
            // because it is normally up even without a network, and would turn "none" into
            // "other".
            if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning)
                || flags.testFlag(QNetworkInterface::IsLoopBack))
                continue;
            QString type;
            switch (interface.type()) {
            case QNetworkInterface::Ethernet:
                type = QStringLiteral("ethernet");
                break;
            case QNetworkInterface::Wifi:
                type = QStringLiteral("wifi");
                break;
            default:
                type = QStringLiteral("other");
            }
            // Each type is named once, in the order first met: two Ethernet cards and a Wi-Fi card
            // give "ethernet,wifi".
            if (!types.contains(type))
                types.append(type);
        }
        reply(types.isEmpty() ? QStringLiteral("none") : types.join(u','));
    });
}
