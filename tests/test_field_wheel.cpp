// The mouse wheel over a multi-line field of a page, turned on the X server of a real
// window (xdotool): the field scrolls only while it has more text that way, else the
// page does. The sale draft's "Beskrivning" is the field; every multi-line field is the
// same component.
#include "ScreenHarness.h"

#include "AppMain.h"
#include "PageChecks.h"
#include "RecordingClipboard.h"
#include "screens/SaleDraftScreen.h"

#include <QJsonDocument>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QtQuickTest/quicktest.h>

namespace {

// Short enough to fit in the field without scrolling. The test depends on that and checks it,
// since fieldEnd must not be above 0 for this text.
const QString kShort = QStringLiteral("Svart bakelittelefon från 1950-talet med original sladd.");

// Sixty numbered lines, enough to overflow the field so that its flickable has somewhere to go.
// There is no newline after the last one.
QString longDescription()
{
    QStringList lines;
    for (int i = 1; i <= 60; ++i)
        lines.append(QStringLiteral("Rad %1 av beskrivningen.").arg(i));
    return lines.join(QLatin1Char('\n'));
}

// Depth-first search below `item` for the text area with exactly this text, or nullptr. The class
// is matched by name because QQuickTextArea is not a public C++ type. Matching on the text tells
// the description from the page's other fields, so the draft's values must differ.
QQuickItem *textAreaHolding(QQuickItem *item, const QString &text)
{
    if (item->inherits("QQuickTextArea") && item->property("text").toString() == text)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = textAreaHolding(child, text))
            return found;
    }
    return nullptr;
}

// Read as a property for the same reason: QQuickFlickable's header is private to Qt. 0 is the top,
// and the value grows as the content scrolls down.
qreal position(const QQuickItem *flickable)
{
    return flickable->property("contentY").toReal();
}

bool still(const QQuickItem *flickable)
{
    return !flickable->property("moving").toBool() && !flickable->property("flicking").toBool();
}

} // namespace

class TestFieldWheel : public QObject {
    Q_OBJECT
    std::unique_ptr<ScreenHarness> h;
    // The screen gets this object's address through SaleDraftPlatform, so it has to outlive the
    // screen. It lives as long as the test object.
    RecordingClipboard clipboard;
    // Owns the window. The page inside it refers to the screen opened through h, so the engine has
    // to go first.
    std::unique_ptr<QQmlApplicationEngine> engine;
    // Borrowed from the engine's root objects, so it is valid only while the engine lives.
    QQuickWindow *window = nullptr;

    // Opens the draft with this description and shows its page in a real window. The load is run
    // to its end before the QML is created, so the page starts with its data. False means that the
    // QML did not load, that its root is no window, or that the window was not exposed in time.
    bool show(const QString &description)
    {
        const QJsonObject draft{{"id", 5},
                                {"public_id", "F1"},
                                {"status", "ready"},
                                {"title", "Bakelittelefon Ericsson DBH 1001"},
                                {"description", description},
                                {"condition_text", "Fint skick, små repor på luren."},
                                {"suggested_price", 450}};
        h->server.onJson(QStringLiteral("GET /api/sales/5"), 200, QJsonDocument(draft).toJson());
        h->server.onJson(QStringLiteral("GET /api/finds/F1/images"), 200, "[]");
        auto *screen = h->open<SaleDraftScreen>(h->workspace(), 5, SaleDraftPlatform{&clipboard});
        runTask(screen->loaded());
        enableAccessibility();
        engine = std::make_unique<QQmlApplicationEngine>();
        configureEngine(*engine);
        // `editor` is a required property, so it must be set before loadData(). Without it the
        // window is not created and rootObjects() stays empty.
        engine->setInitialProperties({{QStringLiteral("editor"), QVariant::fromValue(screen)}});
        engine->loadData(R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Plocktornet
ApplicationWindow {
    required property SaleDraftScreen editor
    x: 0; y: 0; width: 900; height: 800; visible: true
    Material.theme: Material.Light
    font.capitalization: Font.MixedCase
    SaleDraftPage { anchors.fill: parent; screen: editor }
})");
        if (engine->rootObjects().isEmpty())
            return false;
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
        return window && QTest::qWaitForWindowExposed(window);
    }

    // Turns the wheel of the X server's pointer over the middle of `over`: up or down,
    // `steps` notches.
    static bool turnWheel(QQuickItem *over, bool down, int steps)
    {
        // xdotool's mousemove takes screen coordinates here, not window ones, hence mapToGlobal().
        const QPoint at = over->mapToGlobal(QPointF(over->width() / 2, over->height() / 2)).toPoint();
        const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        // X reports wheel notches as clicks of button 4 (up) and 5 (down). --sync holds the clicks
        // back until the pointer has arrived. execute() blocks without running this program's
        // event loop, so the scrolling shows only once the caller waits. An xdotool that fails to
        // start or crashes gives a negative code, which also counts as false.
        return QProcess::execute(xdotool,
                                 {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                                  QString::number(at.y()), QStringLiteral("click"), QStringLiteral("--repeat"),
                                  QString::number(steps), QStringLiteral("--delay"), QStringLiteral("40"),
                                  down ? QStringLiteral("5") : QStringLiteral("4")})
            == 0;
    }

private Q_SLOTS:
    // A skip here skips all the rows, so a machine without xdotool reports no failure.
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("xdotool missing (scripts/install-deps.sh installs it)");
        configureApplication();
        collectWarnings();
    }
    // Warnings gathered up to this point are thrown away, so that cleanup() judges only what the
    // row itself caused.
    void init()
    {
        h = std::make_unique<ScreenHarness>();
        takeWarnings();
    }
    // The order matters: the page goes before the screen it is bound to, and the warnings are read
    // last so that those from the teardown also fail the row.
    void cleanup()
    {
        engine.reset();
        window = nullptr;
        h.reset();
        const QStringList warnings = takeWarnings();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    // Three states of the field, each turned both ways. `fieldMoves` is the expectation: true just
    // where the field has text left in that direction. A long text with `fieldAtEnd` false starts
    // at its top.
    void wheelOverTheDescription_data()
    {
        QTest::addColumn<bool>("longText");
        QTest::addColumn<bool>("fieldAtEnd");
        QTest::addColumn<bool>("down");
        QTest::addColumn<bool>("fieldMoves");
        QTest::newRow("all text shown, down: the page") << false << false << true << false;
        QTest::newRow("all text shown, up: the page") << false << false << false << false;
        QTest::newRow("more text below, down: the field") << true << false << true << true;
        QTest::newRow("more text below, up: the page") << true << false << false << false;
        QTest::newRow("at the text's end, down: the page") << true << true << true << false;
        QTest::newRow("at the text's end, up: the field") << true << true << false << true;
    }
    void wheelOverTheDescription()
    {
        QFETCH(bool, longText);
        QFETCH(bool, fieldAtEnd);
        QFETCH(bool, down);
        QFETCH(bool, fieldMoves);
        const QString description = longText ? longDescription() : kShort;
        QVERIFY(show(description));
        QQuickItem *area = nullptr;
        // The assignment sits inside the macro so that the search is repeated until the page has
        // built its field.
        QTRY_VERIFY((area = textAreaHolding(window->contentItem(), description)));
        // The field's own scroll view and the page's, around it.
        QQuickItem *field = nullptr;
        QQuickItem *page = nullptr;
        // Walking outwards, the first flickable met is the field's own and the last is the
        // outermost, the page's. If there is only one, both names point to it and the check below
        // fails.
        for (QQuickItem *above = area->parentItem(); above; above = above->parentItem()) {
            if (above->inherits("QQuickFlickable")) {
                if (!field)
                    field = above;
                page = above;
            }
        }
        QVERIFY(field && page && field != page);
        // The largest contentY: a content height of 1000 in a field 200 high would give 800. Zero
        // or less means that all the text is shown.
        const qreal fieldEnd = field->property("contentHeight").toReal() - field->height();
        QCOMPARE(fieldEnd > 0, longText);
        if (fieldAtEnd)
            field->setProperty("contentY", fieldEnd);
        // At contentY 0 the page could not move up, and an upward turn would prove nothing.
        if (!down)
            page->setProperty("contentY", 120); // room to go up, the field still whole on screen
        // Layout has to settle before the field's place is measured, or the pointer could be sent
        // to an old position.
        QVERIFY(QQuickTest::qWaitForPolish(window));
        // The pointer goes to the field's middle, so the field must lie wholly inside the window
        // for the wheel to reach it.
        const QRectF shown = field->mapRectToItem(window->contentItem(), QRectF(0, 0, field->width(), field->height()));
        QVERIFY2(shown.top() > 0 && shown.bottom() < window->height(),
                 qPrintable(QStringLiteral("field at %1–%2").arg(shown.top()).arg(shown.bottom())));

        const qreal fieldBefore = position(field);
        const qreal pageBefore = position(page);
        QVERIFY(turnWheel(field, down, 3));
        QQuickItem *moving = fieldMoves ? field : page;
        QQuickItem *staying = fieldMoves ? page : field;
        const qreal movingBefore = fieldMoves ? fieldBefore : pageBefore;
        // More than 20 pixels counts as scrolling: a page that starts at 120 has to get below 100.
        QTRY_VERIFY2(down ? position(moving) > movingBefore + 20 : position(moving) < movingBefore - 20,
                     qPrintable(QStringLiteral("field %1 → %2, page %3 → %4")
                                    .arg(fieldBefore)
                                    .arg(position(field))
                                    .arg(pageBefore)
                                    .arg(position(page))));
        // Wheel scrolling may be animated. Comparing the other view before both have come to rest
        // could miss a late movement.
        QTRY_VERIFY(still(field) && still(page));
        QCOMPARE(position(staying), fieldMoves ? pageBefore : fieldBefore);
        // Each run of characters other than a–z becomes one hyphen: "all text shown, up: the page"
        // turns into "all-text-shown-up-the-page".
        const QString tag = QString::fromUtf8(QTest::currentDataTag()).replace(QRegularExpression("[^a-z]+"), "-");
        QVERIFY(saveScreenshot(window, QStringLiteral("field-wheel") + tag, 300));
    }
};

// A real window needs a GUI application, so the guiless main would not do.
QTEST_MAIN(TestFieldWheel)
#include "test_field_wheel.moc"
