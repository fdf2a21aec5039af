#pragma once

#include "Export.h"
#include "models/AppSettings.h"
#include "screens/Screen.h"

// The signed-in workspace. For now it only says who is signed in.
class PLOCKTORN_EXPORT HomeScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the boot view")
    Q_PROPERTY(QString signedInText READ signedInText CONSTANT)
public:
    HomeScreen(const AppSettings &settings, const UiServices &ui, QObject *parent = nullptr);

    QString title() const override { return QStringLiteral("Plocktornet"); }
    QString page() const override { return QStringLiteral("HomePage"); }
    QString signedInText() const;
    const AppSettings &settings() const { return m_settings; }

private:
    AppSettings m_settings;
};
