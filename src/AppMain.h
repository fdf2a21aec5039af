#pragma once

#include "Export.h"

class QQmlEngine;

// The app's entry point: initialises the UI and runs the root until the window closes.
PLOCKTORN_EXPORT int plocktornMain(int argc, char **argv);

// Everything an engine needs to load the app's QML (also used by the tests).
PLOCKTORN_EXPORT void configureEngine(QQmlEngine &engine);
PLOCKTORN_EXPORT void configureApplication();
