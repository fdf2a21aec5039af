/*
 * Gives one QML text field type its own accessibility interface, which reads its answers from the
 * live item on every call. Once maskPasswords has installed the factory, Qt offers it objects that
 * need an interface, and it declines those that are not such a field. Value and text ranges go
 * through shown(), which switches to the display text while the echo mode hides input. Alerts take
 * a separate path: an event handed to a replaceable sender.
 */
#include "Accessibility.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

// The attached object behind `Accessible.*` of an item: a child of the item.
QObject *attachedAccessible(const QObject *item)
{
    // The attached type is private to Qt Quick, so it is matched by class name rather than by a
    // cast. An item without attached properties yields null, and its name and description are then
    // empty.
    for (QObject *child : item->children()) {
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
            return child;
    }
    return nullptr;
}

// A text field that may hide what is typed, for screen readers: its name and description
// from `Accessible.*`, its value and text only as shown on screen.
class SecretField : public QAccessibleObject, public QAccessibleTextInterface {
public:
    explicit SecretField(QQuickItem *item) : QAccessibleObject(item) {}

    QQuickItem *item() const { return static_cast<QQuickItem *>(object()); }

    QWindow *window() const override { return item()->window(); }

    QAccessibleInterface *parent() const override
    {
        // Plain layout items often have no interface, so the climb passes them until an ancestor
        // has one; the window is the last resort, and a field outside any window has no parent.
        for (QQuickItem *up = item()->parentItem(); up; up = up->parentItem()) {
            if (QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(up))
                return accessible;
        }
        return item()->window() ? QAccessible::queryAccessibleInterface(item()->window()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::EditableText; }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        QQuickItem *i = item();
        s.invisible = !i->isVisible();
        s.disabled = !i->isEnabled();
        s.focusable = i->isEnabled();
        s.focused = i->hasActiveFocus();
        s.editable = !i->property("readOnly").toBool();
        s.readOnly = !s.editable;
        s.passwordEdit = masked();
        s.selectableText = true;
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
        case QAccessible::Description:
            if (QObject *attached = attachedAccessible(item()))
                return attached->property(t == QAccessible::Name ? "name" : "description").toString();
            return QString();
        case QAccessible::Value:
            return shown();
        default:
            return QString();
        }
    }

    // Dictation and on-screen keyboards write the real text.
    void setText(QAccessible::Text t, const QString &text) override
    {
        if (t == QAccessible::Value)
            item()->setProperty("text", text);
    }

    QRect rect() const override
    {
        QQuickItem *i = item();
        if (!i->window())
            return QRect();
        // The scene rectangle includes the scaling of ancestors, so its size is used instead of
        // the item's own width and height.
        const QRectF scene = i->mapRectToScene(QRectF(0, 0, i->width(), i->height()));
        return QRect(i->window()->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize());
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // With two base classes the cast matters: the void pointer must address the text interface
        // part, not the start of the object.
        return type == QAccessible::TextInterface ? static_cast<QAccessibleTextInterface *>(this) : nullptr;
    }

    // The text interface over the shown text.
    void selection(int index, int *start, int *end) const override
    {
        *start = *end = 0;
        // A field has at most one selection, so any other index reports the empty range 0 to 0.
        if (index == 0) {
            *start = item()->property("selectionStart").toInt();
            *end = item()->property("selectionEnd").toInt();
        }
    }
    int selectionCount() const override
    {
        return item()->property("selectionStart") == item()->property("selectionEnd") ? 0 : 1;
    }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override { QMetaObject::invokeMethod(item(), "deselect"); }
    void setSelection(int, int start, int end) override
    {
        QMetaObject::invokeMethod(item(), "select", Q_ARG(int, start), Q_ARG(int, end));
    }
    int cursorPosition() const override { return item()->property("cursorPosition").toInt(); }
    void setCursorPosition(int position) override { item()->setProperty("cursorPosition", position); }
    // Offsets count characters of the shown text: start 2 and end 5 give three characters from
    // position 2, which are mask characters in password mode.
    QString text(int start, int end) const override { return shown().mid(start, end - start); }
    int characterCount() const override { return int(shown().size()); }
    QRect characterRect(int) const override { return QRect(); }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *start, int *end) const override
    {
        *start = *end = offset;
        return QString();
    }

private:
    // Read afresh on each call, so revealing or hiding the password changes the next answer
    // without a new interface.
    bool masked() const { return item()->property("echoMode").toInt() != 0; } // TextInput.Normal
    QString shown() const { return item()->property(masked() ? "displayText" : "text").toString(); }
};

// The fields of LabeledField (FieldInput.qml), by type: their echo mode is not yet set
// when the interface is first asked for.
bool isFieldInput(const QObject *object)
{
    // The QML engine appends a varying number to the generated class name, so only the first 18
    // characters are compared. Walking the superclasses also accepts types derived from the field.
    for (const QMetaObject *type = object->metaObject(); type; type = type->superClass()) {
        if (qstrncmp(type->className(), "FieldInput_QMLTYPE", 18) == 0)
            return true;
    }
    return false;
}

QAccessibleInterface *fieldFactory(const QString &, QObject *object)
{
    auto *item = qobject_cast<QQuickItem *>(object);
    // Null lets Qt try its other factories, so other items keep their usual interface.
    if (!item || !item->inherits("QQuickTextInput") || !isFieldInput(item))
        return nullptr;
    return new SecretField(item);
}

Accessibility::Sender g_sender = QAccessible::updateAccessibility;

} // namespace

void Accessibility::setSender(Sender sender)
{
    g_sender = sender;
}

void Accessibility::alert(QQuickItem *item)
{
    if (!item)
        return;
    // The event lives on the stack, so a sender must not keep the pointer after it returns.
    QAccessibleEvent event(item, QAccessible::Alert);
    g_sender(&event);
}

void Accessibility::maskPasswords()
{
    static bool installed = false;
    if (!installed)
        QAccessible::installFactory(fieldFactory);
    installed = true;
}
