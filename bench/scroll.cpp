// Scrolling benchmark: frames per second drawn while the home page with its latest
// finds and their thumbnails scrolls, while the finds list with 5,000 rows scrolls (its
// frames and CPU beside a bare list of the same rows), and while the gallery of 30 photos
// moves from picture to picture, in a real window against a loopback server. Run it
// through scripts/bench.sh scroll (a virtual X server with the software renderer).
#include "Report.h"
#include "SignedInApp.h"
#include "screens/FindsScreen.h"
#include "screens/GalleryScreen.h"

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
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <memory>

#include <sys/resource.h>

namespace {

// Builds the whole answer to /api/finds as one compact array, numbered from 1. Id, title and price
// follow the number (find 5000 asks 500,000), while the other fields are the same in each row. A
// count of 0 gives an empty array.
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

// Depth-first search that tests an item before its children, so the outermost match wins. Returns
// null when nothing qualifies, which the callers check before they scroll.
QQuickItem *scrollableIn(QQuickItem *item)
{
    // The class is tested by name, which also accepts subclasses such as ListView without a
    // private Qt header. Content must exceed the view by more than 100 px: a view 600 px high
    // needs over 700 px. That leaves out flickables with next to nothing to scroll and keeps the
    // scroll range above zero.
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
    // Shared with the slot: frameSwapped comes from the render thread queued, and a count
    // still queued when this returns would otherwise land on a stack frame long gone.
    const auto frames = std::make_shared<int>(0);
    const auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [frames] { ++*frames; });
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        step(clock.elapsed());
        QTest::qWait(4);
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    QObject::disconnect(connection);
    return *frames / seconds;
}

// CPU time of the whole process (every thread, the renderer's included), in ms.
double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Both parts of a timeval become milliseconds: 2 s and 500,000 µs give 2,500.
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The result of one scrolling run, or the average of two; -1 stands for not measured.
struct Scrolled {
    double fps = -1;
    double cpuPerFrame = -1; // CPU ms per frame drawn (the two lists may draw different numbers)
};

// Scrolls `flickable` down at a steady 3,000 px/s (from the top again at its end) for `ms`.
Scrolled scrollSteadily(QQuickWindow *window, QQuickItem *flickable, int ms)
{
    // The distance contentY can travel: the content less the one view that is on screen. It is
    // read once, so the wrap point stays put even if a ListView revises its estimated content
    // height while it scrolls.
    const qreal range = flickable->property("contentHeight").toReal() - flickable->height();
    // A ListView's content need not start at 0, so the offsets below are counted from its origin.
    const qreal top = flickable->property("originY").toReal();
    const double cpuBefore = cpuMs();
    QElapsedTimer clock;
    clock.start();
    Scrolled scrolled;
    // 3 px per elapsed millisecond, wrapped by fmod: after 1,000 ms the list is 3,000 px down. A
    // run of 3,000 ms covers 9,000 px, about 86 rows of the bare list at 104 px each with spacing.
    scrolled.fps = framesPerSecond(
        window, ms, [&](qint64 elapsed) { flickable->setProperty("contentY", top + std::fmod(elapsed * 3.0, range)); });
    // Rate times seconds gives back the number of frames: 900 ms of CPU at 60 fps over 3 s is 180
    // frames, so 5 ms each.
    scrolled.cpuPerFrame = (cpuMs() - cpuBefore) / (scrolled.fps * double(clock.nsecsElapsed()) / 1e9);
    return scrolled;
}

// The anchor of the finds list: a bare list of the same rows (the screen's own row model),
// each a rounded box with a grey square and the row's texts, in a window of the same size.
const char bareListQml[] = R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
ApplicationWindow {
    required property var rows
    width: 1280
    height: 720
    visible: true
    ListView {
        objectName: "bareList"
        anchors.fill: parent
        model: rows
        spacing: 8
        delegate: Rectangle {
            required property string title
            required property string summary
            required property string categoryLine
            required property string placeLine
            required property string purchaseLine
            width: ListView.view.width - 24
            x: 12
            height: 96
            radius: 12
            border.color: "#e0e0e0"
            Rectangle { x: 12; y: 12; width: 72; height: 72; color: "#eeeeee" }
            Column {
                x: 96
                y: 12
                width: parent.width - 108
                Label { text: title; font.bold: true; elide: Text.ElideRight; width: parent.width }
                Label { text: summary; elide: Text.ElideRight; width: parent.width }
                Label { text: categoryLine; elide: Text.ElideRight; width: parent.width }
                Label { text: placeLine + "  " + purchaseLine; elide: Text.ElideRight; width: parent.width }
            }
        }
    }
}
)";

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    configureApplication();
    // The home shows the latest of them; the finds list all of them.
    SignedInApp signedIn(findsJson(5000), jpeg(360, 360, 1));
    QQuickWindow *window = signedIn.show();
    if (!window)
        return 1;
    PlocktornApp &root = signedIn.root();
    QQmlApplicationEngine &engine = signedIn.engine();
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

    // The finds list with every one of the 5,000 finds, then the bare list of its rows.
    home->openFinds();
    QTest::qWait(3000);
    auto *findsScreen = qobject_cast<FindsScreen *>(root.bootstrap()->navigator()->top());
    QQuickItem *findsList = scrollableIn(window->contentItem());
    if (!findsScreen || !findsList || findsScreen->rows()->rowCount() != 5000) {
        std::fprintf(stderr, "the finds list did not come up with 5,000 rows\n");
        return 1;
    }
    QQmlComponent bareComponent(&engine);
    bareComponent.setData(bareListQml, QUrl(QStringLiteral("qrc:/bench/BareList.qml")));
    std::unique_ptr<QObject> bareObject(bareComponent.createWithInitialProperties(
        {{QStringLiteral("rows"), QVariant::fromValue(findsScreen->rows())}}));
    auto *bareWindow = qobject_cast<QQuickWindow *>(bareObject.get());
    auto *bareList = bareWindow ? bareWindow->findChild<QQuickItem *>(QStringLiteral("bareList")) : nullptr;
    if (!bareList) {
        for (const QQmlError &error : bareComponent.errors())
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
        return 1;
    }
    // Each in turn on its own, twice, so both see the same machine.
    Scrolled appList, bare;
    for (int round = 0; round < 2; ++round) {
        bareWindow->hide();
        window->show();
        if (!QTest::qWaitForWindowExposed(window))
            qWarning("the window was not shown");
        QTest::qWait(300);
        const Scrolled a = scrollSteadily(window, findsList, 3000);
        window->hide();
        bareWindow->show();
        if (!QTest::qWaitForWindowExposed(bareWindow))
            qWarning("the window was not shown");
        QTest::qWait(300);
        const Scrolled b = scrollSteadily(bareWindow, bareList, 3000);
        appList.fps = (round ? appList.fps : 0) + a.fps / 2;
        appList.cpuPerFrame = (round ? appList.cpuPerFrame : 0) + a.cpuPerFrame / 2;
        bare.fps = (round ? bare.fps : 0) + b.fps / 2;
        bare.cpuPerFrame = (round ? bare.cpuPerFrame : 0) + b.cpuPerFrame / 2;
    }
    bareWindow->hide();
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        qWarning("the window was not shown");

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
    ok &= boundRow("finds list, 5,000 rows, scrolling (vs bare list)", appList.fps, bare.fps, "fps", 60, true);
    ok &= ratioRow("finds list, 5,000 rows, CPU per frame (vs bare list)", appList.cpuPerFrame, bare.cpuPerFrame, "ms",
                   1.5);
    ok &= boundRow("gallery of 30 photos, moving", galleryFps, -1, "fps", 60, true);
    std::printf("  (the gallery ended at photo %d of 30)\n", screen->index() + 1);
    screen->close();
    return ok ? 0 : 1;
}
