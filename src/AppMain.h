#pragma once

#include "Export.h"

class QQmlEngine;

// The app's entry points for the engine are plocktorn_register_services and
// plocktorn_app_entry (see engine/AppEntry.h).

// Everything an engine needs to load the app's QML (also used by the tests).
PLOCKTORN_EXPORT void configureEngine(QQmlEngine &engine);
PLOCKTORN_EXPORT void configureApplication();
