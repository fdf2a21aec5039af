#pragma once

#include "Export.h"
#include "platform/UiServices.h"
#include "screens/Screen.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class Screen;

// Awaiting one answer from QML.
class PLOCKTORN_EXPORT PendingAnswer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void answered(bool accepted, const QVariantMap &values);
};

// Dialogs shown by the QML root: it listens to `requested`, opens the component
// named `dialog` with `args` and reports back through finish().
class PLOCKTORN_EXPORT QmlDialogService : public QObject, public DialogService {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the app")
public:
    using QObject::QObject;
    QCoro::Task<std::optional<QVariantMap>> open(const QString &dialog, const QVariantMap &args) override;
    Q_INVOKABLE void finish(int requestId, bool accepted, const QVariantMap &values);
    int pendingCount() const { return int(m_pending.size()); }

Q_SIGNALS:
    void requested(int requestId, const QString &dialog, const QVariantMap &args);

private:
    int m_nextId = 1;
    QHash<int, QPointer<PendingAnswer>> m_pending;
};

// The short message shown at the bottom of the window.
class PLOCKTORN_EXPORT QmlMessageService : public QObject, public MessageService {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the app")
    Q_PROPERTY(int durationMs READ duration CONSTANT)
public:
    using QObject::QObject;
    void show(const QString &text) override { Q_EMIT shown(text); }
    int duration() const { return durationMs; }
Q_SIGNALS:
    void shown(const QString &text);
};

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
    QList<Screen *> m_stack;
};
