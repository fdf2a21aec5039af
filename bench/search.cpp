// Search benchmark, side by side in one run: the finds list's matching of each keystroke of
// a typed query over 5,000 finds with Swedish texts in every searched field, beside a plain
// case-insensitive substring scan of the same texts (the anchor); then, in the real window,
// each keystroke into the page's search field until the frame that shows the narrowed list,
// beside a keystroke into a bare text field. Run it through scripts/bench.sh search (a
// virtual X server with the software renderer).
#include "Report.h"
#include "ShotPath.h"
#include "SignedInApp.h"
#include "screens/FindSearch.h"
#include "screens/FindsScreen.h"
#include "services/ApiService.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQuickItem>
#include <QRandomGenerator>
#include <QScreen>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kFinds = 5000;
// Typed key by key: a query without diacritics and the same with them.
const QString kPlainQuery = QStringLiteral("rorstrand bla");
const QString kTypedQuery = QStringLiteral("rörstrand blå");

QByteArray findsJson(int count)
{
    static const char *makers[] = {"Rörstrand", "Gustavsberg", "Orrefors",   "Kosta", "Upsala-Ekeby", "Höganäs",
                                   "Arabia",    "Luxor",       "Åtvidaberg", "Ikea",  "Svenskt Tenn", "Bodafors"};
    static const char *things[] = {"tallrik", "vas",   "kopp",   "skål",      "byrå",  "stol", "lampa", "spegel",
                                   "klocka",  "radio", "karaff", "ljusstake", "kanna", "fat",  "matta", "förstärkare"};
    static const char *looks[]
        = {"blå", "grön", "röd", "vit", "handmålad", "signerad", "sprucken", "välbevarad", "oanvänd", "ovanlig"};
    static const char *places[] = {"Myrorna Hornstull",     "Stadsmissionen Skanstull",
                                   " Ärvinge loppis ",      "Erikshjälpen Uppsala",
                                   "Röda Korset Södermalm", "Åhléns loppis",
                                   "Bagarmossens antik",    "Emmaus Björkå"};
    static const char *streets[] = {"Hornsgatan", "Götgatan", "Storgatan", "Kungsgatan", "Åsögatan"};
    static const char *kinds[] = {"second_hand", "antique", "book", "electronics"};
    static const char *states[] = {"unknown", "bought", "left"};
    QRandomGenerator random(11);
    const auto pick
        = [&random](const auto &list) { return QString::fromUtf8(list[random.bounded(int(std::size(list)))]); };
    QJsonArray finds;
    for (int i = 0; i < count; ++i) {
        const QString maker = pick(makers), thing = pick(things), look = pick(looks);
        const int low = 50 + random.bounded(2000);
        QString analysis;
        if (i % 2 == 0) {
            for (int s = 0; s < 6; ++s)
                analysis += QStringLiteral("%1 %2 i %3 skick, troligen från %4-talet; jämför med %5. ")
                                .arg(pick(looks), pick(things), pick(looks))
                                .arg(1900 + 10 * random.bounded(10))
                                .arg(pick(makers));
        }
        finds.append(QJsonObject{
            {"public_id", QStringLiteral("fynd-%1").arg(i, 6, 10, QLatin1Char('0'))},
            {"kind", kinds[i % 4]},
            {"status", "ready"},
            {"title", QStringLiteral("%1 %2, %3").arg(maker, thing, look)},
            {"quick_summary",
             QStringLiteral("%1 %2 från %3. Liknande säljs för %4–%5 kr.")
                 .arg(look, thing, maker)
                 .arg(low)
                 .arg(low * 2)},
            {"full_analysis", analysis.isEmpty() ? QJsonValue() : QJsonValue(analysis)},
            {"source_place_name", i % 7 ? QJsonValue(pick(places)) : QJsonValue()},
            {"source_place_address",
             i % 7 ? QJsonValue(QStringLiteral("%1 %2").arg(pick(streets)).arg(1 + i % 90)) : QJsonValue()},
            {"purchase_state", states[i % 3]},
            {"is_favorite", i % 5 == 0},
            {"created_at", "2026-12-01T10:00:00Z"},
        });
    }
    return QJsonDocument(finds).toJson(QJsonDocument::Compact);
}

struct ClientReading : ApiService {
    using ApiService::findsOf;
};

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double msOf(const std::function<void()> &run)
{
    QElapsedTimer clock;
    clock.start();
    run();
    return double(clock.nsecsElapsed()) / 1e6;
}

// The slowest keystroke of `query` typed from its first letter on, each the median of a
// few rounds; `before` runs untimed ahead of each.
double slowestKeystroke(const QString &query, const std::function<void(const QString &)> &match,
                        const std::function<void(const QString &)> &before = {})
{
    double slowest = 0;
    for (qsizetype n = 1; n <= query.size(); ++n) {
        std::vector<double> rounds;
        for (int round = 0; round < 7; ++round) {
            if (before)
                before(query.first(n));
            rounds.push_back(msOf([&] { match(query.first(n)); }));
        }
        slowest = std::max(slowest, median(rounds));
    }
    return slowest;
}

// The anchor: each field searched for each word with QString::contains, ignoring case
// (and, unlike the app, every diacritic rule).
int plainScan(const QList<FindItem> &finds, const QString &query)
{
    const QStringList words = query.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    int hits = 0;
    for (const FindItem &find : finds) {
        const QStringList texts = FindSearch::searchedTexts(find);
        const bool all = std::all_of(words.begin(), words.end(), [&texts](const QString &word) {
            return std::any_of(texts.begin(), texts.end(),
                               [&word](const QString &text) { return text.contains(word, Qt::CaseInsensitive); });
        });
        hits += all ? 1 : 0;
    }
    return hits;
}

// Sets a flag when a signal without arguments comes.
class Armer : public QObject {
    Q_OBJECT
public:
    std::atomic<bool> *armed = nullptr;
public Q_SLOTS:
    void arm() { armed->store(true); }
};

// Milliseconds from a key press until the frame drawn after the scene took the change
// over: the first frame whose synchronisation came after the field's text changed (the
// page has redrawn its rows by then).
class FrameClock {
public:
    FrameClock(QQuickWindow *window, QQuickItem *field) : m_window(window)
    {
        QObject::connect(field, SIGNAL(textChanged()), &m_armer, SLOT(arm()));
        m_armer.armed = &m_armed;
        // Direct: with a render thread these come from it, and queued they would wait for
        // the GUI thread.
        QObject::connect(
            window, &QQuickWindow::afterSynchronizing, window,
            [this] {
                if (m_armed.load())
                    m_synced.store(true);
            },
            Qt::DirectConnection);
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [this] {
                if (m_doneNs.load() >= 0 || !m_measuring.load())
                    return;
                if (m_synced.load())
                    m_doneNs.store(m_clock.nsecsElapsed());
                else
                    ++m_earlier; // begun before the keystroke: it could not show it
            },
            Qt::DirectConnection);
    }

    double keystroke(Qt::Key key, const QString &text)
    {
        m_doneNs.store(-1);
        m_synced.store(false);
        m_armed.store(false);
        m_earlier.store(0);
        m_clock.start();
        m_measuring.store(true);
        QTest::sendKeyEvent(QTest::Click, m_window, key, text, Qt::NoModifier);
        QElapsedTimer waited;
        waited.start();
        while (m_doneNs.load() < 0 && waited.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        m_armed.store(false);
        m_measuring.store(false);
        m_framesBefore.push_back(m_earlier.load());
        return m_doneNs.load() < 0 ? -1 : double(m_doneNs.load()) / 1e6;
    }

    // Per keystroke measured so far: the frames swapped after it that did not show it yet.
    const std::vector<int> &framesBefore() const { return m_framesBefore; }

    // Each letter of `text`, then as many backspaces; the milliseconds of every keystroke.
    // `typed` runs once the whole text is in.
    std::vector<double> typeAndErase(const QString &text, const std::function<void()> &typed = {})
    {
        std::vector<double> times;
        for (const QChar c : text)
            times.push_back(keystroke(Qt::Key(c.toUpper().unicode()), QString(c)));
        if (typed)
            typed();
        QTest::qWait(200);
        for (qsizetype i = 0; i < text.size(); ++i)
            times.push_back(keystroke(Qt::Key_Backspace, QString()));
        QTest::qWait(200);
        return times;
    }

private:
    QQuickWindow *m_window;
    Armer m_armer;
    QElapsedTimer m_clock;
    std::atomic<bool> m_armed{false};
    std::atomic<bool> m_synced{false};
    std::atomic<qint64> m_doneNs{-1};
    std::atomic<bool> m_measuring{false};
    std::atomic<int> m_earlier{0};
    std::vector<int> m_framesBefore;
};

// The anchor of a keystroke: a bare text field alone in a window of the same size.
const char bareFieldQml[] = R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
ApplicationWindow {
    width: 1280
    height: 720
    visible: true
    TextField {
        objectName: "bareField"
        x: 16
        y: 16
        width: parent.width - 32
        focus: true
    }
}
)";

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    configureApplication();
    const QByteArray body = findsJson(kFinds);

    // The matching alone.
    const QList<FindItem> finds
        = ClientReading::findsOf(HttpResponse{200, {{"Content-Type", "application/json"}}, body});
    FindSearch search;
    const double prepareMs = msOf([&] { search = FindSearch(finds); });
    std::vector<bool> shown, earlier;
    double plain = 0, typed = 0, narrowed = 0, scan = 0;
    for (const QString &query : {kPlainQuery, kTypedQuery}) {
        (query == kPlainQuery ? plain : typed)
            = slowestKeystroke(query, [&](const QString &q) { shown = search.matches(q); });
        // As the screen does while the user types on: only the finds the last keystroke matched.
        narrowed = std::max(narrowed,
                            slowestKeystroke(
                                query, [&](const QString &q) { shown = search.matches(q, earlier); },
                                [&](const QString &q) { earlier = search.matches(q.chopped(1)); }));
        scan = std::max(scan, slowestKeystroke(query, [&](const QString &q) { plainScan(finds, q); }));
    }
    const int hits = int(std::count(shown.begin(), shown.end(), true));

    // The page: the list with all 5,000 finds, the search opened with Ctrl+F.
    SignedInApp signedIn(body, jpeg(360, 360, 1));
    QQuickWindow *window = signedIn.show();
    if (!window)
        return 1;
    QTest::qWait(3000); // boot, first refresh, thumbnails
    auto *home = qobject_cast<HomeScreen *>(signedIn.top());
    if (!home)
        return 1;
    home->openFinds();
    QTest::qWait(3000);
    auto *screen = qobject_cast<FindsScreen *>(signedIn.top());
    if (!screen || screen->rows()->rowCount() != kFinds) {
        std::fprintf(stderr, "the finds list did not come up with 5,000 rows\n");
        return 1;
    }
    QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
    QTest::qWait(500);
    if (!screen->searchOpen() || !window->activeFocusItem()
        || !window->activeFocusItem()->inherits("QQuickTextField")) {
        std::fprintf(stderr, "Ctrl+F did not open the search field\n");
        return 1;
    }
    FrameClock pageClock(window, window->activeFocusItem());
    int pageHits = -1;
    QString pageTitle;
    std::vector<double> page = pageClock.typeAndErase(kTypedQuery, [&] {
        // What the screen shows at the moment last reported, and what the page holds then.
        const QString shot = shotPath(QStringLiteral("search-keystroke"));
        if (!shot.isEmpty())
            QGuiApplication::primaryScreen()->grabWindow(0).save(shot);
        pageHits = screen->rows()->rowCount();
        pageTitle = screen->title();
    });
    const std::vector<double> again = pageClock.typeAndErase(kPlainQuery);
    page.insert(page.end(), again.begin(), again.end());

    QQmlComponent bareComponent(&signedIn.engine());
    bareComponent.setData(bareFieldQml, QUrl(QStringLiteral("qrc:/bench/BareField.qml")));
    std::unique_ptr<QObject> bareObject(bareComponent.create());
    auto *bareWindow = qobject_cast<QQuickWindow *>(bareObject.get());
    if (!bareWindow) {
        for (const QQmlError &error : bareComponent.errors())
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
        return 1;
    }
    window->hide();
    bareWindow->requestActivate();
    if (!QTest::qWaitForWindowExposed(bareWindow))
        qWarning("the window was not shown");
    QTest::qWait(300);
    auto *bareField = bareWindow->findChild<QQuickItem *>(QStringLiteral("bareField"));
    bareField->forceActiveFocus();
    FrameClock bareClock(bareWindow, bareField);
    std::vector<double> bare = bareClock.typeAndErase(kTypedQuery);
    const std::vector<double> bareAgain = bareClock.typeAndErase(kPlainQuery);
    bare.insert(bare.end(), bareAgain.begin(), bareAgain.end());

    const bool missed = std::count(page.begin(), page.end(), -1.0) + std::count(bare.begin(), bare.end(), -1.0) > 0;
    std::printf("Search benchmark: %d finds, the query \"%s\" and \"%s\" typed key by key\n", kFinds,
                qPrintable(kPlainQuery), qPrintable(kTypedQuery));
    const auto withinFrame = std::count_if(page.begin(), page.end(), [](double ms) { return ms >= 0 && ms <= 16.7; });
    std::printf("  (texts prepared once per list in %.1f ms; \"%s\" matches %d finds, the page then shows %d rows "
                "titled \"%s\"; %d of %d keystrokes drawn within 16.7 ms%s)\n",
                prepareMs, qPrintable(kTypedQuery), hits, pageHits, qPrintable(pageTitle), int(withinFrame),
                int(page.size()), missed ? "; some drew no frame" : "");
    // A frame already under way when a key is pressed cannot show it; the next one must.
    const std::vector<int> &before = pageClock.framesBefore();
    const auto inNextFrame = std::count_if(before.begin(), before.end(), [](int n) { return n <= 1; });
    std::printf("  (%d of %d keystrokes shown by the first frame begun after them; at most %d frame(s) already "
                "under way)\n",
                int(inNextFrame), int(before.size()),
                before.empty() ? 0 : *std::max_element(before.begin(), before.end()));
    bool ok = boundRow("matching, slowest keystroke, plain query (vs scan)", plain, scan, "ms", 2, false);
    ok &= boundRow("matching, slowest keystroke, å ä ö typed (vs scan)", typed, scan, "ms", 2, false);
    ok &= boundRow("matching, narrowing from last keystroke (vs scan)", narrowed, scan, "ms", 2, false);
    const double pageSlowest = missed ? -1 : *std::max_element(page.begin(), page.end());
    const double bareSlowest = *std::max_element(bare.begin(), bare.end());
    ok &= boundRow("keystroke to its frame, median (vs bare field)", median(page), median(bare), "ms", 16.7, false);
    ok &= boundRow("keystroke to its frame, slowest (vs bare field)", pageSlowest, bareSlowest, "ms", 16.7, false);
    return ok ? 0 : 1;
}

#include "search.moc"
