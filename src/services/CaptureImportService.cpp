#include "services/CaptureImportService.h"

#include "models/Formats.h"

#include "models/Errors.h"
#include "services/SettingsService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace {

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
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead() || !reader.size().isValid())
        throw AppError(QStringLiteral("Filen %1 är ingen bild. Inga bilder lades till.").arg(name));
}

void removeAll(const QStringList &paths)
{
    for (const QString &path : paths)
        QFile::remove(path);
}

// The name of a copy: the capture's id, the photo's number and maybe a plain suffix.
const QRegularExpression kCopyName(QStringLiteral("^([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})"
                                                  "-[0-9]+(\\.[a-z0-9]{1,5})?$"));

// Every text of a queue set aside in folder: the copies their entries name stay.
QString setAsideTexts(const QString &folder)
{
    QString texts;
    const QFileInfoList files
        = QDir(folder).entryInfoList({LocalQueueService::setAsidePrefix + QLatin1Char('*')}, QDir::Files);
    for (const QFileInfo &info : files) {
        QFile file(info.filePath());
        if (!info.isSymLink() && file.open(QIODevice::ReadOnly))
            texts += QString::fromUtf8(file.readAll());
    }
    return texts;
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
    for (const QString &path : imagePaths)
        checkIsImage(path);

    SettingsService settingsService;
    const AppSettings settings = co_await settingsService.load();
    if (!settings.userId)
        throw AppError(QStringLiteral("Ingen användare är inloggad."));

    PendingFind entry;
    entry.localId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    entry.ownerId = *settings.userId;
    entry.kind = kind;
    entry.askingPrice = parseDecimal(askingPriceText);
    entry.purchaseState = purchaseState;

    // The copies are made in the same turn of the queue as the entry that names them,
    // so a sweep for stray copies never sees one whose entry is not written yet.
    QStringList copies;
    const QString folder = m_folder;
    const std::function<void(PendingFind &)> copy = [&copies, &imagePaths, &folder](PendingFind &added) {
        if (!QDir().mkpath(folder))
            throw AppError(QStringLiteral("Kunde inte skapa mappen %1 för fotona.").arg(folder));
        // One flat folder, one name per photo: the queue deletes the files but never
        // folders, so nothing is left behind once the find is uploaded.
        for (qsizetype i = 0; i < imagePaths.size(); ++i) {
            const QFileInfo source(imagePaths[i]);
            const QString suffix = source.suffix().toLower();
            const bool plainSuffix = !suffix.isEmpty() && suffix.size() <= 5
                && std::all_of(suffix.begin(), suffix.end(),
                               [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 128; });
            const QString target = QDir(folder).filePath(QStringLiteral("%1-%2%3")
                                                             .arg(added.localId)
                                                             .arg(i + 1)
                                                             .arg(plainSuffix ? QLatin1Char('.') + suffix : QString()));
            if (!QFile::copy(source.absoluteFilePath(), target))
                throw AppError(QStringLiteral("Kunde inte kopiera %1 till %2.").arg(source.fileName(), folder));
            copies.append(QFileInfo(target).absoluteFilePath());
            // A copy of a read-only original would be read-only too, and Windows refuses
            // to delete such a file after the upload.
            QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
        }
        added.imagePaths = copies;
    };

    std::exception_ptr failure;
    try {
        co_await m_queue.add(entry, copy);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        removeAll(copies);
        std::rethrow_exception(failure);
    }
    entry.imagePaths = copies;
    co_return entry;
}

QCoro::Task<int> CaptureImportService::removeStrayCopies(QString setAsideFolder) const
{
    int removed = 0;
    const QString folder = m_folder;
    const std::function<void()> sweep = [&removed, &folder, &setAsideFolder] {
        const QString inside = QFileInfo(folder).canonicalFilePath();
        if (inside.isEmpty())
            return;
        QSet<QString> named;
        for (const PendingFind &entry : LocalQueueService::_loadUnlocked()) {
            for (const QString &path : entry.imagePaths)
                named.insert(QFileInfo(path).canonicalFilePath());
        }
        const QString setAside = setAsideTexts(setAsideFolder);
        const QFileInfoList files = QDir(inside).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QFileInfo &file : files) {
            const QRegularExpressionMatch copy = kCopyName.match(file.fileName());
            if (!copy.hasMatch() || file.isSymLink() || named.contains(file.canonicalFilePath())
                || setAside.contains(copy.captured(1)))
                continue;
            if (QFile::remove(file.filePath()))
                ++removed;
        }
    };
    co_await LocalQueueService::_locked(sweep);
    co_return removed;
}

QCoro::Task<> CaptureImportService::removeStrayCopiesAtStart()
{
    try {
        const CaptureImportService captures;
        const QString setAside = LocalQueueService::defaultSetAsideFolder();
        co_await captures.removeStrayCopies(setAside);
    } catch (...) {
        // An unreadable queue or a locked folder: the copies wait for the next start.
    }
}
