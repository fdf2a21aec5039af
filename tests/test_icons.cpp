/*
 * Checks the icons at three points: the SVG files in the provider's folder, the pixels the
 * provider returns, and the QML item that shows them in a window. One name list drives both the
 * folder comparison and the rendering test, so an icon is added to or removed from the folder and
 * the list together. The rendering test counts pixels with a helper, while the QML test grabs a
 * window and looks for the blended colour. The tests build their own provider or engine, so they
 * can run in any order.
 */
#include "AppMain.h"
#include "TestEnv.h"
#include "views/IconProvider.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

namespace {

// Every icon name the pages and dialogs use.
const QStringList usedNames{QStringLiteral("lock"),          QStringLiteral("key"),
                            QStringLiteral("eye"),           QStringLiteral("eye-off"),
                            QStringLiteral("back"),          QStringLiteral("expand"),
                            QStringLiteral("collapse"),      QStringLiteral("person"),
                            QStringLiteral("power"),         QStringLiteral("restart"),
                            QStringLiteral("lock-open"),     QStringLiteral("menu"),
                            QStringLiteral("cloud"),         QStringLiteral("cloud-off"),
                            QStringLiteral("sync"),          QStringLiteral("forward"),
                            QStringLiteral("image"),         QStringLiteral("image-broken"),
                            QStringLiteral("image-missing"), QStringLiteral("add"),
                            QStringLiteral("refresh"),       QStringLiteral("chevron"),
                            QStringLiteral("cloud-done"),    QStringLiteral("wallet"),
                            QStringLiteral("people"),        QStringLiteral("person-add"),
                            QStringLiteral("tune"),          QStringLiteral("stats"),
                            QStringLiteral("copy"),          QStringLiteral("sparkle"),
                            QStringLiteral("pause"),         QStringLiteral("store"),
                            QStringLiteral("update"),        QStringLiteral("info"),
                            QStringLiteral("network"),       QStringLiteral("dns"),
                            QStringLiteral("api"),           QStringLiteral("health"),
                            QStringLiteral("check"),         QStringLiteral("close"),
                            QStringLiteral("help"),          QStringLiteral("clock"),
                            QStringLiteral("error"),         QStringLiteral("more"),
                            QStringLiteral("trash"),         QStringLiteral("delete-forever"),
                            QStringLiteral("star"),          QStringLiteral("star-outline"),
                            QStringLiteral("books"),         QStringLiteral("previous"),
                            QStringLiteral("filter-off"),    QStringLiteral("plus"),
                            QStringLiteral("calendar"),      QStringLiteral("add-photo"),
                            QStringLiteral("savings"),       QStringLiteral("shop"),
                            QStringLiteral("house"),         QStringLiteral("edit"),
                            QStringLiteral("tool"),          QStringLiteral("send"),
                            QStringLiteral("place"),         QStringLiteral("link"),
                            QStringLiteral("link-off"),      QStringLiteral("save"),
                            QStringLiteral("search"),        QStringLiteral("search-off")};

struct Coverage {
    int drawn = 0; // pixels with any alpha
    int wrongColour = 0; // fully opaque pixels of another colour
};

Coverage coverage(const QImage &image, const QColor &colour)
{
    Coverage c;
    // One known 32-bit format without premultiplied colour, so the count does not depend on the
    // format the provider picked.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb pixel = argb.pixel(x, y);
            if (qAlpha(pixel) == 0)
                continue;
            ++c.drawn;
            // Partly transparent edge pixels count as drawn but are not judged by colour, since
            // rounding at low alpha can shift it. The mask drops the alpha byte: 0xffd32f2f is
            // compared as 0xd32f2f.
            if (qAlpha(pixel) == 255 && (pixel & 0xffffff) != (colour.rgb() & 0xffffff))
                ++c.wrongColour;
        }
    }
    return c;
}

} // namespace

class TestIcons : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Fails both ways: on a file that is not listed and on a listed name without a file. A name
    // listed twice fails too, as a folder holds it once.
    void everyFileIsAUsedName()
    {
        QStringList files = QDir(IconProvider::folder()).entryList({QStringLiteral("*.svg")});
        for (QString &file : files)
            file.chop(4);
        QStringList expected = usedNames;
        // Sorted after the extension is gone, because it changes the order: "eye-off.svg" comes
        // before "eye.svg" ('-' sorts before '.'), but "eye" comes before "eye-off".
        expected.sort();
        files.sort();
        QCOMPARE(files, expected);
    }

    void drawnInTheColourAndSize_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString &name : usedNames)
            QTest::newRow(qPrintable(name)) << name;
    }
    void drawnInTheColourAndSize()
    {
        QFETCH(QString, name);
        IconProvider provider;
        QSize size;
        const QColor red(0xd3, 0x2f, 0x2f);
        // %23 is an encoded '#', so the id asks for #d32f2f, the same colour as red above.
        const QImage image = provider.requestImage(name + QStringLiteral("?color=%23d32f2f"), &size, QSize(48, 48));
        QCOMPARE(size, QSize(48, 48));
        QCOMPARE(image.size(), QSize(48, 48));
        const Coverage c = coverage(image, red);
        // Of 2304 pixels, between 49 and 1151 must be drawn: a blank image falls below the range
        // and a filled square above it.
        QVERIFY2(c.drawn > 48 && c.drawn < 48 * 48 / 2, qPrintable(QString::number(c.drawn)));
        QCOMPARE(c.wrongColour, 0);
    }

    void unknownOrEscapingNamesGiveNoImage_data()
    {
        // The colour is valid in these rows, so a null image has to come from the name.
        QTest::addColumn<QString>("id");
        QTest::newRow("unknown") << "lockk?color=%23000000";
        QTest::newRow("empty") << "?color=%23000000";
        QTest::newRow("other folder") << "../Main?color=%23000000";
    }
    void unknownOrEscapingNamesGiveNoImage()
    {
        QFETCH(QString, id);
        IconProvider provider;
        QSize size;
        QVERIFY(provider.requestImage(id, &size, QSize(24, 24)).isNull());
    }

    // The QML item builds the source from any bound colour (also one with alpha) and
    // shows the icon at its size.
    void qmlIconShowsTheIcon()
    {
        // Declared before the window, so the engine is destroyed after it.
        QQmlEngine engine;
        configureEngine(engine);
        const std::unique_ptr<QQuickWindow> window = showQmlWindow(
            engine,
            "import QtQuick\n"
            "import Plocktornet\n"
            "Window {\n"
            "    width: 100; height: 100; visible: true; color: 'white'\n"
            "    property alias icon: icon\n"
            "    Icon { id: icon; x: 10; y: 10; width: 40; height: 40; name: 'lock'; color: '#800000ff' }\n"
            "}\n");
        QVERIFY(window);
        auto *icon = window->property("icon").value<QQuickItem *>();
        // value(0) gives a null pointer when there is no child, which the next check turns into a
        // failure instead of a crash.
        QQuickItem *image = icon->childItems().value(0);
        QVERIFY(image);
        QTRY_COMPARE(image->property("status").toInt(), 1); // Image.Ready
        QCOMPARE(image->property("sourceSize").toSize(), QSize(40, 40));

        // Half-transparent blue over white: the drawn pixels are light blue.
        const QImage shot = window->grabWindow();
        int blueish = 0;
        // The item's own rectangle, 10 to 49 both ways; image pixels equal item coordinates at a
        // device pixel ratio of 1.
        for (int y = 10; y < 50; ++y) {
            for (int x = 10; x < 50; ++x) {
                const QColor pixel = shot.pixelColor(x, y);
                // Alpha 0x80 over white leaves red near 255 - 128 = 127 and blue at 255. The white
                // background fails on red < 200, and blue drawn without its alpha, with red 0,
                // fails on red > 100.
                if (pixel.blue() > 240 && pixel.red() < 200 && pixel.red() > 100)
                    ++blueish;
            }
        }
        QVERIFY2(blueish > 40, qPrintable(QString::number(blueish)));

        icon->setProperty("name", QStringLiteral("person"));
        QTRY_COMPARE(image->property("status").toInt(), 1);
    }
};

// The variant with a GUI application, which the window and its grab need.
QTEST_MAIN(TestIcons)
#include "test_icons.moc"
