#pragma once

#include "Export.h"
#include "platform/UiServices.h"
#include "screens/Screen.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// The screen stack behind a QML StackView. Owns its screens.
class PLOCKTORN_EXPORT StackNavigator : public QObject, public Navigator {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the app")
    Q_PROPERTY(int depth READ depth NOTIFY depthChanged)
    Q_PROPERTY(Screen *top READ top NOTIFY depthChanged)
public:
    using QObject::QObject;
    ~StackNavigator() override;

    // The bottom screen, shown first; it is never popped by the user.
    void setRoot(Screen *screen);
    QCoro::Task<> open(Screen *screen) override;
    void close(Screen *screen) override;
    // Closes every screen (tops first marked closed, then deleted).
    void discard();
    // Marks every screen closed without deleting it yet (the caller may be one of them).
    void closeAll();

    int depth() const { return int(m_stack.size()); }
    Screen *top() const { return m_stack.isEmpty() ? nullptr : m_stack.last(); }
    Q_INVOKABLE Screen *screenAt(int index) const { return m_stack.value(index); }
    // The user went back (Escape, the back arrow).
    Q_INVOKABLE void back();

Q_SIGNALS:
    void pushed(Screen *screen);
    void popped(Screen *screen);
    void depthChanged();

private:
    void show(Screen *screen);
    QList<Screen *> m_stack;
};
