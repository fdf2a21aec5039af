/* One stand-in plug-in library (PLUGIN_REGISTER names its entry): records that it was
 * registered and with which registrar. */
#define PLOCKTORN_BUILDING_PLUGIN
#include "StandInLog.h"
#include "plocktorn_plugins.h"

#define STRINGIFY2(x) #x
#define STRINGIFY(x) STRINGIFY2(x)

void PLUGIN_REGISTER(PlkPluginRegistrarRef registrar)
{
    standInLog("plugin %s registrar=%s", STRINGIFY(PLUGIN_REGISTER), PlkPluginRegistrarGetName(registrar));
}
