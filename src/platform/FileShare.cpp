/*
 * Shares files by opening their folder and copying the text, and prepares folders and files on
 * disk. Elsewhere than on Windows, systemFileSharer hands out one sharer that lives as long as the
 * program. freshShareFolder removes what holds the name before creating the folder, and
 * writeNewFile refuses an existing file, so neither reuses what was there. Failures are thrown as
 * AppError with a Swedish message.
 */
#include "platform/FileShare.h"

#include "models/Errors.h"
#include "models/Utf8.h"
#include "platform/Clipboard.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// Another user's folder in a shared temporary directory.
bool ownedByAnother(const QFileInfo &info)
{
#ifdef Q_OS_UNIX
    return info.ownerId() != uint(::geteuid());
#else
    Q_UNUSED(info);
    return false;
#endif
}

} // namespace

QString FolderFileSharer::share(const QStringList &paths, const QString &text)
{
    if (paths.isEmpty())
        throw AppError(fromUtf8("Det finns inga filer att dela."));
    // Only the first path decides which folder opens.
    const QString folder = QFileInfo(paths.first()).absolutePath();
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        throw AppError(fromUtf8("Ingen filhanterare kunde öppna mappen %1.").arg(QDir::toNativeSeparators(folder)));
    // Copied only after the folder has opened, so a failed share leaves the clipboard as it was.
    m_clipboard.setText(text);
    return fromUtf8("Filerna ligger i mappen som öppnades; texten är kopierad.");
}

FileSharer &systemFileSharer()
{
#ifdef Q_OS_WIN
    return windowsShareSheet();
#else
    // Declared before the sharer, which keeps a reference to it: statics are destroyed in reverse
    // order.
    static SystemClipboard clipboard;
    static FolderFileSharer sharer(clipboard);
    return sharer;
#endif
}

QString freshShareFolder(const QString &base, const QString &name)
{
    const QString path = QDir(base).filePath(name);
    const QFileInfo found(path);
    // The link test comes first because exists() and isDir() follow links: a dangling link would
    // seem absent, and a link to a folder would pass as a folder.
    if (found.isSymLink() || (found.exists() && !found.isDir())) {
        // Only the link or file itself goes; what a link points to is left alone.
        if (!QFile::remove(path))
            throw AppError(fromUtf8("Kunde inte ta bort %1.").arg(QDir::toNativeSeparators(path)));
    } else if (found.exists()) {
        if (ownedByAnother(found))
            throw AppError(fromUtf8("Mappen %1 tillhör en annan användare.").arg(QDir::toNativeSeparators(path)));
        // Links inside are removed, not followed.
        if (!QDir(path).removeRecursively())
            throw AppError(fromUtf8("Kunde inte tömma mappen %1.").arg(QDir::toNativeSeparators(path)));
    }
    if (!QDir().mkpath(base))
        throw AppError(fromUtf8("Kunde inte skapa mappen %1.").arg(QDir::toNativeSeparators(base)));
    // Fails when anything has appeared in its place meanwhile.
    if (!QDir().mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        throw AppError(fromUtf8("Kunde inte skapa mappen %1.").arg(QDir::toNativeSeparators(path)));
    return path;
}

void writeNewFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // The flush brings out errors in buffered bytes while they can still be thrown.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(bytes) != bytes.size() || !file.flush())
        throw AppError(fromUtf8("Kunde inte skriva %1: %2").arg(QDir::toNativeSeparators(path), fileErrorText(file)));
}
