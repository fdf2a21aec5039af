#pragma once

#include "Export.h"
#include "screens/Screen.h"

#include <QString>

// Stands in for a screen that has not been built yet, so that every way into it
// already leads somewhere and names where it goes.
class PLOCKTORN_EXPORT PlaceholderScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the screen that opens it")
    Q_PROPERTY(QString text READ text CONSTANT)
public:
    // `target` names the screen to come and `argument` what it would be given
    // ("active", a find's id), so a test can tell the entries apart.
    PlaceholderScreen(QString heading, QString target, QString argument, const UiServices &ui,
                      QObject *parent = nullptr);

    QString title() const override { return m_heading; }
    QString page() const override { return QStringLiteral("PlaceholderPage"); }
    QString text() const;
    QString target() const { return m_target; }
    QString argument() const { return m_argument; }

private:
    QString m_heading;
    QString m_target;
    QString m_argument;
};
