/*
 * Runs the finds list screen, with its filters, search, statistics, CSV export and bulk actions,
 * against a scripted server and scripted dialogs. A screen test builds a ScreenHarness, scripts
 * the server's answers, opens the screen and lets its first load finish, then compares rows,
 * texts, messages and the requests the server recorded. Answers for dialogs and save paths are
 * queued before the task that asks for them is run, since the screen takes them while runTask is
 * still waiting. Filter, search, CSV and form logic is also called directly, mostly from tables of
 * cases. One test replaces the scripted server with a reference server, to see that a bulk change
 * is really stored.
 */
#include "ReferenceServer.h"
#include "ScreenHarness.h"

#include "screens/FindFilters.h"
#include "screens/FindSearch.h"
#include "screens/FindsBulkEditForm.h"
#include "screens/FindsCsv.h"
#include "screens/FindsScreen.h"
#include "screens/TrashScreen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

// QTest::addColumn refuses at compile time a type that is not declared as a metatype, and these
// three serve as columns in the tables below. The macro has to stand at global scope, ahead of the
// anonymous namespace and the test class.
Q_DECLARE_METATYPE(FindFilterValues)
Q_DECLARE_METATYPE(QList<FindItem>)
Q_DECLARE_METATYPE(std::function<void(FindsBulkEditForm *)>)

using namespace Qt::StringLiterals;

namespace {

// Runs in Europe/Stockholm (see the test's registration): local midnight is 23:00 or
// 22:00 UTC, and 2026-03-29 has 23 hours.
FindItem made(const QString &id, const QJsonObject &extra = {})
{
    // Goes through the JSON parser, so the keys in extra are the field names of the API, and a
    // default from the harness can be overridden, even with null.
    return FindItem::fromJson(ScreenHarness::find(id, extra));
}

// Keeps the order and any duplicates, so comparing the result with a list of ids checks the order
// of the finds too, not just which ones are there.
QStringList idsOf(const QList<FindItem> &finds)
{
    QStringList ids;
    for (const FindItem &f : finds)
        ids.append(f.publicId);
    return ids;
}

// Reads the keys of the rows now shown, top to bottom. Finds hidden by a filter or the search are
// not among them, which is how the tests see what was let through.
QStringList keysOf(RowModel *rows)
{
    QStringList keys;
    for (int i = 0; i < rows->count(); ++i)
        keys.append(rows->keyAt(i));
    return keys;
}

// Looks the row up by key and the role by name, so a check holds wherever the row stands in the
// list and whatever number the role has.
QVariant roleOf(RowModel *rows, const QString &key, const QByteArray &role)
{
    return rows->data(rows->index(rows->indexOfKey(key)), rows->role(role));
}

// A screen the finds list opens in place of a find's detail.
class StandIn : public Screen {
public:
    using Screen::Screen;
    QString title() const override { return QStringLiteral("Fynd"); }
    QString page() const override { return QStringLiteral("StandInPage"); }
};

// A reader of semicolon-separated text by the usual rules, independent of the writer.
QList<QStringList> readCsv(const QString &text)
{
    // A row is added only when its CRLF is met outside quotes, so text after the last CRLF is not
    // returned. A row count that matches therefore also proves that the writer ended its last row.
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // A doubled quote has to be tested before the single one, or the first of the pair
            // would end the field. For "Vas ""Kosta""" the two quotes before Kosta give one, i
            // steps over the second, and the very last quote finds no partner and closes the
            // field.
            if (c == QLatin1Char('"') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                // Inside quotes separators and line breaks are plain text, which lets a title with
                // a semicolon and a newline come back as one field.
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(';')) {
            row.append(field);
            // Cleared for the next field; two semicolons in a row thus give an empty field, and
            // the columns keep their places.
            field.clear();
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
            row.append(field);
            rows.append(row);
            row.clear();
            field.clear();
            // Steps over the LF of the pair. A CR or LF alone outside quotes is no row end here
            // and lands in the field, so a writer using bare newlines would fail the row counts.
            ++i;
        } else {
            field += c;
        }
    }
    return rows;
}

// Finds F1 to F5, in that order, with the harness's defaults. The bulk tests rely on there being
// five and on the default titles, such as "Fynd F1", which turn up in the failure messages.
QList<QJsonObject> fiveFinds()
{
    QList<QJsonObject> finds;
    for (int i = 1; i <= 5; ++i)
        finds.append(ScreenHarness::find(QStringLiteral("F%1").arg(i)));
    return finds;
}

} // namespace

// Has no fields: a slot that needs a screen makes its own harness, so scripts, selections and
// messages don't carry over from one slot to the next. A slot whose name ends in _data fills the
// table for the slot of the same name, which then runs once per row.
class TestFindsScreen : public QObject {
    Q_OBJECT

    FindsScreen *openFinds(ScreenHarness &h, FindsScreen::DetailFactory detail = {})
    {
        // The 3 is the owner whose finds are listed and comes back as owner_id=3 in the request.
        // The answer to GET /api/finds must be scripted before this is called, because the load
        // starts with the screen and is waited for here. Without a detail factory the test must
        // not open a find.
        auto *screen = h.open<FindsScreen>(h.workspace(), qint64(3), std::move(detail));
        runTask(screen->loaded());
        return screen;
    }

private Q_SLOTS:
    // Qt Test runs this first and skips the other slots if it fails. The expected dates below are
    // worked out for Stockholm, so in another zone they would fail for a reason that has nothing
    // to do with the code under test.
    void initTestCase() { QCOMPARE(qgetenv("TZ"), QByteArray("Europe/Stockholm")); }

    void filters_data()
    {
        // Each row gives the filters, the finds to sift and the ids that must be left, in their
        // original order.
        QTest::addColumn<FindFilterValues>("filters");
        QTest::addColumn<QList<FindItem>>("finds");
        QTest::addColumn<QStringList>("expected");

        // An explicit null, so the find has no date whether or not the harness gives its finds
        // one.
        const QJsonObject noDate{{QStringLiteral("created_at"), QJsonValue::Null}};
        const auto at = [](const char *utc) {
            return QJsonObject{{QStringLiteral("created_at"), QString::fromLatin1(utc)}};
        };
        const auto withPlace = [](const char *place) {
            return QJsonObject{{QStringLiteral("source_place_name"), QString::fromUtf8(place)}};
        };
        const auto ofKind = [](const char *kind) {
            return QJsonObject{{QStringLiteral("kind"), QString::fromLatin1(kind)}};
        };
        // One find of each kind, shared by the rows on categories, so that each of them also shows
        // which kinds are refused.
        const QList<FindItem> kinds{made("S", ofKind("second_hand")), made("A", ofKind("antique")),
                                    made("B", ofKind("book")), made("E", ofKind("electronics"))};
        // Midnight in Stockholm on 2026-12-10 is 2026-12-09T23:00Z.
        const QList<FindItem> days{made("before", at("2026-12-09T22:59:59.999Z")),
                                   made("first", at("2026-12-09T23:00:00Z")), made("last", at("2026-12-11T22:59:59Z")),
                                   made("after", at("2026-12-11T23:00:00Z")), made("undated", noDate)};

        FindFilterValues none;
        QTest::newRow("nothing set lets all through, in order") << none << kinds << QStringList{"S", "A", "B", "E"};

        // Blanks around the stored name are ignored, but the rest must be equal: "Myrorna
        // Hornstull" begins with the wanted name and is still refused.
        FindFilterValues place;
        place.place = QStringLiteral("Myrorna");
        QTest::newRow("place trimmed, no place refused")
            << place
            << QList<FindItem>{made("P1", withPlace("  Myrorna ")), made("P2", withPlace("Myrorna")),
                               made("P3", withPlace("Myrorna Hornstull")), made("P4")}
            << QStringList{"P1", "P2"};

        // The rule goes one way only: second hand takes S and A, while the antique filter below
        // takes A and leaves S out.
        FindFilterValues secondHand;
        secondHand.category = QStringLiteral("second_hand");
        QTest::newRow("second hand takes antiques") << secondHand << kinds << QStringList{"S", "A"};
        FindFilterValues antique;
        antique.category = QStringLiteral("antique");
        QTest::newRow("any other category only itself") << antique << kinds << QStringList{"A"};

        FindFilterValues buy;
        buy.verdict = QStringLiteral("buy");
        QTest::newRow("verdict, none refused")
            << buy
            << QList<FindItem>{made("V1", {{QStringLiteral("verdict"), QStringLiteral("buy")}}),
                               made("V2", {{QStringLiteral("verdict"), QStringLiteral("leave")}}), made("V3")}
            << QStringList{"V1"};

        // U1 carries no purchase state of its own and has to pass, while U2 is known to be bought
        // and is refused.
        FindFilterValues unknown;
        unknown.purchaseState = QStringLiteral("unknown");
        QTest::newRow("missing purchase state counts as unknown")
            << unknown
            << QList<FindItem>{made("U1"), made("U2", {{QStringLiteral("purchase_state"), QStringLiteral("bought")}})}
            << QStringList{"U1"};

        FindFilterValues favourites;
        favourites.favoritesOnly = true;
        QTest::newRow("favourites only") << favourites
                                         << QList<FindItem>{made("H1", {{QStringLiteral("is_favorite"), true}}),
                                                            made("H2")}
                                         << QStringList{"H1"};

        // The bound is the first instant of the local day, 2026-12-09T23:00Z, and it is included:
        // "first" lies exactly on it and passes, "before" is one millisecond earlier and is
        // refused.
        FindFilterValues from;
        from.from = QDate(2026, 12, 10);
        QTest::newRow("from midnight on, undated refused") << from << days << QStringList{"first", "last", "after"};
        // The day chosen counts in full, up to but not including 2026-12-11T23:00Z. "last" is one
        // second short of that and passes, "after" lies exactly on it and is refused.
        FindFilterValues to;
        to.to = QDate(2026, 12, 11);
        QTest::newRow("to the end of the day, undated refused") << to << days << QStringList{"before", "first", "last"};
        FindFilterValues both = from;
        both.to = to.to;
        QTest::newRow("both bounds inclusive") << both << days << QStringList{"first", "last"};
        // The two dates are not swapped. The lower bound is midnight on the 11th,
        // 2026-12-10T23:00Z, and the end of the 10th is the same instant, so no time can lie
        // between them.
        FindFilterValues reversed;
        reversed.from = QDate(2026, 12, 11);
        reversed.to = QDate(2026, 12, 10);
        QTest::newRow("from after to lets nothing through") << reversed << days << QStringList{};

        // 2026-03-29 has 23 hours in Stockholm: 24 hours after its midnight is 01:00 the next day.
        FindFilterValues shortDay;
        // Midnight on the 29th is 2026-03-28T23:00Z, and 86400 seconds later it is
        // 2026-03-29T23:00Z. "in" at 22:30Z is already 00:30 on the 30th by the local clock but
        // still passes, and "out" lies exactly on the bound and is refused.
        shortDay.to = QDate(2026, 3, 29);
        QTest::newRow("to adds exactly 86400 seconds")
            << shortDay
            << QList<FindItem>{made("in", at("2026-03-29T22:30:00Z")), made("out", at("2026-03-29T23:00:00Z"))}
            << QStringList{"in"};

        FindFilterValues all;
        all.place = QStringLiteral("Loppis");
        all.category = QStringLiteral("book");
        all.favoritesOnly = true;
        QJsonObject match{{QStringLiteral("source_place_name"), QStringLiteral("Loppis")},
                          {QStringLiteral("kind"), QStringLiteral("book")},
                          {QStringLiteral("is_favorite"), true}};
        // Differs from the accepted find in the favourite flag alone, so if one matching filter
        // were enough, M2 would slip through and the row would fail.
        QJsonObject notFavourite = match;
        notFavourite.insert(QStringLiteral("is_favorite"), false);
        QTest::newRow("every set filter must accept")
            << all << QList<FindItem>{made("M1", match), made("M2", notFavourite)} << QStringList{"M1"};
    }

    void filters()
    {
        QFETCH(FindFilterValues, filters);
        QFETCH(QList<FindItem>, finds);
        QFETCH(QStringList, expected);
        // The result is compared as an ordered list, so a filter that let the right finds through
        // but shuffled them would fail as well.
        QCOMPARE(idsOf(findfilters::apply(finds, filters)), expected);
    }

    void placesAndStatisticsSortByCodeUnits()
    {
        const auto at = [](const QString &id, const char *place, const QJsonObject &more = {}) {
            QJsonObject extra = more;
            extra.insert(QStringLiteral("source_place_name"), QString::fromUtf8(place));
            return made(id, extra);
        };
        // Finds 5 and 6 name the same place once trimmed and must be merged. Find 7 has only
        // blanks and find 8 no place, and neither may give an option or a group.
        const QList<FindItem> finds{
            at("1", "Östermalm"),     at("2", "Åhléns"),      at("3", "Ärvinge"), at("4", "antik"),
            at("5", " Bagarmossen "), at("6", "Bagarmossen"), at("7", "   "),     made("8")};
        // Plain code unit order: B is U+0042, a is U+0061, Ä U+00C4, Å U+00C5 and Ö U+00D6. Hence
        // capital B comes before small a, and Ä before Å, although the Swedish alphabet has them
        // the other way round.
        const QStringList sorted{"Bagarmossen", "antik", "Ärvinge", "Åhléns", "Östermalm"};
        QCOMPARE(findfilters::placeOptions(finds), sorted);
        // The statistics group the same finds by the same trimmed name and in the same order as
        // the filter's options, so both lists are held to one expectation.
        const QList<findfilters::PlaceGroup> groups = findfilters::groupByPlace(finds);
        QStringList names;
        for (const auto &group : groups)
            names.append(group.place);
        QCOMPARE(names, sorted);
        // Both spellings of Bagarmossen are in one group, and inside it the finds keep the order
        // of the list.
        QCOMPARE(idsOf(groups.first().finds), (QStringList{"5", "6"}));
    }

    void statisticsCard_data()
    {
        QTest::addColumn<QList<FindItem>>("finds");
        QTest::addColumn<QStringList>("lines");
        // The state is inserted last and so wins over whatever amounts holds. The statistics count
        // only bought finds, so without it the amounts would have no effect.
        const auto bought = [](const QString &id, const QJsonObject &amounts) {
            QJsonObject extra = amounts;
            extra.insert(QStringLiteral("purchase_state"), QStringLiteral("bought"));
            return made(id, extra);
        };
        // The find has both a purchase price and a sale price but was left behind. Its 50 and 80
        // must not show in the sums, since the state decides and not the amounts.
        QTest::newRow("nothing bought: zeros, no AI or result line")
            << QList<FindItem>{made("L",
                                    {{QStringLiteral("purchase_state"), QStringLiteral("left")},
                                     {QStringLiteral("purchase_price"), 50},
                                     {QStringLiteral("sale_price"), 80}})}
            << QStringList{"Plats", "0 köpta fynd · inköp 0 kr", "0 sålda · försäljning 0 kr"};
        // Purchases are 120.5 + 0 + 30 = 150.5, shown as 151. The low estimates sum to 99.5, shown
        // as 100, and the high ones to 400, though no find has both. Only B3 is sold, so the
        // result is 10 - 30 = -20 and the 120.5 paid for the unsold B1 stays out of it.
        QTest::newRow("missing amounts count as zero")
            << QList<FindItem>{bought("B1",
                                      {{QStringLiteral("purchase_price"), 120.5},
                                       {QStringLiteral("estimated_value_high"), 400}}),
                               bought("B2", {{QStringLiteral("estimated_value_low"), 99.5}}),
                               bought("B3",
                                      {{QStringLiteral("purchase_price"), 30}, {QStringLiteral("sale_price"), 10}})}
            << QStringList{"Plats", "3 köpta fynd · inköp 151 kr", "AI-värde 100 kr–400 kr",
                           "1 sålda · försäljning 10 kr", "Realiserat resultat -20 kr"};
        // S1 counts 0 as its purchase price, giving 250 - 0 + 150 - 100 = 300. With no estimate on
        // either find the line with the AI value is left out altogether.
        QTest::newRow("sold without purchase price adds the whole sale")
            << QList<FindItem>{bought("S1", {{QStringLiteral("sale_price"), 250}}),
                               bought("S2",
                                      {{QStringLiteral("purchase_price"), 100}, {QStringLiteral("sale_price"), 150}})}
            << QStringList{"Plats", "2 köpta fynd · inköp 100 kr", "2 sålda · försäljning 400 kr",
                           "Realiserat resultat 300 kr"};
    }

    void statisticsCard()
    {
        QFETCH(QList<FindItem>, finds);
        QFETCH(QStringList, lines);
        QCOMPARE(findfilters::placeStatsLines(QStringLiteral("Plats"), finds), lines);
    }

    void statisticsSheetGetsOneCardPerPlace()
    {
        ScreenHarness h;
        // Two finds with a place and one without: F3 must not get a card. The blank before Ärvinge
        // checks that the card's title is the trimmed name.
        h.server.onJson(
            "GET /api/finds", 200,
            ScreenHarness::json(QList<QJsonObject>{ScreenHarness::find("F1", {{"source_place_name", "Åhléns"}}),
                                                   ScreenHarness::find("F2", {{"source_place_name", " Ärvinge"}}),
                                                   ScreenHarness::find("F3")}));
        FindsScreen *screen = openFinds(h);
        runTask(screen->_handleMenu(QStringLiteral("stats"), screen->finds()));
        // The dialog is not drawn. The harness records its name and arguments, and those are what
        // the test reads.
        const QVariantMap args = h.ui.dialogs.requests.last().args;
        QCOMPARE(h.ui.dialogs.requests.last().dialog, QStringLiteral("PlaceStatsSheet"));
        const QVariantList cards = args.value(QStringLiteral("cards")).toList();
        QCOMPARE(cards.size(), 2);
        // Ärvinge comes first although its find is second in the list, because Ä has a lower code
        // unit than Å.
        QCOMPARE(cards.at(0).toMap().value(QStringLiteral("title")).toString(), QStringLiteral("Ärvinge"));
        QCOMPARE(args.value(QStringLiteral("emptyText")).toString(), QString());

        // With no finds there are no cards, and only then is a text given for the empty sheet;
        // above it had to be empty.
        runTask(screen->_showStats({}));
        QCOMPARE(h.ui.dialogs.requests.last().args.value(QStringLiteral("emptyText")).toString(),
                 QStringLiteral("Inga inköpsplatser registrerade ännu."));
    }

    void rowsShowTheFind()
    {
        ScreenHarness h;
        h.server.onJson("GET /api/finds", 200,
                        ScreenHarness::json(
                            {ScreenHarness::find("F1",
                                                 {{"title", QJsonValue::Null},
                                                  {"kind", "antique"},
                                                  {"verdict", "harvest_parts"},
                                                  {"is_favorite", true},
                                                  {"is_multi_object", true},
                                                  {"multi_object_count", 4},
                                                  {"source_place_name", "Myrorna "},
                                                  {"purchase_state", "bought"}}),
                             ScreenHarness::find("F2", {{"quick_summary", "Fin lampa"}, {"purchase_state", "odd"}}),
                             ScreenHarness::find("F3", {{"purchase_state", "left"}, {"source_place_name", "  "}})}));
        FindsScreen *screen = openFinds(h);
        // The model belongs to the screen and is read after the first load, when its rows are
        // filled.
        RowModel *rows = screen->rows();
        QCOMPARE(screen->status(), LoadStatus::Ready);
        // F1's title is null, so its public id stands in for it.
        QCOMPARE(roleOf(rows, "F1", "title").toString(), QStringLiteral("F1"));
        QCOMPARE(roleOf(rows, "F1", "favorite").toBool(), true);
        QCOMPARE(roleOf(rows, "F1", "multiChip").toString(), QStringLiteral("Flera · 4"));
        QCOMPARE(roleOf(rows, "F1", "summary").toString(), QStringLiteral("ready"));
        // The row shows labels and not stored values: an antique reads as second hand, in line
        // with the category filter that finds it there.
        QCOMPARE(roleOf(rows, "F1", "categoryLine").toString(), QStringLiteral("Second hand · Plocka delar"));
        // The name is shown as stored, with its trailing blank, unlike in the filter and the
        // statistics, which trim it. F3's name has only blanks and leaves the line empty.
        QCOMPARE(roleOf(rows, "F1", "placeLine").toString(), QStringLiteral("Myrorna "));
        QCOMPARE(roleOf(rows, "F1", "purchaseLine").toString(), QStringLiteral("Följde med hem"));
        QCOMPARE(roleOf(rows, "F2", "title").toString(), QStringLiteral("Fynd F2"));
        QCOMPARE(roleOf(rows, "F2", "multiChip").toString(), QString());
        QCOMPARE(roleOf(rows, "F2", "summary").toString(), QStringLiteral("Fin lampa"));
        // F2 has neither a kind nor a verdict, and both gaps are filled with a text of their own
        // instead of leaving half a line.
        QCOMPARE(roleOf(rows, "F2", "categoryLine").toString(),
                 QStringLiteral("Okategoriserat · Ingen rekommendation"));
        // The state "odd" is not one the app knows, and it is shown like a missing one.
        QCOMPARE(roleOf(rows, "F2", "purchaseLine").toString(), QStringLiteral("Ingen status"));
        QCOMPARE(roleOf(rows, "F3", "placeLine").toString(), QString());
        QCOMPARE(roleOf(rows, "F3", "purchaseLine").toString(), QStringLiteral("Lämnades kvar"));
    }

    void statesOfTheRequest()
    {
        ScreenHarness h;
        // The detail from the server's answer has to reach the error text, behind the app's own
        // opening words.
        h.server.onJson("GET /api/finds", 500, R"({"detail":"Databasen sover"})");
        FindsScreen *screen = openFinds(h);
        QCOMPARE(screen->status(), LoadStatus::Failed);
        QCOMPARE(screen->errorText(), QStringLiteral("Kunde inte läsa fynd: Exception: Databasen sover"));
        // After a failed first load there is no list for the menu to work on. It opens once a load
        // has succeeded, even with an empty list, and then stays open during reloads.
        QVERIFY(!screen->menuEnabled());
        QCOMPARE(h.server.requestsTo("GET /api/finds").first().queryValue("owner_id"), QStringLiteral("3"));

        h.server.onJson("GET /api/finds", 200, "[]");
        screen->refresh();
        // Checked before the event loop runs again: refresh switches to Loading at once, not when
        // the answer arrives.
        QCOMPARE(screen->status(), LoadStatus::Loading);
        runTask(screen->loaded());
        QCOMPARE(screen->status(), LoadStatus::Empty);
        // An empty account and a list emptied by a filter are told apart: here there is no icon
        // and nothing to clear, while further down the same status comes with both.
        QCOMPARE(screen->emptyText(), QStringLiteral("Inga fynd ännu."));
        QCOMPARE(screen->emptyIcon(), QString());
        QVERIFY(!screen->clearOffered());
        QVERIFY(screen->menuEnabled());
        QCOMPARE(screen->menuIcon(), QStringLiteral("more"));

        // The menu stays usable while a reload runs.
        h.server.onJson("GET /api/finds", 200, ScreenHarness::json(QList<QJsonObject>{ScreenHarness::find("F1")}));
        screen->refresh();
        QVERIFY(screen->menuEnabled());
        runTask(screen->loaded());

        // F1 is not a favourite, so the filter hides the only find. No task is awaited after
        // setFilters or clearFilters, since they work on the finds already loaded and take effect
        // at once.
        FindFilterValues favourites;
        favourites.favoritesOnly = true;
        screen->setFilters(favourites);
        QCOMPARE(screen->menuIcon(), QStringLiteral("tune"));
        QCOMPARE(screen->emptyText(), QStringLiteral("Inga fynd matchar filtret."));
        QCOMPARE(screen->status(), LoadStatus::Empty);
        QCOMPARE(screen->emptyIcon(), QStringLiteral("filter-off"));
        QVERIFY(screen->clearOffered());
        QVERIFY(screen->filtersSet());
        screen->clearFilters();
        QCOMPARE(screen->status(), LoadStatus::Ready);
        QCOMPARE(screen->rows()->count(), 1);
    }

    void aReplacedRequestIsNotShown()
    {
        ScreenHarness h;
        // The first request is answered late and the second at once, so the answers arrive in the
        // opposite order to the requests.
        FakeServer::Script slow;
        slow.reply = FakeServer::json(200, ScreenHarness::json(QList<QJsonObject>{ScreenHarness::find("OLD")}));
        slow.delayMs = 400;
        FakeServer::Script fast;
        fast.reply = FakeServer::json(200, ScreenHarness::json(QList<QJsonObject>{ScreenHarness::find("NEW")}));
        // Scripts added for one route are used in turn, so the order of these two lines decides
        // that the opening request gets OLD and the refresh gets NEW.
        h.server.on("GET /api/finds", slow);
        h.server.on("GET /api/finds", fast);
        // Opened directly and not through openFinds, which would wait for the first load, and then
        // the refresh would have nothing to replace.
        auto *screen = h.open<FindsScreen>(h.workspace(), qint64(3), FindsScreen::DetailFactory());
        screen->refresh();
        runTask(screen->loaded());
        // Longer than the 400 ms delay, so the old answer has had time to arrive. Without the wait
        // the check would pass before OLD had any chance to overwrite NEW.
        QTest::qWait(600);
        QCOMPARE(keysOf(screen->rows()), QStringList{"NEW"});
    }

    void filterSheetChangesOnlyItsWorkingCopy()
    {
        ScreenHarness h;
        h.server.onJson(
            "GET /api/finds", 200,
            ScreenHarness::json(QList<QJsonObject>{ScreenHarness::find("F1", {{"source_place_name", " Myrorna"}}),
                                                   ScreenHarness::find("F2", {{"kind", "book"}})}));
        FindsScreen *screen = openFinds(h);
        // A filter set beforehand, so that the first half can show it untouched and the second
        // half can show the sheet opening with it.
        FindFilterValues start;
        start.verdict = QStringLiteral("buy");
        screen->setFilters(start);

        // "Rensa" inside, then closed by tapping outside: nothing changes.
        h.ui.dialogs.answer([](const ScriptedDialogService::Request &request) -> std::optional<QVariantMap> {
            // The handler runs when the screen asks for the dialog and plays the user: it finds
            // the sheet's controller among the arguments and works it. Returning nullopt means the
            // dialog was dismissed, and returning a map means it was accepted.
            auto *sheet = qobject_cast<FindFilterForm *>(request.args.value("controller").value<QObject *>());
            sheet->setCategoryIndex(2);
            sheet->clear();
            return std::nullopt;
        });
        runTask(screen->_handleMenu(QStringLiteral("filters"), screen->finds()));
        QCOMPARE(screen->filters(), start);

        // "Visa fynd" takes the copy over.
        int shownVerdict = -1;
        // Both are filled by the handler while the sheet is open and checked after the task has
        // ended. The verdict starts at -1, a value no option has, so a handler that never ran
        // would be noticed.
        QStringList shownPlaces;
        h.ui.dialogs.answer([&](const ScriptedDialogService::Request &request) -> std::optional<QVariantMap> {
            auto *sheet = qobject_cast<FindFilterForm *>(request.args.value("controller").value<QObject *>());
            shownVerdict = sheet->verdictIndex();
            shownPlaces = sheet->placeOptions();
            sheet->clear();
            // Index 0 is "Alla platser", so 1 is the first real place. It comes after clear, which
            // would otherwise reset it, and the verdict set at the start is gone because clear
            // took it away.
            sheet->setPlaceIndex(1);
            return QVariantMap();
        });
        runTask(screen->_showFilters(screen->finds()));
        QCOMPARE(shownVerdict, 1);
        // F1's " Myrorna" is offered trimmed, and F2, which has no place, adds no option.
        QCOMPARE(shownPlaces, (QStringList{"Alla platser", "Myrorna"}));
        FindFilterValues chosen;
        chosen.place = QStringLiteral("Myrorna");
        QCOMPARE(screen->filters(), chosen);
        QCOMPARE(keysOf(screen->rows()), QStringList{"F1"});
    }

    void filterSheetOptionsAndDates()
    {
        FindFilterValues values;
        values.category = QStringLiteral("electronics");
        values.purchaseState = QStringLiteral("bought");
        values.to = QDate(2026, 12, 24);
        // The clock is handed in, so the calendar's limits don't depend on the day the test runs.
        // At 23:30 on the 22nd, 24 hours ahead is 23:30 on the 23rd, which makes the 23rd the last
        // day to choose.
        const QDateTime now(QDate(2026, 12, 22), QTime(23, 30), Qt::LocalTime);
        FindFilterForm sheet(values, {}, now);
        // Antiques have no entry of their own, since second hand takes them in.
        QCOMPARE(sheet.categoryOptions(), (QStringList{"Alla kategorier", "Second hand", "Böcker", "Elektronik"}));
        QCOMPARE(sheet.verdictOptions(),
                 (QStringList{"Alla rekommendationer", "Köp", "Lämna", "Undersök", "Prisberoende", "Spara hela",
                              "Plocka delar"}));
        QCOMPARE(sheet.purchaseOptions(),
                 (QStringList{"Alla statusar", "Ingen status", "Lämnades kvar", "Följde med hem"}));
        // Indices count from the entry for all at 0, so electronics is 3 here and bought is 3 in
        // the list of states.
        QCOMPARE(sheet.categoryIndex(), 3);
        QCOMPARE(sheet.purchaseIndex(), 3);
        QCOMPARE(sheet.fromText(), QStringLiteral("Från datum"));
        // A date already set is shown even if the calendar would not offer it: the 24th is beyond
        // the last day allowed.
        QCOMPARE(sheet.toText(), QStringLiteral("2026-12-24"));

        // The calendar starts on today without a date, and stops 24 hours ahead.
        DayPicker *picker = sheet.picker();
        sheet.pickFrom();
        QVERIFY(picker->isOpen());
        QCOMPARE(picker->current(), QDate(2026, 12, 22));
        QVERIFY(picker->selectable(QDate(2026, 12, 23)));
        QVERIFY(!picker->selectable(QDate(2026, 12, 24)));
        // The lower limit is 1 January 2020: the day before is refused here, and the day itself is
        // accepted further down.
        QVERIFY(!picker->selectable(QDate(2019, 12, 31)));
        // The next month, January 2027, has no day that may be chosen, so there is nothing to page
        // to.
        QVERIFY(!picker->canGoForward());
        picker->choose(QDate(2026, 12, 24)); // outside: ignored
        QVERIFY(picker->isOpen());
        // Cancelling leaves the date as it was, here unset, so the field still shows its prompt.
        picker->cancel();
        QCOMPARE(sheet.fromText(), QStringLiteral("Från datum"));

        sheet.pickFrom();
        picker->choose(QDate(2020, 1, 1));
        QCOMPARE(sheet.values().from, std::optional(QDate(2020, 1, 1)));
        QCOMPARE(sheet.fromText(), QStringLiteral("2020-01-01"));
        sheet.pickFrom(); // starts on the chosen day's month, the first one allowed
        QVERIFY(!picker->canGoBack());
        QCOMPARE(picker->monthTitle(), QStringLiteral("januari 2020"));
        picker->nextMonth();
        // Months count from 0, so after one step on from January 2020 the value is 1, February.
        QCOMPARE(picker->month(), 1);
        picker->cancel();

        // The entry for all is stored as no filter at all, not as a category value, which is what
        // lets cleared values equal a default FindFilterValues.
        sheet.setCategoryIndex(0);
        QCOMPARE(sheet.values().category, std::nullopt);
        sheet.clear();
        QCOMPARE(sheet.values(), FindFilterValues());
    }

    void selectionSurvivesReloads()
    {
        ScreenHarness h;
        h.server.onJson("GET /api/finds", 200, ScreenHarness::json(fiveFinds()));
        FindsScreen *screen = openFinds(h);
        QCOMPARE(screen->title(), QStringLiteral("Mina fynd"));
        // The first find selected starts selection mode and taking away the last one ends it, as
        // the end of this test shows. The mode thus follows from the selection.
        screen->toggleSelected(QStringLiteral("F3"));
        QVERIFY(screen->selectionMode());
        screen->activate(QStringLiteral("F1")); // a tap in selection mode selects
        QCOMPARE(screen->title(), QStringLiteral("2 valda"));
        QCOMPARE(roleOf(screen->rows(), "F1", "selected").toBool(), true);
        QCOMPARE(roleOf(screen->rows(), "F2", "selected").toBool(), false);

        screen->refresh();
        runTask(screen->loaded());
        // The ids stay in the order they were selected, not in list order, and a reload with new
        // rows keeps both the ids and their order. The bulk actions later work through the finds
        // in that order.
        QCOMPARE(screen->selection(), (QStringList{"F3", "F1"}));
        QCOMPARE(roleOf(screen->rows(), "F3", "selected").toBool(), true);

        screen->toggleSelected(QStringLiteral("F3"));
        screen->toggleSelected(QStringLiteral("F1"));
        QVERIFY(!screen->selectionMode());
        QCOMPARE(screen->title(), QStringLiteral("Mina fynd"));

        screen->toggleSelected(QStringLiteral("F2"));
        screen->leaveSelectionMode();
        QVERIFY(screen->selection().isEmpty());
        // The one screen opened is the finds list itself.
        QVERIFY(h.ui.navigator.opened.size() == 1); // no detail was opened
    }

    void bulkTrashInSelectionOrderCountsFailures()
    {
        ScreenHarness h;
        h.server.onJson("GET /api/finds", 200, ScreenHarness::json(fiveFinds()));
        // F1, F3 and F5 can be moved. F2 is refused by the server and F4 is unknown to it, so two
        // kinds of failure meet in one run.
        for (const char *id : {"F1", "F3", "F5"})
            h.server.onJson(QStringLiteral("POST /api/finds/%1/trash").arg(QLatin1String(id)), 200, "{}");
        h.server.onJson("POST /api/finds/F2/trash", 409, R"({"detail":"Används"})");
        // F4 gets no answer script: 404.
        FindsScreen *screen = openFinds(h);
        // Unlike the list order, and with both failures first, so the test shows at once that
        // selection order is used and that a failure does not stop the finds after it.
        const QStringList order{"F4", "F2", "F5", "F1", "F3"};
        for (const QString &id : order)
            screen->toggleSelected(id);

        h.ui.dialogs.answer(std::nullopt); // "Avbryt"
        // Cancelling the question must leave all five selected and send nothing. The second point
        // is checked below, where the requests of both rounds are collected together.
        runTask(screen->_trashSelected());
        QCOMPARE(screen->selectedCount(), 5);
        QCOMPARE(h.ui.dialogs.requests.last().args.value("title").toString(),
                 QStringLiteral("Flytta 5 fynd till papperskorgen?"));
        QCOMPARE(h.ui.dialogs.requests.last().args.value("text").toString(),
                 QStringLiteral("Fynden kan återställas från papperskorgen senare."));
        QCOMPARE(h.ui.dialogs.requests.last().args.value("acceptLabel").toString(),
                 QStringLiteral("Flytta till papperskorgen"));

        const int loads = h.server.count("GET /api/finds");
        h.ui.dialogs.answer(QVariantMap());
        runTask(screen->_trashSelected());
        QStringList trashed;
        for (const auto &request : h.server.requests) {
            const QString path = request.path;
            // Splitting /api/finds/F4/trash at the slashes gives an empty part 0 before the
            // leading slash, then api, finds and the id as part 3.
            if (path.endsWith(QLatin1String("/trash")))
                trashed.append(path.section(QLatin1Char('/'), 3, 3));
        }
        QCOMPARE(trashed, order);
        QCOMPARE(h.ui.messages.messages.last(), QStringLiteral("3 fynd flyttades. 2 kunde inte flyttas."));
        QVERIFY(!screen->selectionMode());
        QVERIFY(!screen->trashing());
        // The reload starts when the loop is done, so it has to be awaited before its request is
        // counted. One reload is expected for the whole run, not one per find.
        runTask(screen->loaded());
        QCOMPARE(h.server.count("GET /api/finds"), loads + 1);

        // The scripted list still has F1, so it can be moved once more, this time to see the
        // message without a count of failures.
        screen->toggleSelected(QStringLiteral("F1"));
        h.ui.dialogs.answer(QVariantMap());
        runTask(screen->_trashSelected());
        QCOMPARE(h.ui.messages.messages.last(), QStringLiteral("1 fynd flyttades till papperskorgen."));
    }

    // The user confirmed all five: closing (and freeing) the screen during the first
    // call stops only the closing message and the reload, for the trash and the change.
    void bulkLoopsGoOnAfterTheScreenCloses_data()
    {
        // Both bulk actions go through the same test, and only the route and the task started
        // differ.
        QTest::addColumn<QString>("route"); // with %1 for the find's id
        QTest::addColumn<bool>("edit");
        QTest::newRow("trash") << "POST /api/finds/%1/trash" << false;
        QTest::newRow("change") << "PATCH /api/finds/%1" << true;
    }

    void bulkLoopsGoOnAfterTheScreenCloses()
    {
        QFETCH(QString, route);
        QFETCH(bool, edit);
        ScreenHarness h;
        h.server.onJson("GET /api/finds", 200, ScreenHarness::json(fiveFinds()));
        FindsScreen *screen = openFinds(h);
        // F1 is selected first and so is sent first, which makes its handler below the place where
        // the screen goes away.
        for (const char *id : {"F1", "F2", "F3", "F4", "F5"}) {
            h.server.onJson(route.arg(QLatin1String(id)), 200, ScreenHarness::json(ScreenHarness::find(id)));
            screen->toggleSelected(QLatin1String(id));
        }
        // Takes over the route for F1 only. The screen is closed and deleted while the loop is
        // waiting for this answer, so the remaining four calls have to manage without it, and the
        // test itself must not touch the pointer after this.
        h.server.handle(route.arg("F1"), [&h, screen](const FakeServer::HttpRequest &) {
            h.ui.navigator.close(screen);
            delete screen;
            return FakeServer::Script{FakeServer::json(200, ScreenHarness::json(ScreenHarness::find("F1")))};
        });
        h.ui.dialogs.answer([](const ScriptedDialogService::Request &request) -> std::optional<QVariantMap> {
            // The question before moving to the trash has no form, so the cast gives null and the
            // dialog is just accepted. For the change a box has to be ticked, or nothing would be
            // sent.
            if (auto *form = qobject_cast<FindsBulkEditForm *>(request.args.value("controller").value<QObject *>()))
                form->setFavoriteTicked(true);
            return QVariantMap();
        });
        const int loads = h.server.count("GET /api/finds");
        runTask(edit ? screen->_editSelected() : screen->_trashSelected());
        // Once each: the loop neither stopped with the screen nor began again.
        for (const char *id : {"F1", "F2", "F3", "F4", "F5"})
            QCOMPARE(h.server.count(route.arg(QLatin1String(id))), 1);
        // Nothing is left to show a closing message or to reload, so neither may happen.
        QVERIFY(h.ui.messages.messages.isEmpty());
        QCOMPARE(h.server.count("GET /api/finds"), loads);
    }

    void detailAndTrashReloadOnReturn()
    {
        ScreenHarness h;
        h.server.onJson("GET /api/finds", 200, ScreenHarness::json(fiveFinds()));
        h.server.onJson("GET /api/finds/trash", 200, "[]");
        QStringList asked;
        // A copy of the services, which the factory captures by value and passes to each screen it
        // makes.
        UiServices ui = h.services();
        FindsScreen *screen = openFinds(h, [&asked, ui](QString publicId) -> Screen * {
            asked.append(publicId);
            return new StandIn(ui);
        });
        // With nothing selected a tap opens the find, where in selection mode it would select it.
        screen->activate(QStringLiteral("F2"));
        // activate gives no task to wait for, so the test polls until the detail is open.
        QTRY_COMPARE(h.ui.navigator.opened.size(), 2);
        QCOMPARE(asked, QStringList{"F2"});
        const int loads = h.server.count("GET /api/finds");
        // Closing the detail is what sets off the reload, as a find may have been changed there.
        // The count goes up by one each time a screen opened from the list is closed.
        h.ui.navigator.close(h.ui.navigator.opened.last());
        QTRY_COMPARE(h.server.count("GET /api/finds"), loads + 1);

        screen->handleMenu(QStringLiteral("trash"));
        // Three, although the detail is closed by now: the navigator's list keeps the screens that
        // were opened before.
        QTRY_COMPARE(h.ui.navigator.opened.size(), 3);
        QVERIFY(qobject_cast<TrashScreen *>(h.ui.navigator.opened.last().data()));
        h.ui.navigator.close(h.ui.navigator.opened.last());
        QTRY_COMPARE(h.server.count("GET /api/finds"), loads + 2);
    }

    void csvFields_data()
    {
        // Two rules work together. Text with a semicolon, quote, CR or LF is put in quotes with
        // inner quotes doubled, and text that starts with =, +, - or @ gets an apostrophe in
        // front.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");
        QTest::newRow("plain") << "Teakbyrå"
                               << "Teakbyrå";
        QTest::newRow("semicolon") << "Byrå; teak"
                                   << "\"Byrå; teak\"";
        QTest::newRow("quote") << "Vas \"Kosta\""
                               << "\"Vas \"\"Kosta\"\"\"";
        QTest::newRow("line break") << "rad 1\nrad 2"
                                    << "\"rad 1\nrad 2\"";
        QTest::newRow("carriage return") << "a\rb"
                                         << "\"a\rb\"";
        // Both rules at once: the apostrophe goes in first and the quoting comes around it, so it
        // ends up inside the quotes as part of the cell, and a spreadsheet takes the cell as text
        // and not as a formula.
        QTest::newRow("formula") << "=HYPERLINK(\"x\")"
                                 << "\"'=HYPERLINK(\"\"x\"\")\"";
        QTest::newRow("plus") << "+46 70"
                              << "'+46 70";
        QTest::newRow("minus") << "-2 kr rabatt"
                               << "'-2 kr rabatt";
        QTest::newRow("at") << "@SUM(A1)"
                            << "'@SUM(A1)";
        // Only the first character counts, so signs further in leave the text as it is.
        QTest::newRow("sign inside is text") << "a=b+c"
                                             << "a=b+c";
        QTest::newRow("empty") << ""
                               << "";
    }

    void csvFields()
    {
        QFETCH(QString, text);
        QFETCH(QString, field);
        QCOMPARE(findscsv::textField(text), field);
    }

    void csvAmounts()
    {
        // Amounts have a decimal comma and no thousands separator or exponent. A negative one
        // keeps its bare minus, without the apostrophe a text would get, so it can still be read
        // as a number. A missing amount is an empty field, not 0.
        QCOMPARE(findscsv::amountField(1234.5), QStringLiteral("1234,5"));
        QCOMPARE(findscsv::amountField(1500000.0), QStringLiteral("1500000"));
        QCOMPARE(findscsv::amountField(-0.25), QStringLiteral("-0,25"));
        QCOMPARE(findscsv::amountField(std::nullopt), QString());
    }

    void csvReadsBack()
    {
        // The first find fills every column and has a title with a semicolon, quotes and a line
        // break. The second is nearly empty and has a title that looks like a formula.
        const QList<FindItem> finds{
            made("F1",
                 {{"title", "Byrå; teak \"60-tal\"\nmed lådor"},
                  {"kind", "antique"},
                  {"verdict", "buy"},
                  {"source_place_name", " Myrorna "},
                  {"purchase_state", "bought"},
                  {"asking_price", 450.5},
                  {"purchase_price", 400},
                  {"estimated_value_low", 1200},
                  {"estimated_value_high", 1800.75},
                  {"sale_price", 2000},
                  {"created_at", "2026-06-30T22:30:00Z"}}),
            made("F2", {{"title", "=1+1"}, {"created_at", QJsonValue::Null}}),
        };
        const QByteArray bytes = findscsv::write(finds);
        // The file starts with the UTF-8 byte order mark, by which a spreadsheet can tell the
        // encoding of å, ä and ö. Its three bytes are dropped before the text is read back.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QList<QStringList> rows = readCsv(QString::fromUtf8(bytes.mid(3)));
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0),
                 (QStringList{"Id", "Titel", "Kategori", "AI-rekommendation", "Inköpsplats", "Fyndstatus",
                              "Begärt pris", "Inköpspris", "Uppskattat värde lägst", "Uppskattat värde högst",
                              "Försäljningspris", "Skapad"}));
        // Created at 22:30 UTC on 30 June, which is 00:30 on 1 July in Stockholm's summer time.
        // The kind, verdict and state are written as their labels, and the place is trimmed.
        QCOMPARE(rows.at(1),
                 (QStringList{"F1", "Byrå; teak \"60-tal\"\nmed lådor", "Second hand", "Köp", "Myrorna",
                              "Följde med hem", "450,5", "400", "1200", "1800,75", "2000", "2026-07-01 00:30"}));
        // Unknown values differ by column: the category, verdict and state get a text, while the
        // place, amounts and date stay empty.
        QCOMPARE(rows.at(2),
                 (QStringList{"F2", "'=1+1", "Okategoriserat", "Ingen rekommendation", "", "Ingen status", "", "", "",
                              "", "", ""}));
    }

    void exportWritesTheFilteredFindsWhereTheUserChooses()
    {
        ScreenHarness h;
        h.server.onJson("GET /api/finds", 200,
                        ScreenHarness::json({ScreenHarness::find("F1", {{"kind", "book"}}), ScreenHarness::find("F2"),
                                             ScreenHarness::find("F3", {{"kind", "book"}})}));
        FindsScreen *screen = openFinds(h);
        // Leaves F1 and F3 of the three. The export further down is handed the full list and
        // applies this filter itself.
        FindFilterValues books;
        books.category = QStringLiteral("book");
        screen->setFilters(books);

        // A fresh account has no documents folder: the save dialog still starts there.
        const QString documents = QDir::home().filePath(QStringLiteral("Documents"));
        QDir(documents).removeRecursively();
        // The name has today's date in ISO form, and the path lies in the folder just removed, so
        // the screen has to make that folder before it asks.
        const QString suggested = QDir(documents).filePath(
            QStringLiteral("plocktornet-fynd-%1.csv").arg(QDate::currentDate().toString(Qt::ISODate)));
        h.ui.saveFiles.answers.enqueue(suggested);
        runTask(screen->_handleMenu(QStringLiteral("export"), screen->finds()));
        QCOMPARE(h.ui.saveFiles.requests.size(), 1);
        QCOMPARE(h.ui.saveFiles.requests.last().title, QStringLiteral("Exportera CSV"));
        QCOMPARE(h.ui.saveFiles.requests.last().suggestedPath, suggested);
        QCOMPARE(h.ui.saveFiles.requests.last().nameFilters, QStringList{QStringLiteral("CSV-filer (*.csv)")});
        // The folder is there again, made by the export.
        QVERIFY(QFileInfo(documents).isDir());
        QCOMPARE(h.ui.messages.messages.last(),
                 QStringLiteral("2 fynd exporterades till %1.").arg(QDir::toNativeSeparators(suggested)));
        QFile file(suggested);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Skips the three bytes of the byte order mark, as the CSV test above does.
        const QList<QStringList> rows = readCsv(QString::fromUtf8(file.readAll().mid(3)));
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(1).first(), QStringLiteral("F1"));
        QCOMPARE(rows.at(2).first(), QStringLiteral("F3"));

        // Cancelling the dialog writes nothing and says nothing.
        const qsizetype shown = h.ui.messages.messages.size();
        // No path is queued this time, which stands for a cancelled dialog.
        runTask(screen->_exportCsv(screen->finds()));
        QCOMPARE(h.ui.messages.messages.size(), shown);
        QCOMPARE(screen->exporting(), false);
    }

    void exportSavesOrSaysWhyInSwedish_data()
    {
        QTest::addColumn<QString>("chosen"); // relative to a scratch folder
        QTest::addColumn<bool>("replace"); // the answer when asked to replace a file
        QTest::addColumn<QString>("written"); // empty: the file must be as it was
        QTest::addColumn<QString>("message"); // {path} and {folder}: native forms

        // Three finds are exported in each case. {path} is filled in by the test, since the
        // scratch folder differs from run to run.
        const QString done = QStringLiteral("3 fynd exporterades till {path}.");
        QTest::newRow("missing folders are made") << "ny/mapp/fynd.csv" << false << "ny/mapp/fynd.csv" << done;
        // The suffix is added to the name typed, and the message gives the path really written.
        QTest::newRow("a name without suffix") << "fynd" << false << "fynd.csv" << done;
        QTest::newRow("an existing file replaced") << "gammal.csv" << true << "gammal.csv" << done;
        QTest::newRow("an existing file kept") << "gammal.csv" << false << ""
                                               << "";
        QTest::newRow("a folder") << "mapp.csv" << true << ""
                                  << "Kunde inte exportera: {path} är en mapp.";
        // fil.txt is an ordinary file, so no folder can be made beneath it. The message names the
        // folder that was wanted and not the file.
        QTest::newRow("a folder that cannot be made") << "fil.txt/under/fynd.csv" << true << ""
                                                      << "Kunde inte exportera: Mappen {folder} kunde inte skapas.";
    }

    void exportSavesOrSaysWhyInSwedish()
    {
        QFETCH(QString, chosen);
        QFETCH(bool, replace);
        QFETCH(QString, written);
        QFETCH(QString, message);
        ScreenHarness h;
        h.server.onJson(
            "GET /api/finds", 200,
            ScreenHarness::json({ScreenHarness::find("F1"), ScreenHarness::find("F2"), ScreenHarness::find("F3")}));
        FindsScreen *screen = openFinds(h);
        const QDir scratch(h.env.dir.filePath(QStringLiteral("export")));
        // Makes a folder that has the name of a CSV file, and with it the scratch folder itself,
        // which the two files below need.
        QVERIFY(QDir().mkpath(scratch.filePath(QStringLiteral("mapp.csv"))));
        QFile plain(scratch.filePath(QStringLiteral("fil.txt")));
        QVERIFY(plain.open(QIODevice::WriteOnly) && plain.write("x") == 1);
        plain.close();
        QFile old(scratch.filePath(QStringLiteral("gammal.csv")));
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("gammalt innehåll") > 0);
        old.close();

        h.ui.saveFiles.answers.enqueue(scratch.filePath(chosen));
        // Queued in every case, but taken only if the app asks about replacing a file; the number
        // of questions is checked further down.
        h.ui.dialogs.answer(replace ? std::optional<QVariantMap>(QVariantMap()) : std::nullopt);
        runTask(screen->_exportCsv(screen->finds()));
        // Where nothing is written, the path the user chose is the one the message is about.
        const QString path = scratch.filePath(written.isEmpty() ? chosen : written);
        QString expected = message;
        expected.replace(QStringLiteral("{path}"), QDir::toNativeSeparators(path));
        expected.replace(QStringLiteral("{folder}"), QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
        // With no messages, value(0) gives an empty string, which is just what the row with the
        // kept file expects.
        QCOMPARE(h.ui.messages.messages.value(0), expected);
        // Only an existing file makes the app ask.
        QCOMPARE(h.ui.dialogs.requests.size(), chosen == QLatin1String("gammal.csv") ? 1 : 0);
        if (!h.ui.dialogs.requests.isEmpty())
            QCOMPARE(h.ui.dialogs.requests.first().args.value("text").toString(),
                     QStringLiteral("gammal.csv finns redan. Vill du ersätta den?"));
        QFile file(path);
        // Nothing was written. For the file that was kept, its old content must be unchanged; the
        // other rows have no file to compare.
        if (written.isEmpty()) {
            if (QFileInfo(path).isFile() && chosen == QLatin1String("gammal.csv"))
                QVERIFY(file.open(QIODevice::ReadOnly) && file.readAll() == "gammalt innehåll");
            return;
        }
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Byte for byte what the writer gives for the whole list, so an old file was replaced
        // entirely and nothing of it was left at the end.
        QCOMPARE(file.readAll(), findscsv::write(screen->finds()));
    }

    void searchMatches_data()
    {
        // The query, the fields of one find, and whether it must be found.
        QTest::addColumn<QString>("query");
        QTest::addColumn<QJsonObject>("find");
        QTest::addColumn<bool>("expected");

        const auto titled = [](const char *title) { return QJsonObject{{"title", QString::fromUtf8(title)}}; };
        // Diacritics: a plain letter matches its accented forms, a typed one only itself.
        QTest::newRow("plain finds ö") << "rorstrand" << titled("Rörstrand tallrik") << true;
        QTest::newRow("plain finds å") << "ake" << titled("Åke Holm") << true;
        QTest::newRow("plain finds é") << "cafe" << titled("Café-stol") << true;
        QTest::newRow("typed ö needs ö") << "rörstrand" << titled("Rorstrand") << false;
        QTest::newRow("typed å needs å") << "åke" << titled("Ake") << false;
        // Both letters are accented, yet a typed ä stands only for itself, so å is no match.
        QTest::newRow("ä is not å") << "äke" << titled("Åke") << false;
        // The typed ö meets Ö, and the plain a in the query also takes Ä. The rule works letter by
        // letter, not for the whole word.
        QTest::newRow("typed and plain letters in one word") << "rörstrand" << titled("RÖRSTRÄND") << true;
        QTest::newRow("typed ö finds decomposed ö") << "rörstrand" << titled("Ro\u0308rstrand") << true;
        QTest::newRow("case never matters") << "RÖRSTRAND" << titled("rörstrand") << true;
        // Words: all of them, in any order, each anywhere.
        QTest::newRow("words in any order") << "tallrik  rörstrand" << titled("Rörstrand tallrik") << true;
        QTest::newRow("every word must occur") << "rörstrand kopp" << titled("Rörstrand tallrik") << false;
        QTest::newRow("part of a word") << "strand" << titled("Rörstrand") << true;
        // Holm and vas stand in neighbouring fields. If the fields were joined without a break,
        // holmvas would wrongly be found.
        QTest::newRow("a word never spans two fields")
            << "holmvas" << QJsonObject{{"title", "Holm"}, {"quick_summary", "vas"}} << false;
        QTest::newRow("blank query finds all") << "   " << titled("Vad som helst") << true;
        // Every searched field.
        QTest::newRow("quick summary") << "glasyr" << QJsonObject{{"quick_summary", "Fin glasyr"}} << true;
        QTest::newRow("deep summary") << "stampel" << QJsonObject{{"full_analysis", "Stämpel från 1950"}} << true;
        QTest::newRow("place name") << "myrorna" << QJsonObject{{"source_place_name", "Myrorna Sundbyberg"}} << true;
        QTest::newRow("place address") << "storgatan" << QJsonObject{{"source_place_address", "Storgatan 3"}} << true;
        QTest::newRow("category label") << "bocker" << QJsonObject{{"kind", "book"}} << true;
        QTest::newRow("antique shows as second hand") << "second hand" << QJsonObject{{"kind", "antique"}} << true;
        // What is searched is the label, Elektronik, and not the stored value electronics.
        QTest::newRow("not the category value") << "electronics" << QJsonObject{{"kind", "electronics"}} << false;
        // Both words occur in the label "Följde med hem", with another between them and with plain
        // o for ö.
        QTest::newRow("purchase label") << "foljde hem" << QJsonObject{{"purchase_state", "bought"}} << true;
        QTest::newRow("unknown purchase label") << "ingen status" << QJsonObject{} << true;
        QTest::newRow("public id") << "x-77" << QJsonObject{} << true;
        QTest::newRow("not the verdict") << "buy" << QJsonObject{{"verdict", "buy"}} << false;
    }

    void searchMatches()
    {
        QFETCH(QString, query);
        QFETCH(QJsonObject, find);
        QFETCH(bool, expected);
        // Among others, so that a hit is told apart from its neighbours.
        const QList<FindItem> finds{made("A-1", {{"title", "Annat"}}), made("X-77", find),
                                    made("B-2", {{"title", "Mer"}})};
        const FindSearch search(finds);
        // One flag per find, by its place in the list given to FindSearch, so index 1 is the find
        // from the table.
        const std::vector<bool> all = search.matches(query);
        QCOMPARE(all.at(1), expected);
        // Narrowing from what an earlier keystroke matched gives the same.
        QCOMPARE(search.matches(query, std::vector<bool>(3, true)), all);
    }

    // The search narrows together with the filters, by keystroke, and the title counts it.
    void searchNarrowsTheFilteredList()
    {
        // F4's title, Rosa vas, shares the first two letters with Rörstrand once ö counts as o, so
        // it drops out only at the third letter.
        ScreenHarness h;
        h.server.onJson("GET /api/finds", 200,
                        ScreenHarness::json({ScreenHarness::find("F1", {{"title", "Rörstrand fat"}, {"kind", "book"}}),
                                             ScreenHarness::find("F2", {{"title", "Gustavsberg vas"}}),
                                             ScreenHarness::find("F3", {{"title", "Rörstrand kopp"}}),
                                             ScreenHarness::find("F4", {{"title", "Rosa vas"}})}));
        FindsScreen *screen = openFinds(h);
        QSignalSpy titles(screen, &Screen::titleChanged);
        screen->openSearch();
        QVERIFY(screen->searchOpen());
        QCOMPARE(screen->title(), QStringLiteral("Mina fynd"));
        // Typed letter by letter, so each query can build on what the one before it matched: "ro"
        // still has F1, F3 and F4, and "ror" loses F4.
        for (const QString &typed : {u"r"_s, u"ro"_s, u"ror"_s})
            screen->setQuery(typed);
        QCOMPARE(keysOf(screen->rows()), (QStringList{"F1", "F3"}));
        QCOMPARE(screen->title(), QStringLiteral("2 av 4 fynd"));
        QVERIFY(titles.count() > 0);
        screen->setQuery(u"ro"_s); // a deleted letter widens again
        QCOMPARE(keysOf(screen->rows()), (QStringList{"F1", "F3", "F4"}));
        // Both words must occur: F4 has vas and Ro, while F2 has vas only.
        screen->setQuery(u"vas ro"_s);
        QCOMPARE(keysOf(screen->rows()), (QStringList{"F4"}));

        screen->setQuery(u"rör"_s);
        FindFilterValues books;
        books.category = QStringLiteral("book");
        screen->setFilters(books);
        QCOMPARE(keysOf(screen->rows()), (QStringList{"F1"}));
        // The second number counts the loaded finds before any filter: the search leaves two, the
        // filter one of them, out of four.
        QCOMPARE(screen->title(), QStringLiteral("1 av 4 fynd"));
        // While finds are selected, their number takes the title over from the search.
        screen->toggleSelected(u"F1"_s);
        QCOMPARE(screen->title(), QStringLiteral("1 valda"));
        screen->leaveSelectionMode();

        // A reload is searched by its own texts.
        h.server.onJson("GET /api/finds", 200,
                        ScreenHarness::json({ScreenHarness::find("F1", {{"title", "Fat"}, {"kind", "book"}}),
                                             ScreenHarness::find("F5", {{"title", "Rörstrand"}, {"kind", "book"}})}));
        // The query and the filter stay through the reload. F1 is now titled Fat and drops out,
        // and F5 is found by its new title, so the texts of the old list are no longer searched.
        screen->refresh();
        runTask(screen->loaded());
        QCOMPARE(keysOf(screen->rows()), (QStringList{"F5"}));
        QCOMPARE(screen->title(), QStringLiteral("1 av 2 fynd"));

        // Closing also empties the query, but leaves the filter alone: both finds shown are books.
        // The title then drops its count, although the filter is still set.
        screen->closeSearch();
        QVERIFY(!screen->searchOpen());
        QCOMPARE(screen->query(), QString());
        QCOMPARE(keysOf(screen->rows()), (QStringList{"F1", "F5"}));
        QCOMPARE(screen->title(), QStringLiteral("Mina fynd"));
    }

    void searchThatHidesEverythingOffersToClearIt()
    {
        ScreenHarness h;
        h.server.onJson("GET /api/finds", 200, ScreenHarness::json(fiveFinds()));
        FindsScreen *screen = openFinds(h);
        FindFilterValues favourites;
        favourites.favoritesOnly = true;
        screen->setFilters(favourites);
        // The same button serves filters and search, and its text tells which of the two it will
        // clear. It is checked here with a filter alone and below with a search alone.
        QCOMPARE(screen->emptyAction(), QStringLiteral("Rensa filter"));
        screen->clearFilters();

        screen->openSearch();
        screen->setQuery(u"kristallkrona"_s);
        QCOMPARE(screen->status(), LoadStatus::Empty);
        QCOMPARE(screen->emptyText(), QStringLiteral("Inga fynd matchar sökningen."));
        QCOMPARE(screen->emptyIcon(), QStringLiteral("search-off"));
        QCOMPARE(screen->emptyAction(), QStringLiteral("Rensa sökning"));
        QCOMPARE(screen->title(), QStringLiteral("0 av 5 fynd"));
        // Closes the search as well as clearing it, and the five finds are back without a new
        // request being awaited. With rows to show there is no action to offer.
        screen->runEmptyAction();
        QCOMPARE(screen->status(), LoadStatus::Ready);
        QVERIFY(!screen->searchOpen());
        QCOMPARE(screen->rows()->count(), 5);
        QCOMPARE(screen->emptyAction(), QString());
    }

    // The statistics (over the list before the filters), the export (after them) and the
    // selection see the searched list.
    void searchedListFeedsStatisticsExportAndSelection()
    {
        ScreenHarness h;
        h.server.onJson("GET /api/finds", 200,
                        ScreenHarness::json(
                            {ScreenHarness::find("F1", {{"title", "Tekanna"}, {"source_place_name", "Myrorna"}}),
                             ScreenHarness::find(
                                 "F2", {{"title", "Tekopp"}, {"source_place_name", "Erikshjälpen"}, {"kind", "book"}}),
                             ScreenHarness::find("F3", {{"title", "Lampa"}, {"source_place_name", "Stadsmissionen"}}),
                             ScreenHarness::find("F4", {{"title", "Tekanna"}, {"kind", "book"}})}));
        FindsScreen *screen = openFinds(h);
        // The query tek leaves F1, F2 and F4, and the book filter then leaves F2 and F4. F3 falls
        // to the search and F1 to the filter, so the checks below can tell the two apart.
        screen->openSearch();
        screen->setQuery(u"tek"_s);
        FindFilterValues books;
        books.category = QStringLiteral("book");
        screen->setFilters(books);

        // Myrorna belongs to F1, which the filter hides, and still gets a card, while
        // Stadsmissionen belongs to F3 and is gone with the search. F4 has no place and adds
        // nothing.
        runTask(screen->_handleMenu(QStringLiteral("stats"), screen->finds()));
        QStringList places;
        for (const QVariant &card : h.ui.dialogs.requests.last().args.value(QStringLiteral("cards")).toList())
            places.append(card.toMap().value(QStringLiteral("title")).toString());
        QCOMPARE(places, (QStringList{"Erikshjälpen", "Myrorna"}));
        // Any other list than the delivered one is searched too.
        QCOMPARE(idsOf(screen->_applySearch({made("X", {{"title", "Tekittel"}}), made("Y")})), QStringList{"X"});

        const QString path = h.env.dir.filePath(QStringLiteral("sokta.csv"));
        h.ui.saveFiles.answers.enqueue(path);
        runTask(screen->_handleMenu(QStringLiteral("export"), screen->finds()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QStringList> rows = readCsv(QString::fromUtf8(file.readAll().mid(3)));
        // The header, F2 and F4: F1 matched the search but is no book.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(1).first(), QStringLiteral("F2"));
        QCOMPARE(rows.at(2).first(), QStringLiteral("F4"));

        // A selected find stays selected while the search hides it, and shows so again.
        screen->toggleSelected(u"F2"_s);
        screen->setQuery(u"tekanna"_s);
        QCOMPARE(keysOf(screen->rows()), QStringList{"F4"});
        // F2 is selected but hidden, and that is enough for selection mode, so the tap selects F4
        // instead of opening it.
        screen->activate(u"F4"_s);
        QCOMPARE(screen->selection(), (QStringList{"F2", "F4"}));
        screen->setQuery(u"tek"_s);
        QCOMPARE(roleOf(screen->rows(), "F2", "selected").toBool(), true);
        QCOMPARE(roleOf(screen->rows(), "F4", "selected").toBool(), true);
    }

    void bulkEditSendsOnlyTickedFields_data()
    {
        // The table passes a function that fills in the form, and the body each request must then
        // have. The lambdas are wrapped in std::function because the type put into a row has to be
        // exactly that of its column.
        QTest::addColumn<std::function<void(FindsBulkEditForm *)>>("fill");
        QTest::addColumn<QByteArray>("body");

        // A place and a state are filled in but not ticked and must stay out of the body. The flag
        // is ticked and off, which is sent as false and not left out.
        QTest::newRow("favourite off") << std::function<void(FindsBulkEditForm *)>([](FindsBulkEditForm *f) {
            f->setFavoriteTicked(true);
            f->setFavorite(false);
            f->setPlaceName(u"Typed but not ticked"_s);
            f->setStateIndex(2);
        }) << QByteArray(R"({"is_favorite":false})");
        QTest::newRow("place, address left empty")
            << std::function<void(FindsBulkEditForm *)>([](FindsBulkEditForm *f) {
                   // Ticking the place covers its three fields together. The name is trimmed, an
                   // address of only blanks is sent as null, and so is the id, since the finds had
                   // another place before.
                   f->setPlaceTicked(true);
                   f->setPlaceName(u"  Myrorna Årsta "_s);
                   f->setPlaceAddress(u"  "_s);
               })
            << QByteArray(
                   R"({"source_place_id":null,"source_place_name":"Myrorna Årsta","source_place_address":null})");
        // The bodies are compared as bytes, so the order of the keys counts as well. State index 2
        // is sent as left.
        QTest::newRow("everything") << std::function<void(FindsBulkEditForm *)>([](FindsBulkEditForm *f) {
            f->setFavoriteTicked(true);
            f->setStateTicked(true);
            f->setStateIndex(2);
            f->setPlaceTicked(true);
            f->setPlaceName(u"Loppis"_s);
            f->setPlaceAddress(u"Torget 1"_s);
        })
                                    << QByteArray(R"({"source_place_id":null,"source_place_name":"Loppis",)"
                                                  R"("source_place_address":"Torget 1",)"
                                                  R"("purchase_state":"left","is_favorite":true})");
        QTest::newRow("nothing ticked sends nothing")
            << std::function<void(FindsBulkEditForm *)>([](FindsBulkEditForm *f) { f->setPlaceName(u"Loppis"_s); })
            << QByteArray();
    }

    void bulkEditSendsOnlyTickedFields()
    {
        QFETCH(std::function<void(FindsBulkEditForm *)>, fill);
        QFETCH(QByteArray, body);
        ScreenHarness h;
        h.server.onJson("GET /api/finds", 200, ScreenHarness::json(fiveFinds()));
        // Only the two selected finds have a script.
        for (const char *id : {"F2", "F4"})
            h.server.onJson(QStringLiteral("PATCH /api/finds/%1").arg(QLatin1String(id)), 200,
                            ScreenHarness::json(ScreenHarness::find(QLatin1String(id))));
        FindsScreen *screen = openFinds(h);
        screen->toggleSelected(u"F4"_s);
        screen->toggleSelected(u"F2"_s);
        h.ui.dialogs.answer([fill](const ScriptedDialogService::Request &request) -> std::optional<QVariantMap> {
            auto *form = qobject_cast<FindsBulkEditForm *>(request.args.value("controller").value<QObject *>());
            // Every box starts unticked.
            if (form->placeTicked() || form->stateTicked() || form->favoriteTicked() || form->canAccept())
                return std::nullopt;
            fill(form);
            // Accepts the dialog even when nothing is ticked, so in that case it is the screen
            // that has to refrain from sending.
            return QVariantMap();
        });
        runTask(screen->_editSelected());
        QCOMPARE(h.ui.dialogs.requests.last().dialog, QStringLiteral("FindsBulkEditDialog"));
        const QList<FakeServer::HttpRequest> sent
            = h.server.requestsTo("PATCH /api/finds/F4") + h.server.requestsTo("PATCH /api/finds/F2");
        // With nothing to change no request goes out, and the selection is kept for another try.
        if (body.isEmpty()) {
            QVERIFY(sent.isEmpty());
            QCOMPARE(screen->selectedCount(), 2);
            return;
        }
        QCOMPARE(sent.size(), 2);
        for (const FakeServer::HttpRequest &request : sent)
            QCOMPARE(request.body, body);
        QCOMPARE(h.ui.messages.messages.last(), QStringLiteral("2 fynd ändrades."));
        QVERIFY(!screen->selectionMode());
    }

    // The map place's id goes only where the place changes: a find already at the typed
    // place (name and address, as trimmed) keeps it.
    void bulkPlaceKeepsTheMapPlaceOnlyWhereItStays()
    {
        ScreenHarness h;
        h.server.onJson(
            "GET /api/finds", 200,
            ScreenHarness::json(QList<QJsonObject>{
                ScreenHarness::find("F1",
                                    {{"source_place_id", "osm:1"},
                                     {"source_place_name", " Myrorna Årsta"},
                                     {"source_place_address", "Årstavägen 1"}}),
                ScreenHarness::find("F2", {{"source_place_id", "osm:2"}, {"source_place_name", "Loppis"}}),
                ScreenHarness::find("F3", {{"source_place_id", "osm:1"}, {"source_place_name", "Myrorna Årsta"}}),
            }));
        // The same form goes to three finds, and yet the bodies must differ, so the body is worked
        // out for each find by itself.
        for (const char *id : {"F1", "F2", "F3"})
            h.server.onJson(QStringLiteral("PATCH /api/finds/%1").arg(QLatin1String(id)), 200,
                            ScreenHarness::json(ScreenHarness::find(QLatin1String(id))));
        FindsScreen *screen = openFinds(h);
        for (const char *id : {"F1", "F2", "F3"})
            screen->toggleSelected(QLatin1String(id));
        h.ui.dialogs.answer([](const ScriptedDialogService::Request &request) -> std::optional<QVariantMap> {
            auto *form = qobject_cast<FindsBulkEditForm *>(request.args.value("controller").value<QObject *>());
            form->setPlaceTicked(true);
            // Has a blank at the end, while F1's stored name has one at the start. Both are
            // trimmed before they are compared, so F1 counts as already being there.
            form->setPlaceName(u"Myrorna Årsta "_s);
            form->setPlaceAddress(u" Årstavägen 1"_s);
            return QVariantMap();
        });
        runTask(screen->_editSelected());
        const QByteArray place = R"("source_place_name":"Myrorna Årsta","source_place_address":"Årstavägen 1"})";
        // No source_place_id in the body at all, as opposed to null, so the request says nothing
        // about the id F1 already has. F2, at another place, gets null.
        QCOMPARE(h.server.requestsTo("PATCH /api/finds/F1").value(0).body, "{" + place);
        QCOMPARE(h.server.requestsTo("PATCH /api/finds/F2").value(0).body, R"({"source_place_id":null,)" + place);
        // The same name at another address is another place.
        QCOMPARE(h.server.requestsTo("PATCH /api/finds/F3").value(0).body, R"({"source_place_id":null,)" + place);
    }

    void bulkEditShowsProgressAndNamesFailures()
    {
        ScreenHarness h;
        h.server.onJson("GET /api/finds", 200, ScreenHarness::json(fiveFinds()));
        FindsScreen *screen = openFinds(h);
        QStringList progress;
        // Selected out of list order, with the failing F1 second, so three finds follow the
        // failure and must still be sent.
        for (const char *id : {"F5", "F1", "F3", "F2", "F4"}) {
            const QString route = QStringLiteral("PATCH /api/finds/%1").arg(QLatin1String(id));
            const bool fails = QByteArray(id) == "F1";
            // Runs while the screen waits for this find's answer, so the title it notes is the
            // progress shown at that moment. It returns the 409 for F1 and a normal find for the
            // others.
            h.server.handle(route, [screen, &progress, id, fails](const FakeServer::HttpRequest &) {
                progress.append(screen->title());
                return FakeServer::Script{
                    fails ? FakeServer::json(409, R"({"detail":"Låst"})")
                          : FakeServer::json(200, ScreenHarness::json(ScreenHarness::find(QLatin1String(id))))};
            });
            screen->toggleSelected(QLatin1String(id));
        }
        const auto boughtForAll = [](const ScriptedDialogService::Request &request) -> std::optional<QVariantMap> {
            auto *form = qobject_cast<FindsBulkEditForm *>(request.args.value("controller").value<QObject *>());
            // The heading must name the number of finds. If it does not, the dialog is dismissed,
            // nothing is sent and the checks below fail.
            if (form->heading() != QStringLiteral("Ändra 5 fynd"))
                return std::nullopt;
            form->setStateTicked(true);
            form->setStateIndex(1);
            return QVariantMap();
        };
        h.ui.dialogs.answer(boughtForAll);
        const int loads = h.server.count("GET /api/finds");
        runTask(screen->_editSelected());
        QCOMPARE(
            progress,
            (QStringList{"Ändrar 1 av 5…", "Ändrar 2 av 5…", "Ändrar 3 av 5…", "Ändrar 4 av 5…", "Ändrar 5 av 5…"}));
        QCOMPARE(h.ui.messages.messages.last(), QStringLiteral("4 fynd ändrades. 1 kunde inte ändras: Fynd F1."));
        QVERIFY(!screen->editing());
        // The progress text is emptied when the run is over, so the title can go back to the
        // selection or the list.
        QCOMPARE(screen->editProgress(), QString());
        // The one that failed stays selected for another try.
        QCOMPARE(screen->selection(), QStringList{"F1"});
        runTask(screen->loaded());
        QCOMPARE(h.server.count("GET /api/finds"), loads + 1);

        // Many failures: three are named, the rest counted.
        for (const char *id : {"F1", "F2", "F3", "F4", "F5"})
            h.server.handle(QStringLiteral("PATCH /api/finds/%1").arg(QLatin1String(id)),
                            [](const FakeServer::HttpRequest &) {
                                return FakeServer::Script{FakeServer::json(503, R"({"detail":"Nere"})")};
                            });
        // F1 is still selected from the first run, and toggling it would take it out. It therefore
        // stays first, and the names in the message follow that order.
        for (const char *id : {"F2", "F3", "F4", "F5"})
            screen->toggleSelected(QLatin1String(id));
        h.ui.dialogs.answer(boughtForAll);
        runTask(screen->_editSelected());
        QCOMPARE(h.ui.messages.messages.last(),
                 QStringLiteral("0 fynd ändrades. 5 kunde inte ändras: Fynd F1, Fynd F2, Fynd F3 och 2 till."));
        QCOMPARE(screen->selectedCount(), 5);
    }

    // Against the reference server: a bulk change of two finds is stored as sent and shown
    // after the reload, and the search finds them by the new place.
    void bulkEditAndSearchAgainstTheReferenceServer()
    {
        ReferenceServer devserver;
        // An empty address means that the server did not start, and the test then stops with the
        // server's own error text.
        const QString baseUrl = devserver.start();
        QVERIFY2(!baseUrl.isEmpty(), devserver.errorText().constData());
        ScreenHarness h(QStringLiteral("member"));
        // Set before the login below, so that the login and the calls after it go to the reference
        // server and not to the scripted one.
        h.settings.serverUrl = baseUrl;
        ApiService &api = h.workspace()->api();
        // The id from the login is the owner whose finds the screen lists.
        const qint64 cilla = runTask(api.login(QStringLiteral("cilla-losen-1"), QStringLiteral("cilla"))).id;
        auto *finds = h.open<FindsScreen>(h.workspace(), cilla, FindsScreen::DetailFactory());
        runTask(finds->loaded());
        // Rows 0 and 2 are picked next, so at least three must have been loaded.
        QVERIFY2(finds->rows()->count() >= 3, qPrintable(finds->errorText()));
        const QStringList chosen{finds->rows()->keyAt(0), finds->rows()->keyAt(2)};
        for (const QString &id : chosen)
            finds->toggleSelected(id);
        h.ui.dialogs.answer([](const ScriptedDialogService::Request &request) -> std::optional<QVariantMap> {
            auto *form = qobject_cast<FindsBulkEditForm *>(request.args.value("controller").value<QObject *>());
            form->setPlaceTicked(true);
            form->setPlaceName(u"Öppet Förråd Älvsjö"_s);
            form->setStateTicked(true);
            form->setStateIndex(2);
            form->setFavoriteTicked(true);
            return QVariantMap();
        });
        runTask(finds->_editSelected());
        QCOMPARE(h.ui.messages.messages.last(), QStringLiteral("2 fynd ändrades."));
        // Waits for the reload that follows a bulk change, since the rows are searched by their
        // new place further down.
        runTask(finds->loaded());
        for (const QString &id : chosen) {
            // Read from the server again and not from the screen's rows, so this is what was
            // really stored. The address was ticked but left empty and must be stored as missing.
            const FindItem stored = runTask(api.getFind(id));
            QCOMPARE(stored.sourcePlaceName, std::optional<QString>(u"Öppet Förråd Älvsjö"_s));
            QCOMPARE(stored.sourcePlaceAddress, std::optional<QString>());
            QCOMPARE(stored.purchaseState, QStringLiteral("left"));
            QVERIFY(stored.isFavorite);
        }
        finds->openSearch();
        // Plain letters for Förråd and Älvsjö, two of the three words in the new place. Only the
        // two changed finds may match.
        finds->setQuery(u"forrad alvsjo"_s);
        QStringList found = keysOf(finds->rows());
        // Sorted on both sides, because the check is about which finds are found and not about the
        // order the server lists them in.
        found.sort();
        QStringList expected = chosen;
        expected.sort();
        QCOMPARE(found, expected);
        QCOMPARE(roleOf(finds->rows(), chosen.first(), "purchaseLine").toString(), QStringLiteral("Lämnades kvar"));
    }

    void labels()
    {
        QCOMPARE(FindsScreen::_verdictLabel(QStringLiteral("price_dependent")), QStringLiteral("Prisberoende"));
        QCOMPARE(FindsScreen::_verdictLabel(std::nullopt), QStringLiteral("Ingen rekommendation"));
        // A half is rounded away from zero, so -2.5 becomes -3 and not -2. 1234.49 is rounded
        // down, and there is no separator for thousands.
        QCOMPARE(FindsScreen::_money(-2.5), QStringLiteral("-3 kr"));
        QCOMPARE(FindsScreen::_money(1234.49), QStringLiteral("1234 kr"));
    }
};

// Runs the slots under a QCoreApplication, without a GUI, which suffices because the tests talk to
// the screen objects and not to drawn pages. The moc file has to be included here since the class
// with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestFindsScreen)
#include "test_finds_screen.moc"
