#pragma once

#include "platform/UiServices.h"
#include "screens/Screen.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQueue>

#include <functional>

// Test doubles of the UI services: dialogs answer from a script, messages and
// opened screens are recorded.
class ScriptedDialogService : public DialogService {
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

class RecordingMessageService : public MessageService {
public:
    void show(const QString &text) override { messages.append(text); }
    QStringList messages;
};

class ScriptedImagePicker : public ImagePicker {
public:
    QCoro::Task<QStringList> pickImages(bool multiple) override;
    QQueue<QStringList> answers;
    QList<bool> requests;
};

// Answers each save dialog with the next scripted path (none left: cancelled).
class ScriptedSaveFilePicker : public SaveFilePicker {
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

// Test double: records opened screens; they stay open until the test closes them.
class RecordingNavigator : public QObject, public Navigator {
    Q_OBJECT
public:
    using QObject::QObject;
    ~RecordingNavigator() override;
    QCoro::Task<> open(Screen *screen) override;
    void close(Screen *screen) override;
    QList<QPointer<Screen>> opened;
};

// A full set of UI doubles, as a screen under test is given them.
struct ScriptedUi {
    ScriptedDialogService dialogs;
    RecordingMessageService messages;
    RecordingNavigator navigator;
    ScriptedImagePicker images;
    ScriptedSaveFilePicker saveFiles;
    UiServices services() { return {&dialogs, &messages, &navigator, &images, &saveFiles}; }
};
