// Scrolling benchmark: frames per second drawn while the home page with its latest
// finds and their thumbnails scrolls, and while the gallery of 30 photos moves from
// picture to picture, in a real window against a loopback server. Run it through
// scripts/bench.sh scroll (a virtual X server with the software renderer).
#include "AppMain.h"
#include "HttpServer.h"
#include "MemorySecretStore.h"
#include "PlocktornApp.h"
#include "Report.h"
#include "platform/SecretStore.h"
#include "screens/GalleryScreen.h"
#include "screens/HomeScreen.h"
#include "screens/Navigation.h"
#include "services/SettingsService.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTest>

#include <cstdio>

namespace {

QByteArray jpeg(int width, int height, int seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor::fromHsv((seed * 37) % 360, 160, 200));
    gradient.setColorAt(1, QColor::fromHsv((seed * 37 + 120) % 360, 200, 90));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

QByteArray findsJson(int count)
{
    QJsonArray finds;
    for (int i = 1; i <= count; ++i)
        finds.append(QJsonObject{{"public_id", QStringLiteral("F%1").arg(i)},
                                 {"kind", "second_hand"},
                                 {"status", "ready"},
                                 {"title", QStringLiteral("Fynd %1").arg(i)},
                                 {"owner_id", 3},
                                 {"asking_price", 100.0 * i},
                                 {"created_at", "2026-12-01T10:00:00Z"}});
    return QJsonDocument(finds).toJson(QJsonDocument::Compact);
}

QQuickItem *scrollableIn(QQuickItem *item)
{
    if (item->isVisible() && item->inherits("QQuickFlickable")
        && item->property("contentHeight").toReal() > item->height() + 100)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = scrollableIn(child))
            return found;
    }
    return nullptr;
}

// Frames swapped while `step` runs every few milliseconds for `ms`.
double framesPerSecond(QQuickWindow *window, int ms, const std::function<void(qint64 elapsed)> &step)
{
    int frames = 0;
    const auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&frames] { ++frames; });
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        step(clock.elapsed());
        QTest::qWait(4);
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    QObject::disconnect(connection);
    return frames / seconds;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    configureApplication();
    QStandardPaths::setTestModeEnabled(true); // a profile of its own, never the user's
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();

    const QByteArray finds = findsJson(10);
    const QByteArray thumbnail = jpeg(360, 360, 1);
    plocktorn::http::HttpServer server;
    server.setHandler([&](const plocktorn::http::HttpRequest &request, const plocktorn::http::HttpResponder &reply) {
        using plocktorn::http::HttpReply;
        if (request.path == QLatin1String("/health"))
            reply.send(HttpReply::bytes(200, R"({"status":"ok"})", "application/json"));
        else if (request.path == QLatin1String("/api/finds"))
            reply.send(HttpReply::bytes(200, finds, "application/json"));
        else if (request.path == QLatin1String("/api/booklists"))
            reply.send(HttpReply::bytes(200, "[]", "application/json"));
        else if (request.path.endsWith(QLatin1String("/thumbnail")))
            reply.send(HttpReply::bytes(200, thumbnail, "image/jpeg"));
        else
            reply.send(HttpReply::bytes(404, R"({"detail":"Finns inte"})", "application/json"));
    });
    if (!server.listen(0))
        return 1;

    MemorySecretStore secrets;
    secrets.values.insert(SessionService::accessTokenKey, QStringLiteral("A"));
    secrets.values.insert(SessionService::refreshTokenKey, QStringLiteral("R"));
    bool saved = false;
    auto save = [&]() -> QCoro::Task<> {
        co_await SettingsService().save(QStringLiteral("Cilla Lind"), QStringLiteral("member"), server.baseUrl(), 3,
                                        QStringLiteral("cilla"));
        saved = true;
    };
    auto saving = save();
    for (int waited = 0; !saved && waited < 5000; waited += 10)
        QTest::qWait(10);

    PlocktornApp root(secrets);
    QQmlApplicationEngine engine;
    configureEngine(engine);
    engine.setInitialProperties({{QStringLiteral("app"), QVariant::fromValue(&root)}});
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Plocktornet/Main.qml")));
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window || !QTest::qWaitForWindowExposed(window))
        return 1;
    QTest::qWait(3000); // boot, first refresh, thumbnails
    auto *home = qobject_cast<HomeScreen *>(root.bootstrap()->navigator()->top());
    QQuickItem *flickable = scrollableIn(window->contentItem());
    if (!home || !flickable) {
        std::fprintf(stderr, "the home page did not come up scrollable\n");
        return 1;
    }
    const qreal range = flickable->property("contentHeight").toReal() - flickable->height();
    const double homeFps = framesPerSecond(window, 3000, [&](qint64 elapsed) {
        const qreal phase = std::fmod(elapsed / 1500.0, 2.0); // down and up again
        flickable->setProperty("contentY", range * (phase < 1 ? phase : 2 - phase));
    });

    QList<SwipeGalleryItem> items;
    for (int i = 0; i < 30; ++i)
        items.append({jpeg(1600, 1200, i + 2), QStringLiteral("Fynd"), QStringLiteral("Bild %1 av 30").arg(i + 1)});
    const UiServices ui = root.services();
    auto gallery = openSwipeImageGallery(ui, 0, items);
    QTest::qWait(1500);
    auto *screen = qobject_cast<GalleryScreen *>(root.bootstrap()->navigator()->top());
    if (!screen)
        return 1;
    qint64 lastMove = -1000;
    const double galleryFps = framesPerSecond(window, 6000, [&](qint64 elapsed) {
        if (elapsed - lastMove >= 300) { // a move takes 220 ms
            lastMove = elapsed;
            screen->go(1);
        }
    });
    bool ok = boundRow("home page, 8 latest finds, scrolling", homeFps, -1, "fps", 60, true);
    ok &= boundRow("gallery of 30 photos, moving", galleryFps, -1, "fps", 60, true);
    std::printf("  (the gallery ended at photo %d of 30)\n", screen->index() + 1);
    screen->close();
    return ok ? 0 : 1;
}
