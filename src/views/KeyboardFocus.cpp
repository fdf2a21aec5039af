/*
 * Turns Enter on a focused push button into Space and scrolls newly focused items into view.
 * install() hangs one filter on the application, so eventFilter() sees key and focus events before
 * their receivers do. An Enter press is first offered to its receiver and converted when left
 * unaccepted; m_converted carries that decision to the release. Focus changes go through reveal(),
 * which treats the ancestors one by one.
 */
#include "views/KeyboardFocus.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QQuickItem>

namespace {

constexpr qreal revealMargin = 12;

bool isPushButton(const QObject *object)
{
    return object->inherits("QQuickAbstractButton") && !object->property("checkable").toBool();
}

bool isEnter(const QKeyEvent *key)
{
    // Enter on the numeric keypad carries KeypadModifier, so that bit is masked out before testing
    // for no modifiers.
    const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier;
}

// The new scroll position along one axis that shows [start, start + length) of a view
// of `extent`, positions relative to the view; the same when it is shown already.
qreal scrolledTo(qreal position, qreal start, qreal length, qreal extent)
{
    if (length + 2 * revealMargin > extent) {
        // Larger than the view: show its beginning unless part of it is shown already.
        if (start < extent && start + length > 0)
            return position;
        return position + start - revealMargin;
    }
    if (start < revealMargin)
        return position + start - revealMargin;
    // With extent 400, position 0, start 380 and length 40, 420 exceeds 388, so the result is 32
    // and the item then ends at 388.
    if (start + length > extent - revealMargin)
        return position + start + length - extent + revealMargin;
    return position;
}

void revealIn(QQuickItem *flickable, QQuickItem *item)
{
    const QRectF area = item->mapRectToItem(flickable, QRectF(0, 0, item->width(), item->height()));
    const auto axis
        = [&](const char *position, const char *origin, const char *content, qreal start, qreal length, qreal extent) {
              const qreal now = flickable->property(position).toReal();
              const qreal low = flickable->property(origin).toReal();
              const qreal high = low + qMax<qreal>(0, flickable->property(content).toReal() - extent);
              // Clamped to the scrollable range; content smaller than the view makes high equal to
              // low.
              const qreal wanted = qBound(low, scrolledTo(now, start, length, extent), high);
              // qFuzzyCompare is useless against zero, hence the 1 added on both sides.
              if (!qFuzzyCompare(wanted + 1, now + 1))
                  flickable->setProperty(position, wanted);
          };
    axis("contentY", "originY", "contentHeight", area.y(), area.height(), flickable->height());
    axis("contentX", "originX", "contentWidth", area.x(), area.width(), flickable->width());
}

} // namespace

void KeyboardFocus::install()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || app->findChild<KeyboardFocus *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    app->installEventFilter(new KeyboardFocus(app));
}

void KeyboardFocus::reveal(QQuickItem *item)
{
    // Goes from the inside out, and revealIn() maps the item anew each time, so an outer area
    // works with the position the inner scrolling left.
    for (QQuickItem *above = item->parentItem(); above; above = above->parentItem()) {
        if (above->inherits("QQuickFlickable"))
            revealIn(above, item);
    }
}

bool KeyboardFocus::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto *key = static_cast<QKeyEvent *>(event);
        // m_delivering lets the event sent below pass when it comes through this same filter
        // again.
        if (m_delivering || !isEnter(key) || !isPushButton(watched))
            break;
        const bool press = event->type() == QEvent::KeyPress;
        if (press) {
            // A control with Enter of its own (a list row that opens) keeps it.
            m_delivering = true;
            key->accept();
            QCoreApplication::sendEvent(watched, key);
            m_delivering = false;
            // An accepted press leaves nothing to convert, so its release takes the normal path
            // too.
            m_converted = key->isAccepted() ? nullptr : watched;
            if (!m_converted)
                return true;
        } else if (m_converted != watched) {
            break;
        }
        // The button's own Space handling: pressed look, the release clicks.
        QKeyEvent space(event->type(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), key->isAutoRepeat());
        QCoreApplication::sendEvent(watched, &space);
        if (!press)
            m_converted = nullptr;
        key->accept();
        return true;
    }
    case QEvent::FocusIn: {
        auto *item = qobject_cast<QQuickItem *>(watched);
        if (item && static_cast<QFocusEvent *>(event)->reason() != Qt::MouseFocusReason)
            reveal(item);
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
