#pragma once

#include <QAccessible>
#include <QList>
#include <QPointer>
#include <QStringList>

class QQuickWindow;

// Turns accessibility on for this process (Qt Quick builds its accessibility tree only
// then, as it does when a screen reader runs) and records what is sent to assistive
// technology. The window helpers call it before they load anything.
void enableAccessibility();

struct AccessibleEventRecord {
    QAccessible::Event type;
    QPointer<QObject> object;
};
// The events sent to assistive technology since the last call.
QList<AccessibleEventRecord> takeAccessibleEvents();

// What a screen-reader user or a sighted user would miss on the window as shown: a
// visible control or text without an accessible name, a page whose root is not named by
// its title, a shown character that the fonts cannot draw, a text drawn as markup.
// Empty when there is none.
QStringList pageFaults(QQuickWindow *window);

// The accessible interfaces of the window's visible items (dialogs and short messages
// included), in the order of the items.
QList<QAccessibleInterface *> accessibleTree(QQuickWindow *window);
