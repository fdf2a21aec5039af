/*
 * Turns photo files chosen by the user into one queued find. addCapture checks its arguments and
 * files first, then takes the signed-in user from the settings, copies the photos into the capture
 * folder and hands the entry to the queue. Until the queue has accepted the entry, a failure
 * deletes the copies made so far; after that they belong to the queue.
 */
#include "services/CaptureImport.h"

#include "models/Formats.h"

#include "models/Errors.h"
#include "services/SettingsService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace {

// Compared exactly, so "Book" is refused. The default kind and purchase state of addCapture must
// stay in these two lists.
const QStringList kKinds{QStringLiteral("auto"), QStringLiteral("second_hand"), QStringLiteral("book"),
                         QStringLiteral("electronics")};
const QStringList kPurchaseStates{QStringLiteral("unknown"), QStringLiteral("bought"), QStringLiteral("left")};

// By content, not by name: a renamed document must not become a "photo".
void checkIsImage(const QString &path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (!info.isFile())
        throw AppError(QStringLiteral("Filen %1 finns inte.").arg(name));
    // A JPEG named photo.png passes. Only the format and size are asked for; the picture itself is
    // not decoded.
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead() || !reader.size().isValid())
        throw AppError(QStringLiteral("Filen %1 är ingen bild. Inga bilder lades till.").arg(name));
}

// Ignores files it cannot delete, so that the caller's own error is the one reported.
void removeAll(const QStringList &paths)
{
    for (const QString &path : paths)
        QFile::remove(path);
}

} // namespace

CaptureImportService::CaptureImportService(QString captureFolder, LocalQueueService queue)
    : m_folder(captureFolder.isEmpty() ? defaultCaptureFolder() : std::move(captureFolder)), m_queue(queue)
{
}

QString CaptureImportService::defaultCaptureFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("captures"));
}

std::optional<double> CaptureImportService::parseDecimal(const QString &text)
{
    return formats::readDecimal(text);
}

QCoro::Task<PendingFind> CaptureImportService::addCapture(QStringList imagePaths, QString kind, QString purchaseState,
                                                          QString askingPriceText)
{
    if (imagePaths.isEmpty())
        throw AppError(QStringLiteral("Välj minst en bild."));
    if (!kKinds.contains(kind))
        throw AppError(QStringLiteral("Okänd fyndtyp: %1").arg(kind));
    if (!kPurchaseStates.contains(purchaseState))
        throw AppError(QStringLiteral("Okänt köpläge: %1").arg(purchaseState));
    // A separate pass before any copying: if the third of five files is no image, the first two
    // have not been copied either.
    for (const QString &path : imagePaths)
        checkIsImage(path);

    SettingsService settingsService;
    const AppSettings settings = co_await settingsService.load();
    if (!settings.userId)
        throw AppError(QStringLiteral("Ingen användare är inloggad."));

    PendingFind entry;
    // Also the first part of each photo's file name, which keeps different captures apart in the
    // shared folder.
    entry.localId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    entry.ownerId = *settings.userId;
    entry.kind = kind;
    entry.askingPrice = parseDecimal(askingPriceText);
    entry.purchaseState = purchaseState;

    if (!QDir().mkpath(m_folder))
        throw AppError(QStringLiteral("Kunde inte skapa mappen %1 för fotona.").arg(m_folder));
    // One flat folder, one name per photo: the queue deletes the files but never
    // folders, so nothing is left behind once the find is uploaded.
    QStringList copies;
    for (qsizetype i = 0; i < imagePaths.size(); ++i) {
        const QFileInfo source(imagePaths[i]);
        const QString suffix = source.suffix().toLower();
        // The original's suffix is kept only if it is one to five ASCII letters or digits. IMG.JPG
        // as the first photo becomes localId-1.jpg; scan.backup, with six letters, becomes
        // localId-1.
        const bool plainSuffix = !suffix.isEmpty() && suffix.size() <= 5
            && std::all_of(suffix.begin(), suffix.end(),
                           [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 128; });
        const QString target = QDir(m_folder).filePath(QStringLiteral("%1-%2%3")
                                                           .arg(entry.localId)
                                                           .arg(i + 1)
                                                           .arg(plainSuffix ? QLatin1Char('.') + suffix : QString()));
        if (!QFile::copy(source.absoluteFilePath(), target)) {
            removeAll(copies);
            // Both texts go into one arg call, so a %2 inside a file name is not taken for a
            // placeholder.
            throw AppError(QStringLiteral("Kunde inte kopiera %1 till %2.").arg(source.fileName(), m_folder));
        }
        // A copy of a read-only original would be read-only too, and Windows refuses
        // to delete such a file after the upload.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
        copies.append(QFileInfo(target).absoluteFilePath());
    }
    entry.imagePaths = copies;

    std::exception_ptr failure;
    try {
        co_await m_queue.add(entry);
    } catch (...) {
        failure = std::current_exception();
    }
    // Without an entry in the queue nothing would delete these copies later, so they go before the
    // same exception is passed on.
    if (failure) {
        removeAll(copies);
        std::rethrow_exception(failure);
    }
    co_return entry;
}
