// File open and save dialogs. The app picks its files through its own QML dialogs; this
// channel answers what the platform offers, so a caller can tell.
#include "PluginChannel.h"

#include <QDir>
#include <QFileInfo>

void PlkFileSelectorPluginRegister(PlkPluginRegistrarRef registrar)
{
    registerPluginChannel(registrar, "plocktorn/file_selector", [](const QStringList &request, PluginReply reply) {
        // The folder a dialog opens in: the given one when it exists, else the home folder.
        if (request.value(0) == QLatin1String("initialDirectory")) {
            const QFileInfo given(request.value(1));
            return reply(given.isDir() ? given.absoluteFilePath() : QDir::homePath());
        }
        reply(QStringLiteral("error: unknown method"));
    });
}
