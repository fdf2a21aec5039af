// Geolocation: a desktop computer has no position of its own here; places come from
// the photos' metadata. The channel says so, so a caller never waits for one.
#include "PluginChannel.h"

void PlkGeolocationPluginRegister(PlkPluginRegistrarRef registrar)
{
    registerPluginChannel(registrar, "plocktorn/geolocation", [](const QStringList &request, PluginReply reply) {
        if (request.value(0) == QLatin1String("isAvailable"))
            return reply(QStringLiteral("false"));
        reply(QStringLiteral("error: unknown method"));
    });
}
