#pragma once

#include "Export.h"

#include <QAccessible>
#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// What assistive technology hears beyond what Qt Quick tells it by itself.
class PLOCKTORN_EXPORT Accessibility : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // Reads out `item` (a short message) at once, as an alert: Qt Quick announces
    // nothing when a text appears.
    Q_INVOKABLE void alert(QQuickItem *item);

    // The fields of LabeledField expose only their shown text through the accessibility
    // interface, a hidden password as its dots (Qt Quick's own one reads out the typed
    // password). Once per process, before the first window.
    static void maskPasswords();

    // Where events go: to the platform's assistive technology; tests record them
    // (without a screen reader the platform drops every event).
    using Sender = void (*)(QAccessibleEvent *);
    static void setSender(Sender sender);
};
