#pragma once

#include "Export.h"

#include <QObject>
#include <QPointer>

class QQuickItem;

// App-wide keyboard habits of the desktop, for every window, page and dialog:
// - Enter and Return activate the focused push button (menu entry, list entry) as
//   Space does; on check boxes and switches they do nothing of their own.
// - A control that takes the focus (Tab, Shift+Tab, a page's first control) is
//   scrolled into view in every scrolling area around it.
class PLOCKTORN_EXPORT KeyboardFocus : public QObject {
    Q_OBJECT
public:
    // Installs the one instance on the application (once; later calls do nothing).
    static void install();
    // Scrolls every scrolling area around item so that it is shown (with a small margin).
    static void reveal(QQuickItem *item);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
    bool m_delivering = false;
    // The button whose Enter press became a Space press; its release follows.
    QPointer<QObject> m_converted;
};
