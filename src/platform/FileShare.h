#pragma once

#include "Export.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class Clipboard;

// Hands files to other programs together with a text.
class PLOCKTORN_EXPORT FileSharer {
public:
    virtual ~FileSharer() = default;
    // Shares the files (in this order) with the text. What the user should be told about
    // where the files went, or empty when the platform's own sheet says it. Throws
    // AppError when nothing took them.
    virtual QString share(const QStringList &paths, const QString &text) = 0;
};

// Where there is no share sheet: the folder that holds the files opens in the file
// manager, and the text goes to the clipboard.
class PLOCKTORN_EXPORT FolderFileSharer : public FileSharer {
public:
    explicit FolderFileSharer(Clipboard &clipboard) : m_clipboard(clipboard) {}
    QString share(const QStringList &paths, const QString &text) override;

private:
    Clipboard &m_clipboard;
};

// The platform's own: the system's share sheet on Windows, the folder elsewhere.
PLOCKTORN_EXPORT FileSharer &systemFileSharer();

#ifdef Q_OS_WIN
// The Windows share sheet for the app's top-level window (FileShareWindows.cpp).
PLOCKTORN_EXPORT FileSharer &windowsShareSheet();
#endif

// A folder `name` in `base` (the temporary folder), emptied: whatever was there is
// removed and the folder is made anew, readable by this user alone. A link planted in its
// place is removed, never followed; a folder there of another user is refused. Throws
// AppError on failure.
PLOCKTORN_EXPORT QString freshShareFolder(const QString &base, const QString &name);

// Writes a new file (never through an existing one) and flushes it. Throws AppError.
PLOCKTORN_EXPORT void writeNewFile(const QString &path, const QByteArray &bytes);
