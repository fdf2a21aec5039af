#pragma once

#include "Export.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <optional>

class Screen;
class UrlOpener;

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

// Choosing image files from disk: the paths of the chosen files (one, or several when
// `multiple`); empty when the user cancelled.
class PLOCKTORN_EXPORT ImagePicker {
public:
    virtual ~ImagePicker() = default;
    virtual QCoro::Task<QStringList> pickImages(bool multiple) = 0;
};

// Choosing where a file is saved. The dialog starts in the folder of `suggestedPath`
// with its name filled in; the chosen path, or empty when the user cancelled.
class PLOCKTORN_EXPORT SaveFilePicker {
public:
    virtual ~SaveFilePicker() = default;
    virtual QCoro::Task<QString> pickSavePath(const QString &title, const QString &suggestedPath,
                                              const QStringList &nameFilters)
        = 0;
};

// The local file a chosen or dropped address names, as a path; empty when it names none.
// Qt's own file dialog gives a typed file name as a bare path with no scheme, in which a
// "#" or "?" of the name reads as a fragment or query: that is a local file, too.
PLOCKTORN_EXPORT QString localFilePath(const QUrl &url);
// The local files among chosen or dropped addresses, as paths.
PLOCKTORN_EXPORT QStringList localFilePaths(const QList<QUrl> &urls);

// What every screen is given to talk to the user. The app sets every member; a test
// double may leave out what its screen never uses.
struct UiServices {
    DialogService *dialogs = nullptr;
    MessageService *messages = nullptr;
    Navigator *navigator = nullptr;
    ImagePicker *images = nullptr;
    SaveFilePicker *saveFiles = nullptr;
    UrlOpener *urls = nullptr; // web addresses in the system's browser
};
