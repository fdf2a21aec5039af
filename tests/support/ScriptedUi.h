#pragma once

#include "Export.h"
#include "platform/UiServices.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQueue>

#include <functional>

// Test doubles of the UI services: dialogs answer from a script, messages and
// opened screens are recorded.
class PLOCKTORN_EXPORT ScriptedDialogService : public DialogService {
public:
    struct Request {
        QString dialog;
        QVariantMap args;
    };
    // Answers the next dialog: values to accept with, or nullopt to cancel. A
    // function may inspect the request (and runs while the caller waits).
    using Answer = std::function<std::optional<QVariantMap>(const Request &)>;

    void answer(std::optional<QVariantMap> values);
    void answer(Answer answer);

    QCoro::Task<std::optional<QVariantMap>> open(const QString &dialog, const QVariantMap &args) override;

    QList<Request> requests;

private:
    QQueue<Answer> m_answers;
};

class PLOCKTORN_EXPORT RecordingMessageService : public MessageService {
public:
    void show(const QString &text) override { messages.append(text); }
    QStringList messages;
};

class PLOCKTORN_EXPORT ScriptedImagePicker : public ImagePicker {
public:
    QCoro::Task<QStringList> pickImages(bool multiple) override;
    QQueue<QStringList> answers;
    QList<bool> requests;
};

// Answers each save dialog with the next scripted path (none left: cancelled).
class PLOCKTORN_EXPORT ScriptedSaveFilePicker : public SaveFilePicker {
public:
    struct Request {
        QString title;
        QString suggestedPath;
        QStringList nameFilters;
    };
    QCoro::Task<QString> pickSavePath(const QString &title, const QString &suggestedPath,
                                      const QStringList &nameFilters) override;
    QQueue<QString> answers;
    QList<Request> requests;
};
