#pragma once

#include "Export.h"
#include "platform/UiServices.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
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

// The requests handed to QML and not answered yet, by id. Each is answered once; the
// one waiting resumes on the next turn of the event loop, not inside the closing
// dialog's own signal handlers (it may well open the next dialog at once).
class PLOCKTORN_EXPORT PendingAnswers {
public:
    struct Answer {
        int outcome = PendingAnswer::Rejected;
        QVariantMap values;
        QString failure;
    };
    struct Request {
        int id = 0;
        QPointer<PendingAnswer> pending;
    };
    explicit PendingAnswers(QObject *owner) : m_owner(owner) {}
    // A new request: emit it with its id, then await wait(request) (also when QML
    // answered at once).
    Request add();
    static QCoro::Task<Answer> wait(Request request);
    void answer(int requestId, int outcome, const QVariantMap &values, const QString &failure);
    int count() const { return int(m_pending.size()); }

private:
    QObject *m_owner;
    int m_nextId = 1;
    QHash<int, QPointer<PendingAnswer>> m_pending;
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
    int pendingCount() const { return m_pending.count(); }

Q_SIGNALS:
    void requested(int requestId, const QString &dialog, const QVariantMap &args);

private:
    PendingAnswers m_pending{this};
};

// The platform's file dialogs, opened by the QML root (the system's own on Windows):
// it listens to `requested`, opens a file dialog as `request` describes and reports
// the chosen files back through finish() (none: cancelled).
class PLOCKTORN_EXPORT QmlFileDialogs : public QObject, public ImagePicker, public SaveFilePicker {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the app")
public:
    using QObject::QObject;
    QCoro::Task<QStringList> pickImages(bool multiple) override;
    QCoro::Task<QString> pickSavePath(const QString &title, const QString &suggestedPath,
                                      const QStringList &nameFilters) override;
    Q_INVOKABLE void finish(int requestId, const QList<QUrl> &files);
    // The dialog could not be shown: the caller gets an error, never a silent "cancel".
    Q_INVOKABLE void fail(int requestId, const QString &reason);
    int pendingCount() const { return m_pending.count(); }

    // What the dialogs are asked: "mode" ("open", "openMany" or "save"), "title",
    // "acceptLabel", "nameFilters", "folder" and, when saving, "file".
    static QVariantMap imageRequest(bool multiple, const QString &picturesFolder);
    static QVariantMap saveRequest(const QString &title, const QString &suggestedPath, const QStringList &nameFilters);
    // The user's pictures folder, or the home folder when there is none.
    static QString picturesFolder();

Q_SIGNALS:
    // One at a time: the next request waits until the shown dialog is answered.
    void requested(int requestId, const QVariantMap &request);
    void answered();

private:
    // The answer's local paths ("files") and every address chosen as shown ("chosen").
    QCoro::Task<QVariantMap> ask(QVariantMap request);
    PendingAnswers m_pending{this};
    bool m_showing = false;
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
