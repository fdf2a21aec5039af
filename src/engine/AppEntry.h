#pragma once

// What the engine library finds in the app library it loads (both are Qt): two C
// functions, looked up by name.
#include <QStringList>

#include <functional>

class QQmlEngine;
class QQuickWindow;

// The app's answer to its entry point.
struct PlkAppLaunch {
    // The root window the app made in the engine, created hidden.
    QQuickWindow *window = nullptr;
    // Whether the scene being synchronised shows the app's own content rather than a
    // loading page; asked while a frame is synchronised (the UI thread waits then).
    std::function<bool()> showsContent;
};

// "plocktorn_register_services": registers the app's in-process platform services;
// answers how many were registered (a failure of one is printed, the rest go on).
using PlkAppRegisterServicesFunction = int (*)();
// "plocktorn_app_entry": the app's entry point, run inside the given engine with the
// host's arguments; false when the app's root could not be made.
using PlkAppEntryFunction = bool (*)(QQmlEngine *engine, const QStringList *arguments, PlkAppLaunch *launch);
