#pragma once

// A plug-in's channel: requests and answers are UTF-8 lines, the first the method.
#define PLOCKTORN_BUILDING_PLUGIN
#include "plocktorn_plugins.h"

#include <QString>
#include <QStringList>

#include <functional>

using PluginReply = std::function<void(const QString &answer)>;
using PluginMethod = std::function<void(const QStringList &arguments, PluginReply reply)>;

// Sets `handle` as the handler of the channel on the registrar's messenger. Unknown
// methods are answered "error: unknown method".
void registerPluginChannel(PlkPluginRegistrarRef registrar, const char *channel, PluginMethod handle);
