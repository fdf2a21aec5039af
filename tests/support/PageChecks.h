#pragma once

#include <QAccessible>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>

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

// Server text that is markup naming an image on a loopback listener: a control that draws
// it as markup fetches the image (or ends the program), and the listener counts the tries.
class MarkupProbe {
public:
    MarkupProbe();
    // "<b>word</b><img src=…>", unlike any other probe's text.
    QString text(const QString &word) const;
    int requests() const { return m_requests; }

private:
    QTcpServer m_listener;
    int m_requests = 0;
};
