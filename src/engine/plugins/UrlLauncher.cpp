// Opening web addresses in the system's browser.
#include "PluginChannel.h"

#include <QDesktopServices>
#include <QUrl>

void PlkUrlLauncherPluginRegister(PlkPluginRegistrarRef registrar)
{
    registerPluginChannel(registrar, "plocktorn/url_launcher", [](const QStringList &request, PluginReply reply) {
        if (request.value(0) != QLatin1String("launch"))
            return reply(QStringLiteral("error: unknown method"));
        const QUrl url(request.value(1));
        if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
            return reply(QStringLiteral("error: not a web address"));
        reply(QDesktopServices::openUrl(url) ? QStringLiteral("ok") : QStringLiteral("error: no browser"));
    });
}
