// Fills the demo profile of scripts/run.sh with two queued captures of real photo
// files, owned by agneta, so that a new user signs in and watches them upload. Only a
// new profile is filled: the demo database keeps the finds made from them, so filling
// an existing profile again would pile up the same finds at every start. Every start
// points the profile at this run's server.
#include "platform/Preferences.h"
#include "services/CaptureImportService.h"
#include "services/LocalQueueService.h"
#include "services/SettingsService.h"

#include <QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

QString photo(const QString &folder, const QString &name, const QString &text, QColor from, QColor to)
{
    QImage image(1600, 1200, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 1600, 1200);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(120);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, text);
    painter.end();
    const QString path = QDir(folder).filePath(name);
    image.save(path, "JPG", 88);
    return path;
}

QCoro::Task<int> fill(QString folder)
{
    if (QFileInfo::exists(preferencesFilePath())) {
        // This run's server may listen on another port than the one the profile was made for.
        co_await SettingsService().setServerUrl(defaultServerUrl());
        const QList<PendingFind> queued = co_await LocalQueueService().load();
        std::printf("Demoprofilen finns redan; dess kö har %lld poster.\n", qlonglong(queued.size()));
        co_return 0;
    }
    const AppSettings settings = co_await SettingsService().load();
    if (!settings.userId)
        co_await SettingsService().save(QStringLiteral("Agneta Lind"), QStringLiteral("owner"), defaultServerUrl(), 1,
                                        QStringLiteral("agneta"));
    const QStringList chair{
        photo(folder, QStringLiteral("stol-1.jpg"), QStringLiteral("Pinnstol"), QColor(0x8d6e63), QColor(0x3e2723)),
        photo(folder, QStringLiteral("stol-2.jpg"), QStringLiteral("Pinnstol, rygg"), QColor(0xa1887f),
              QColor(0x4e342e))};
    co_await CaptureImportService().addCapture(chair, QStringLiteral("second_hand"), QStringLiteral("bought"),
                                               QStringLiteral("150"));
    const QStringList book{photo(folder, QStringLiteral("bok.jpg"), QStringLiteral("Nils Holgersson"), QColor(0x5c6bc0),
                                 QColor(0x1a237e))};
    co_await CaptureImportService().addCapture(book, QStringLiteral("book"), QStringLiteral("unknown"), QString());
    std::printf("Demoprofilens kö har två fynd som väntar på uppladdning.\n");
    co_return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The app's own names: the same preference store and capture folder.
    QCoreApplication::setOrganizationName(QStringLiteral("Plocktornet"));
    QCoreApplication::setApplicationName(QStringLiteral("Plocktornet"));
    QTemporaryDir originals;
    int result = 1;
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
        try {
            result = co_await fill(originals.path());
        } catch (const std::exception &e) {
            std::fprintf(stderr, "Demoprofilen kunde inte fyllas: %s\n", e.what());
        }
        done = true;
        app.quit();
    };
    auto task = run();
    if (!done)
        app.exec();
    return result;
}
