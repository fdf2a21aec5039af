#pragma once

#include "Export.h"
#include "platform/UiServices.h"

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
    enum Outcome { Rejected, Accepted, Failed };
Q_SIGNALS:
    void answered(int outcome, const QVariantMap &values, const QString &failure);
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
    // The dialog could not be shown (its QML failed to load): the caller gets an error,
    // never a silent "cancel".
    Q_INVOKABLE void fail(int requestId, const QString &reason);
    int pendingCount() const { return int(m_pending.size()); }

Q_SIGNALS:
    void requested(int requestId, const QString &dialog, const QVariantMap &args);

private:
    void answer(int requestId, int outcome, const QVariantMap &values, const QString &failure);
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
