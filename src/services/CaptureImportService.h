#pragma once

#include "Export.h"
#include "models/PendingFind.h"
#include "services/LocalQueueService.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

// Makes one pending find of photos that are already files on this computer. The
// photos are copied into the app's own capture folder first: the queue deletes its
// photo files once they are uploaded, and the user's originals must stay.
class PLOCKTORN_EXPORT CaptureImportService {
public:
    // An empty folder means the app's own: "captures" in its application-data folder.
    explicit CaptureImportService(QString captureFolder = QString(), LocalQueueService queue = LocalQueueService());

    QString captureFolder() const { return m_folder; }

    // Refuses the whole capture (nothing copied, nothing added) when a file is
    // missing or not an image, or when nobody is signed in. The owner is the
    // signed-in user; askingPriceText follows the decimal input rule.
    QCoro::Task<PendingFind> addCapture(QStringList imagePaths, QString kind = QStringLiteral("auto"),
                                        QString purchaseState = QStringLiteral("unknown"),
                                        QString askingPriceText = QString());

    // Deletes the photo copies in the capture folder that no queue entry names and no
    // queue text set aside in setAsideFolder mentions: what a process ended between
    // writing the queue and deleting a sent capture's copies left behind. Only plain
    // files named as this service names its copies; nothing while the queue does not
    // read. Returns how many went.
    QCoro::Task<int> removeStrayCopies(QString setAsideFolder) const;
    // The same at the start of the app, in the app's own folders; never fails.
    static QCoro::Task<> removeStrayCopiesAtStart();

    // Trimmed, every "," read as "."; anything that is not a finite number is no value.
    static std::optional<double> parseDecimal(const QString &text);
    static QString defaultCaptureFolder();

private:
    QString m_folder;
    LocalQueueService m_queue;
};
