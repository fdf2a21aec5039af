/* The six native plug-ins the host registers, in this order, each with the registrar
 * the engine gives for the plug-in's own name. Each lives in a library of its own. */
#ifndef PLOCKTORN_PLUGINS_H
#define PLOCKTORN_PLUGINS_H

#include "plocktorn_engine.h"

#if defined(_WIN32)
#if defined(PLOCKTORN_BUILDING_PLUGIN)
#define PLK_PLUGIN_API __declspec(dllexport)
#else
#define PLK_PLUGIN_API __declspec(dllimport)
#endif
#else
#define PLK_PLUGIN_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

PLK_PLUGIN_API void PlkConnectivityPluginRegister(PlkPluginRegistrarRef registrar);
PLK_PLUGIN_API void PlkFileSelectorPluginRegister(PlkPluginRegistrarRef registrar);
PLK_PLUGIN_API void PlkSecureStoragePluginRegister(PlkPluginRegistrarRef registrar);
PLK_PLUGIN_API void PlkGeolocationPluginRegister(PlkPluginRegistrarRef registrar);
PLK_PLUGIN_API void PlkSharePluginRegister(PlkPluginRegistrarRef registrar);
PLK_PLUGIN_API void PlkUrlLauncherPluginRegister(PlkPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif

/* Registers all six in their fixed order (a macro, so the host imports each library
 * directly). */
#define PLK_REGISTER_PLUGINS(engine)                                                                                   \
    do {                                                                                                               \
        PlkConnectivityPluginRegister(PlkEngineGetRegistrarForPlugin((engine), "ConnectivityPlugin"));                 \
        PlkFileSelectorPluginRegister(PlkEngineGetRegistrarForPlugin((engine), "FileSelectorPlugin"));                 \
        PlkSecureStoragePluginRegister(PlkEngineGetRegistrarForPlugin((engine), "SecureStoragePlugin"));               \
        PlkGeolocationPluginRegister(PlkEngineGetRegistrarForPlugin((engine), "GeolocationPlugin"));                   \
        PlkSharePluginRegister(PlkEngineGetRegistrarForPlugin((engine), "SharePlugin"));                               \
        PlkUrlLauncherPluginRegister(PlkEngineGetRegistrarForPlugin((engine), "UrlLauncherPlugin"));                   \
    } while (0)

#endif
