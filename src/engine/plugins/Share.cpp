// Sharing files: shows the folder that holds them in the desktop's file manager, from
// where they are handed on.
#include "PluginChannel.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

void PlkSharePluginRegister(PlkPluginRegistrarRef registrar)
{
    registerPluginChannel(registrar, "plocktorn/share", [](const QStringList &request, PluginReply reply) {
        if (request.value(0) != QLatin1String("shareFiles") || request.size() < 2)
            return reply(QStringLiteral("error: unknown method"));
        const QFileInfo first(request.value(1));
        if (!first.exists())
            return reply(QStringLiteral("error: no such file"));
        const bool shown = QDesktopServices::openUrl(QUrl::fromLocalFile(first.absolutePath()));
        reply(shown ? QStringLiteral("ok") : QStringLiteral("error: no file manager"));
    });
}
