#pragma once

#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QStringList>

#include <memory>

class PlocktornApp;
class SecretStore;

// The app composed as the launcher composes it, in a real window; only the secure store
// is the test's. Shows the window and waits for the boot decision; null when the window
// did not show.
QQuickWindow *launchApp(SecretStore &secrets, std::unique_ptr<PlocktornApp> &app,
                        std::unique_ptr<QQmlApplicationEngine> &engine);
// Closes the window and the app; the warnings collected since the last take.
QStringList closeApp(std::unique_ptr<PlocktornApp> &app, std::unique_ptr<QQmlApplicationEngine> &engine);
