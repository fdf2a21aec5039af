/*
 * Tests an image gallery on two levels. The rule tests call GalleryScreen and GalleryZoom directly
 * and compare index, counter, arrows, scale and offset. The page tests load inline QML into a real
 * window through loadWindow(), send keys and mouse events, and read the outcome from the same C++
 * objects; those about downloaded images put an ApiService in front of a FakeServer. init() builds
 * a fresh environment for each test, and cleanup() takes it apart from the window inwards, then
 * fails the test if QML or Qt warnings are left over.
 */
#include "FakeServer.h"
#include "TestEnv.h"

#include "AppMain.h"
#include "ScreenHarness.h"
#include "screens/GalleryScreen.h"
#include "screens/StackNavigator.h"
#include "services/ApiService.h"
#include "views/GalleryZoom.h"

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using HttpReply = plocktorn::http::HttpReply;

namespace {

// A photo-like picture: a gradient with a few shapes, so the screenshots show it whole.
QByteArray photo(int n, const QSize &size = QSize(600, 800))
{
    // The same n gives the same picture, and neighbouring values differ by 70 degrees of hue, so
    // pages can be told apart in a screenshot. The modulo keeps the hue within 0 to 359: n = 5
    // gives 350 at the top and (350 + 40) % 360 = 30 at the bottom.
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor::fromHsv((n * 70) % 360, 120, 230));
    sky.setColorAt(1, QColor::fromHsv((n * 70 + 40) % 360, 160, 120));
    p.fillRect(image.rect(), sky);
    p.setBrush(QColor(250, 240, 210));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(size.width() * 0.3, size.height() * 0.45), size.height() * 0.22, size.height() * 0.22);
    p.setBrush(QColor(60, 40, 30));
    p.drawRect(QRectF(size.width() * 0.5, size.height() * 0.55, size.width() * 0.4, size.height() * 0.35));
    // Painting has to be finished before the image is encoded below.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

// Captions count from 1 while the picture number counts from 0, so the first of three items is
// photo(0) with "Bild 1 av 3".
QList<SwipeGalleryItem> items(int count)
{
    QList<SwipeGalleryItem> list;
    for (int i = 0; i < count; ++i)
        list.append(
            {photo(i), QStringLiteral("Teakfåtölj, 1960-tal"), QStringLiteral("Bild %1 av %2").arg(i + 1).arg(count)});
    return list;
}

// Items without picture bytes, for tests that look only at indexes and signals and so need no
// image encoded.
QList<SwipeGalleryItem> blankItems(int count)
{
    return QList<SwipeGalleryItem>(count, SwipeGalleryItem{QByteArray(), QStringLiteral("Fyndbild"), QString()});
}

} // namespace

// The gallery's rules as C++ tables, then the page itself in a window.
class TestGallery : public QObject {
    Q_OBJECT
    TestEnv *env = nullptr;
    // Supplies the services that the screens are built with, so it has to outlive them; cleanup()
    // resets it after shown.
    std::unique_ptr<ScriptedUi> ui;

    // Builds a screen without a window. The zoom is reported for screen->index() and not for
    // start, because start may have been clamped and a report for a page that is not current is
    // ignored (see zoomAndSettle).
    std::unique_ptr<GalleryScreen> gallery(int count, int start, bool zoomed = false)
    {
        auto screen = std::make_unique<GalleryScreen>(ui->services(), blankItems(count), start);
        screen->reportZoom(screen->index(), zoomed);
        return screen;
    }

    // Owns the loaded root objects. The window pointer below points into them and dangles as soon
    // as the engine is reset.
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
    std::unique_ptr<GalleryScreen> shown; // outlives the window showing it

    // Call it once in a test: the assignment destroys the earlier screen at once, while the window
    // showing it lives until loadWindow() replaces the engine.
    GalleryScreen &show(QList<SwipeGalleryItem> list, int start)
    {
        shown = std::make_unique<GalleryScreen>(ui->services(), std::move(list), start);
        load(shown.get());
        return *shown;
    }

    void load(GalleryScreen *screen)
    {
        // The variant carries the pointer with its own type, which the typed required property in
        // the QML needs to accept it.
        loadWindow({{QStringLiteral("gallery"), QVariant::fromValue(screen)}}, R"(
ApplicationWindow {
    required property GalleryScreen gallery
    width: 900; height: 600; visible: true
    Material.theme: Material.Light
    SwipeImageGallery { anchors.fill: parent; screen: gallery }
})");
    }

    // A window of the given QML (the imports added) with its required properties.
    void loadWindow(const QVariantMap &properties, const QByteArray &qml)
    {
        // Replacing the engine also destroys a window loaded earlier in the test.
        engine = std::make_unique<QQmlApplicationEngine>();
        configureEngine(*engine);
        // Has to come before loadData(): the root object is created there, and creation fails if a
        // required property has no value.
        engine->setInitialProperties(properties);
        engine->loadData("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.Material\n"
                         "import Plocktornet\n"
                         + qml);
        // loadData() returns nothing, so a QML error shows up here as an empty list of root
        // objects.
        QVERIFY(!engine->rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // The page tests send keys and look at the focus item, so the window must be active before
        // the test goes on.
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
    }

    void screenshot(const QString &name) { QVERIFY(saveScreenshot(window, name, 400)); }

private Q_SLOTS:
    void initTestCase()
    {
        configureApplication();
        collectWarnings();
    }
    void init()
    {
        env = new TestEnv;
        ui = std::make_unique<ScriptedUi>();
        // The result is dropped on purpose: warnings from before this point must not count against
        // the test about to run.
        takeWarnings();
    }
    // The order matters. The window goes first because its QML refers to the screen, then the
    // screen, then the services it was built with, and the environment last. Warnings are taken
    // after all that, so one raised during the teardown fails the test too. Objects local to a
    // test are already gone when this runs, so a test whose QML uses them has to reset the engine
    // itself.
    void cleanup()
    {
        engine.reset();
        window = nullptr;
        shown.reset();
        ui.reset();
        delete env;
        const QStringList warnings = takeWarnings();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    // A start outside the list moves to the nearest end: with 3 items, -1 becomes 0 and 7 becomes
    // 2. With no items the index is 0 although there is no such page, so code has to ask empty()
    // first.
    void startIndexIsClamped_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("expected");
        QTest::newRow("negative") << 3 << -1 << 0;
        QTest::newRow("first") << 3 << 0 << 0;
        QTest::newRow("last") << 3 << 2 << 2;
        QTest::newRow("beyond the last") << 3 << 7 << 2;
        QTest::newRow("one item") << 1 << 5 << 0;
        QTest::newRow("no items") << 0 << 3 << 0;
    }
    void startIndexIsClamped()
    {
        QFETCH(int, count);
        QFETCH(int, start);
        QFETCH(int, expected);
        auto screen = gallery(count, start);
        QCOMPARE(screen->index(), expected);
        QCOMPARE(screen->empty(), count == 0);
        // The counter is one-based: 3 items with start 7 end on index 2 and show "3 / 3". Without
        // items there is no counter text.
        QCOMPARE(screen->counterText(), count ? QStringLiteral("%1 / %2").arg(expected + 1).arg(count) : QString());
    }

    // Zooming hides both arrows and blocks both steps, even on a middle page that has neighbours
    // on either side.
    void arrowsAndSteps_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("zoomed");
        QTest::addColumn<bool>("previous");
        QTest::addColumn<bool>("next");
        QTest::addColumn<int>("back"); // page asked for by go(-1), -1 when none
        QTest::addColumn<int>("forward"); // by go(+1)
        QTest::newRow("one item") << 1 << 0 << false << false << false << -1 << -1;
        QTest::newRow("first") << 3 << 0 << false << false << true << -1 << 1;
        QTest::newRow("middle") << 3 << 1 << false << true << true << 0 << 2;
        QTest::newRow("last") << 3 << 2 << false << true << false << 1 << -1;
        QTest::newRow("middle, zoomed") << 3 << 1 << true << false << false << -1 << -1;
    }
    void arrowsAndSteps()
    {
        QFETCH(int, count);
        QFETCH(int, index);
        QFETCH(bool, zoomed);
        QFETCH(bool, previous);
        QFETCH(bool, next);
        QFETCH(int, back);
        QFETCH(int, forward);
        auto screen = gallery(count, index, zoomed);
        QCOMPARE(screen->previousVisible(), previous);
        QCOMPARE(screen->nextVisible(), next);
        QCOMPARE(screen->swipeEnabled(), !zoomed);
        QCOMPARE(screen->panelShown(), !zoomed);

        // Both steps are asked for in a row from the same page, since go() only emits a request.
        // The middle row therefore expects 0 and then 2, not 0 and then 1.
        QSignalSpy requested(screen.get(), &GalleryScreen::pageRequested);
        screen->go(-1);
        screen->go(+1);
        QList<int> pages;
        for (const auto &call : requested)
            pages.append(call.at(0).toInt());
        // The -1 entries are left out because a refused step emits no signal: the first page, with
        // -1 and 1, expects just the list {1}.
        QList<int> expected;
        for (const int page : {back, forward})
            if (page >= 0)
                expected.append(page);
        QCOMPARE(pages, expected);
        QCOMPARE(screen->index(), index); // the index follows the pager, not the request
    }

    void zoomAndSettle()
    {
        auto screen = gallery(3, 1);
        QSignalSpy changed(screen.get(), &GalleryScreen::zoomedChanged);
        screen->reportZoom(0, true); // a page that is not current
        QVERIFY(!screen->zoomed());
        screen->reportZoom(1, true);
        screen->reportZoom(1, true); // the same report again changes nothing
        // Three reports have been made by now, but only the one that changed the state of the
        // current page may emit.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(screen->counterText(), QStringLiteral("2 / 3 · zoomad"));
        screen->go(1);
        QCOMPARE(screen->index(), 1);

        QSignalSpy requested(screen.get(), &GalleryScreen::pageRequested);
        screen->showItem(1); // the current item's thumbnail
        QCOMPARE(requested.size(), 0);

        // settle() tells the screen which page the pager came to rest on. It is what moves the
        // index, and it also clears the zoom, so the suffix is gone from the counter.
        screen->settle(2);
        QCOMPARE(screen->index(), 2);
        QVERIFY(!screen->zoomed());
        QCOMPARE(screen->counterText(), QStringLiteral("3 / 3"));
    }

    // A caption of spaces alone counts as blank. Both items have the same title, so only the
    // caption can make the difference.
    void captionShownWhenNotBlank()
    {
        QList<SwipeGalleryItem> list{{QByteArray(), QStringLiteral("Lampa"), QStringLiteral("  ")},
                                     {QByteArray(), QStringLiteral("Lampa"), QStringLiteral("Bild 2 av 2")}};
        GalleryScreen screen(ui->services(), list, 0);
        QVERIFY(!screen.captionVisible());
        screen.settle(1);
        QVERIFY(screen.captionVisible());
        QCOMPARE(screen.itemTitle(), QStringLiteral("Lampa"));
    }

    // The limit is exclusive: a scale of 1.02 is kept as it is but does not count as zoomed, while
    // 1.021 does. The scale itself is held between 1 and 6, so a factor of 0.5 ends at 1 and a
    // factor of 10 at 6.
    void zoomThreshold_data()
    {
        QTest::addColumn<qreal>("factor");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<bool>("zoomed");
        QTest::newRow("1.01 is not zoomed") << 1.01 << 1.01 << false;
        QTest::newRow("1.02 is not zoomed") << 1.02 << 1.02 << false;
        QTest::newRow("just above") << 1.021 << 1.021 << true;
        QTest::newRow("out below the whole page") << 0.5 << 1.0 << false;
        QTest::newRow("beyond the largest") << 10.0 << 6.0 << true;
    }
    void zoomThreshold()
    {
        QFETCH(qreal, factor);
        QFETCH(qreal, scale);
        QFETCH(bool, zoomed);
        GalleryZoom zoom;
        zoom.setViewSize(QSizeF(400, 300));
        // Attached after setViewSize(), so that only the zooming below is counted.
        QSignalSpy reports(&zoom, &GalleryZoom::zoomReported);
        zoom.zoomBy(factor, QPointF(200, 150));
        zoom.finish();
        QCOMPARE(zoom.scale(), scale);
        QCOMPARE(zoom.zoomed(), zoomed);
        // zoomBy() and finish() together give two reports, also when the state stays unzoomed.
        // Listeners must therefore cope with repeats, as reportZoom() does.
        QCOMPARE(reports.size(), 2);
        QCOMPARE(reports.last().at(0).toBool(), zoomed);
    }

    void doubleTapKeepsTheTappedPoint()
    {
        GalleryZoom zoom;
        zoom.setViewSize(QSizeF(400, 300));
        QSignalSpy reports(&zoom, &GalleryZoom::zoomReported);
        zoom.doubleTap(); // no tap-down seen: around the corner
        QCOMPARE(zoom.scale(), 2.5);
        QCOMPARE(zoom.map(QPointF(0, 0)), QPointF(0, 0));
        // The second double tap goes back to the whole page and clears the offset, so the next
        // part starts from scale 1 at (0, 0).
        zoom.doubleTap();
        QCOMPARE(zoom.scale(), 1.0);
        QCOMPARE(zoom.offset(), QPointF(0, 0));

        zoom.tapDown(QPointF(100, 50));
        zoom.doubleTap();
        QCOMPARE(zoom.scale(), 2.5);
        // The tapped point stays put because the offset makes up for the growth: (100, 50) - 2.5 *
        // (100, 50) = (-150, -75), and 2.5 * (100, 50) + (-150, -75) is (100, 50) again.
        QCOMPARE(zoom.map(QPointF(100, 50)), QPointF(100, 50));
        QCOMPARE(reports.size(), 3);
        QCOMPARE(reports.last().at(0).toBool(), true);

        // A wheel turn keeps the point under the mouse too.
        const QPointF before = QPointF(240, 200);
        // Undoes map() to find the page point under the mouse: (240 + 150) / 2.5 = 156 and (200 +
        // 75) / 2.5 = 110. After the wheel turn that page point has to map to the same place in
        // the view.
        const QPointF page = (before - zoom.offset()) / zoom.scale();
        zoom.wheel(120, before);
        QVERIFY(zoom.scale() > 2.5);
        QCOMPARE(zoom.map(page), before);
    }

    // The margin is 120 page units and grows with the scale. At scale 1 the upward drag stops at
    // 300 - (300 + 120) = -120. In the row that stays within, -100 is far from both lower limits,
    // -640 across and 300 - 2 * (300 + 120) = -540 down.
    void dragStopsAtTheMargin_data()
    {
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<QPointF>("drag");
        QTest::addColumn<QPointF>("offset");
        QTest::newRow("whole page, far right") << 1.0 << QPointF(500, 0) << QPointF(120, 0);
        QTest::newRow("whole page, far up") << 1.0 << QPointF(0, -500) << QPointF(0, -120);
        QTest::newRow("zoomed, within") << 2.0 << QPointF(-100, -100) << QPointF(-100, -100);
        // At 2x the view may reach 120 page units past the far edge: 400 - 2 * (400 + 120).
        QTest::newRow("zoomed, far left") << 2.0 << QPointF(-5000, 0) << QPointF(-640, 0);
    }
    void dragStopsAtTheMargin()
    {
        QFETCH(qreal, scale);
        QFETCH(QPointF, drag);
        QFETCH(QPointF, offset);
        GalleryZoom zoom;
        zoom.setViewSize(QSizeF(400, 300));
        // Zooming about the origin leaves the offset at (0, 0), so the offset after panBy() is the
        // drag itself, cut at the margin.
        zoom.zoomBy(scale, QPointF(0, 0));
        zoom.panBy(drag);
        QCOMPARE(zoom.offset(), offset);
    }

    void openedOnTheNavigator()
    {
        // The screen is on the navigator as soon as the call returns, before the task is run to
        // its end. The start 9 is clamped to 1, the last of two items.
        auto opened = openSwipeImageGallery(ui->services(), 9, blankItems(2));
        QCOMPARE(ui->navigator.opened.size(), 1);
        auto *screen = qobject_cast<GalleryScreen *>(ui->navigator.opened.first().data());
        QVERIFY(screen);
        QCOMPARE(screen->index(), 1);
        QCOMPARE(screen->page(), QStringLiteral("SwipeImageGallery"));
        // Must come before runTask(), which waits for a task that ends only when the page is
        // closed.
        screen->close();
        runTask(std::move(opened)); // finishes once the page has closed
    }

    void itemsOfAFind()
    {
        FakeServer server;
        for (const int id : {4, 5})
            server.on(QStringLiteral("GET /api/finds/F1/images/%1/file").arg(id),
                      HttpReply::bytes(200, QByteArray("bild") + QByteArray::number(id), "image/jpeg"));
        ApiService api(server.baseUrl(), env->session());
        const auto list = runTask(downloadGalleryItems(&api, QStringLiteral("F1"), QString(), {4, 5}));
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[1].image, QByteArray("bild5"));
        QCOMPARE(list[1].title, QStringLiteral("Fyndbild"));
        // The caption counts the place in the list, not the image id: id 5 is the second of two.
        QCOMPARE(list[1].caption, QStringLiteral("Bild 2 av 2"));

        // Replaces the reply for image 5 only. One failed image makes the whole download throw,
        // with the status in the text, instead of giving a shorter list.
        server.on(QStringLiteral("GET /api/finds/F1/images/5/file"), HttpReply::bytes(500, {}, "application/json"));
        VERIFY_THROWS_TEXT(downloadGalleryItems(&api, QStringLiteral("F1"), QStringLiteral("Lampa"), {4, 5}),
                           "Exception: Kunde inte läsa bilden (500)");
    }

    void galleryPageWithKeysAndZoom()
    {
        GalleryScreen &screen = show(items(3), 0);
        // Gives the pager time to settle after loading; the index must still be the start page
        // afterwards.
        QTest::qWait(300);
        QCOMPARE(screen.index(), 0);

        QTest::keyClick(window, Qt::Key_Right);
        // Polled, because the key only asks for a page and the index follows once the pager has
        // moved.
        QTRY_COMPARE(screen.index(), 1);
        screenshot(QStringLiteral("gallery"));

        const QPoint centre(window->width() / 2, window->height() / 2);
        QTest::mouseDClick(window, Qt::LeftButton, {}, centre);
        QTRY_VERIFY(screen.zoomed());
        QCOMPARE(screen.counterText(), QStringLiteral("2 / 3 · zoomad"));
        QVERIFY(!screen.nextVisible());
        QTest::keyClick(window, Qt::Key_Right); // no step while zoomed
        // That nothing happens cannot be polled for, so the test waits long enough for a step to
        // have shown.
        QTest::qWait(300);
        QCOMPARE(screen.index(), 1);
        screenshot(QStringLiteral("gallery-zoomed"));

        QTest::mouseDClick(window, Qt::LeftButton, {}, centre);
        QTRY_VERIFY(!screen.zoomed());
        // Tab reaches the buttons and the thumbnails; the arrow keys still step from there.
        for (int i = 0; i < 10 && window->activeFocusItem()->objectName() != QStringLiteral("thumbnail0"); ++i)
            QTest::keyClick(window, Qt::Key_Tab);
        // The loop gives up after ten Tabs, so an unreachable thumbnail fails here instead of
        // hanging the test.
        QCOMPARE(window->activeFocusItem()->objectName(), QStringLiteral("thumbnail0"));
        QTest::keyClick(window, Qt::Key_Right);
        QTRY_COMPARE(screen.index(), 2);
        // The arrow key moved the page but not the focus, so Space still presses thumbnail0 and
        // jumps from page 2 straight to page 0.
        QTest::keyClick(window, Qt::Key_Space); // the focused thumbnail
        QTRY_COMPARE(screen.index(), 0);
        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY(screen.isClosed());
    }

    // A drag moves a zoomed picture by the distance dragged, step by step, without a
    // QML warning on the way.
    void dragPansAZoomedPictureByTheDistance()
    {
        show(items(1), 0);
        QTest::qWait(300);
        auto *image = findNamedInWindow(window, QStringLiteral("zoomable0"));
        QVERIFY(image);
        // The QML item hands out its GalleryZoom as a property, which lets the test read exact
        // offsets instead of comparing pixels.
        auto *zoom = image->property("zoom").value<GalleryZoom *>();
        QVERIFY(zoom);
        const QPoint centre(window->width() / 2, window->height() / 2);
        QTest::mouseDClick(window, Qt::LeftButton, {}, centre);
        QTRY_VERIFY(zoom->zoomed());
        QTest::qWait(400); // past the double-click interval
        // Empties the list, so that the check further down covers the drag alone.
        takeWarnings();

        const QPointF before = zoom->offset();
        QTest::mousePress(window, Qt::LeftButton, {}, centre);
        // Ten moves of (-10, -5) end at (-100, -50), where the button is released, so the release
        // adds no distance.
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(window, centre + QPoint(-10 * step, -5 * step), 16);
        QTest::mouseRelease(window, Qt::LeftButton, {}, centre + QPoint(-100, -50), 16);
        const QStringList warnings = takeWarnings();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
        // The full distance has to arrive: the first few pixels, moved before the drag is
        // recognised, may not be lost.
        QCOMPARE(zoom->offset() - before, QPointF(-100, -50));
        QVERIFY(zoom->zoomed());
    }

    void thumbnailsAndTiles()
    {
        FakeServer server;
        auto png = [](int n) { return HttpReply::bytes(200, photo(n, QSize(300, 200)), "image/jpeg"); };
        server.on(QStringLiteral("GET /api/finds/F1/thumbnail"), png(1));
        server.on(QStringLiteral("GET /api/finds/F2/thumbnail"), HttpReply::bytes(404, {}, "application/json"));
        FakeServer::Script never;
        // F3 gets a silent script in place of a reply; its request still counts among the five
        // awaited below.
        never.silent = true;
        server.on(QStringLiteral("GET /api/finds/F3/thumbnail"), never);
        server.on(QStringLiteral("GET /api/finds/F1/images/1/thumbnail"), png(2));
        server.on(QStringLiteral("GET /api/finds/F1/images/2/thumbnail"), HttpReply::bytes(500, {}, "text/plain"));
        ApiService api(server.baseUrl(), env->session());

        loadWindow({{QStringLiteral("client"), QVariant::fromValue(&api)}}, R"(
ApplicationWindow {
    id: w
    required property QtObject client
    property int taps: 0
    width: 520; height: 260; visible: true
    Material.theme: Material.Light
    Column {
        x: 16; y: 16; spacing: 16
        Row {
            spacing: 16
            Repeater {
                model: ["F1", "F2", "F3"]
                FindThumbnail { required property string modelData; width: 72; height: 72; client: w.client; publicId: modelData }
            }
        }
        Row {
            spacing: 16
            FindGalleryImage { objectName: "tile"; client: w.client; publicId: "F1"; imageId: 1; tappable: true; focus: true; onTapped: w.taps++ }
            FindGalleryImage { client: w.client; publicId: "F1"; imageId: 2; width: 92; height: 78 }
        }
    }
})");
        // Three finds and two gallery images make five requests. This waits for them to reach the
        // server, and the pause after it leaves time for the replies to be drawn.
        QTRY_COMPARE(server.requests.size(), 5);
        QTest::qWait(300);
        screenshot(QStringLiteral("image-views"));

        auto *tile = window->findChild<QQuickItem *>(QStringLiteral("tile"));
        QVERIFY(tile);
        // Keys go to the item with active focus. Space and Return each have to count as one tap,
        // which makes two.
        tile->forceActiveFocus();
        QTest::keyClick(window, Qt::Key_Space);
        QTest::keyClick(window, Qt::Key_Return);
        QCOMPARE(window->property("taps").toInt(), 2);
        engine.reset(); // before the client and the server go
    }

    // Rows are 100 high in a view of 300, so three are on screen. The cache buffer of 400 has
    // ListView build more rows below the edge, and those must not fetch until they are shown.
    void onlyRowsOnScreenFetch()
    {
        FakeServer server;
        for (int i = 0; i < 40; ++i)
            server.on(QStringLiteral("GET /api/finds/F%1/thumbnail").arg(i),
                      HttpReply::bytes(200, photo(i, QSize(60, 60)), "image/jpeg"));
        ApiService api(server.baseUrl(), env->session());
        loadWindow({{QStringLiteral("client"), QVariant::fromValue(&api)}}, R"(
ApplicationWindow {
    id: w
    required property QtObject client
    width: 200; height: 300; visible: true
    ListView {
        objectName: "list"
        anchors.fill: parent
        cacheBuffer: 400 // rows built beyond the edge are not shown
        model: 40
        delegate: FindThumbnail { required property int index; width: 72; height: 100; client: w.client; publicId: "F" + index }
    }
})");
        QTRY_COMPARE(server.requests.size(), 3);
        // Reaching three is not enough: the pause gives a request from a hidden row time to turn
        // up before the count is checked again.
        QTest::qWait(200);
        QCOMPARE(server.requests.size(), 3);

        auto *list = window->findChild<QQuickItem *>(QStringLiteral("list"));
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        // Jumping to the end adds only the three last rows; those passed over on the way are never
        // asked for.
        QTRY_COMPARE(server.requests.size(), 6);
        QTest::qWait(200);
        QStringList paths;
        // Picks the find's id out of the path. The leading slash makes part 0 empty, so in
        // /api/finds/F37/thumbnail part 3 is F37.
        for (const auto &request : server.requests)
            paths.append(request.path.section(QLatin1Char('/'), 3, 3));
        // Requests may arrive in another order than the rows stand in. Sorting as text puts F2
        // before F37, which fits the expected list.
        paths.sort();
        QCOMPARE(paths, QStringList({"F0", "F1", "F2", "F37", "F38", "F39"}));
        // The client and the server are locals and go before cleanup() runs, so the window using
        // the client has to go here.
        engine.reset();
    }

    // The app pushes the page through its screen stack, with the stack's navigator, and
    // no warning comes of it.
    void shownByTheScreenStack()
    {
        auto *navigator = new StackNavigator;
        navigator->setRoot(new GalleryScreen(ui->services(), blankItems(2), 0));
        loadWindow({{QStringLiteral("navigator"), QVariant::fromValue(navigator)}}, R"(
ApplicationWindow {
    id: root
    required property StackNavigator navigator
    width: 900; height: 600; visible: true
    ScreenStack { anchors.fill: parent; navigator: root.navigator }
})");
        QTRY_VERIFY(window->findChild<QQuickItem *>(QString(), Qt::FindChildrenRecursively));
        QTest::qWait(100);
        // Taken before the teardown but checked as the last step, since a failing check returns at
        // once and would skip the delete. The navigator goes after the engine because the window
        // is bound to it.
        const QStringList warnings = takeWarnings();
        engine.reset();
        window = nullptr;
        delete navigator;
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    // An empty gallery still has to show a page and take keys: Right has nowhere to go and must
    // not cause a warning, which cleanup() would catch, and Escape closes the page as usual.
    void emptyGalleryPage()
    {
        GalleryScreen &screen = show({}, 0);
        QTest::qWait(100);
        screenshot(QStringLiteral("gallery-empty"));
        QTest::keyClick(window, Qt::Key_Right);
        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY(screen.isClosed());
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so moc's output is included after it; without
// that the test's meta-object would be missing when linking.
QTEST_MAIN(TestGallery)
#include "test_gallery.moc"
