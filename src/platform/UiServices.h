#pragma once

#include "Export.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class Screen;

// Modal dialogs. A dialog is a QML component named after the dialog; it is given
// `args` and gives back its values when accepted. Absent: closed in any other way.
class PLOCKTORN_EXPORT DialogService {
public:
    virtual ~DialogService() = default;
    virtual QCoro::Task<std::optional<QVariantMap>> open(const QString &dialog, const QVariantMap &args) = 0;

    // Common dialogs built on open().
    QCoro::Task<bool> confirm(const QString &title, const QString &text,
                              const QString &acceptLabel = QStringLiteral("OK"),
                              const QString &rejectLabel = QStringLiteral("Avbryt"));
    QCoro::Task<std::optional<QString>> textInput(const QString &title, const QString &label,
                                                  const QString &initial = {},
                                                  const QString &acceptLabel = QStringLiteral("OK"));
    QCoro::Task<std::optional<int>> choice(const QString &title, const QStringList &options);
};

// Short messages at the bottom of the screen, 4 seconds each.
class PLOCKTORN_EXPORT MessageService {
public:
    static constexpr int durationMs = 4000;
    virtual ~MessageService() = default;
    virtual void show(const QString &text) = 0;
};

// The stack of screens. open() takes the screen, shows it on top and completes when
// it has been closed; the screen is deleted afterwards.
class PLOCKTORN_EXPORT Navigator {
public:
    virtual ~Navigator() = default;
    virtual QCoro::Task<> open(Screen *screen) = 0;
    virtual void close(Screen *screen) = 0;
};

// Choosing image files from disk.
class PLOCKTORN_EXPORT ImagePicker {
public:
    virtual ~ImagePicker() = default;
    virtual QCoro::Task<QStringList> pickImages(bool multiple) = 0;
};

// What every screen is given to talk to the user.
struct UiServices {
    DialogService *dialogs = nullptr;
    MessageService *messages = nullptr;
    Navigator *navigator = nullptr;
    ImagePicker *images = nullptr;
};
