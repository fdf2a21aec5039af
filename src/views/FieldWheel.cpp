/*
 * Filters wheel events on a view and on the flickable inside it, and ends the delivery to them of
 * turns the flickable cannot use. The flickable is read from the view's contentItem property and
 * followed when that property changes, so replacing either object moves the filter along with it.
 */
#include "views/FieldWheel.h"

#include <QQuickItem>
#include <QWheelEvent>

void FieldWheel::setView(QQuickItem *view)
{
    if (view == m_view)
        return;
    if (m_view) {
        m_view->removeEventFilter(this);
        disconnect(m_view, nullptr, this, nullptr);
    }
    m_view = view;
    if (m_view) {
        m_view->installEventFilter(this);
        // Connected by name because QQuickItem itself declares no contentItemChanged.
        connect(m_view, SIGNAL(contentItemChanged()), this, SLOT(followContent()));
    }
    followContent();
    Q_EMIT viewChanged();
}

void FieldWheel::followContent()
{
    QQuickItem *flickable = m_view ? m_view->property("contentItem").value<QQuickItem *>() : nullptr;
    if (flickable == m_flickable)
        return;
    if (m_flickable)
        m_flickable->removeEventFilter(this);
    m_flickable = flickable;
    // Filters run last installed first: this one before the view's own on its flickable.
    if (m_flickable)
        m_flickable->installEventFilter(this);
}

bool FieldWheel::canScroll(const QQuickItem *flickable, QPoint delta)
{
    const auto along = [flickable](int step, const char *atBeginning, const char *atEnd) {
        if (step == 0)
            return false;
        // A delta of (0, 120) asks only atYBeginning, so at the top it gives false. An absent
        // property also reads as false and counts as room to scroll.
        return !flickable->property(step > 0 ? atBeginning : atEnd).toBool();
    };
    return along(delta.y(), "atYBeginning", "atYEnd") || along(delta.x(), "atXBeginning", "atXEnd");
}

bool FieldWheel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Wheel || !m_flickable || (watched != m_flickable && watched != m_view))
        return false;
    const auto *wheel = static_cast<QWheelEvent *>(event);
    const QPoint delta = wheel->angleDelta().isNull() ? wheel->pixelDelta() : wheel->angleDelta();
    if (canScroll(m_flickable, delta))
        return false;
    // Taken by neither: the delivery goes on to the items below, up to the page's scroll view.
    event->ignore();
    return true;
}
