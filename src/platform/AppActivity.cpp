/*
 * Emits returnedToForeground when the application state turns active; without a QGuiApplication at
 * construction nothing is connected and no signal comes.
 */
#include "platform/AppActivity.h"

#include <QGuiApplication>

GuiAppActivity::GuiAppActivity(QObject *parent) : AppActivity(parent)
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            Q_EMIT returnedToForeground();
    });
}
