// The direct reading of find lists against the general one (QJsonDocument, then
// FindItem::fromJson per element): the same finds, or no value where the general reading
// decides, for the server's own forms, the odd corners of JSON and broken texts.
#include "models/Errors.h"
#include "models/FindItem.h"
#include "models/FindList.h"
#include "services/ApiService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>
#include <variant>

namespace {

// The using declaration makes findsOf a public name of this struct, so the tests can call it
// without building an ApiService.
struct ListReading : ApiService {
    using ApiService::findsOf;
};

// Two numbers give the same text only if they are the same double: 17 significant digits tell any
// two apart, and the trailing "s" marks the sign bit. So -1.5 becomes "-1.5s", and a negative zero
// cannot pass for a positive one.
QString number(const std::optional<double> &value)
{
    if (!value)
        return QStringLiteral("-");
    return QString::number(*value, 'g', 17) + (std::signbit(*value) ? QStringLiteral("s") : QString());
}

// The quotes keep an empty text apart from a missing one, and a text that is just a dash apart
// from the dash used for no value.
QString text(const std::optional<QString> &value)
{
    return value ? QStringLiteral("\"%1\"").arg(*value) : QStringLiteral("-");
}

// Comparing the instant alone would miss a changed zone: 10:15+02:00 and 08:15Z are the same
// moment. The second part differs, and so does the offset, 7200 seconds against 0.
QString moment(const std::optional<QDateTime> &value)
{
    if (!value)
        return QStringLiteral("-");
    return QStringLiteral("%1/%2/%3")
        .arg(value->toMSecsSinceEpoch())
        .arg(int(value->timeSpec()))
        .arg(value->offsetFromUtc());
}

// Every member, numbers to the last bit and dates with their time zone kind.
QString dump(const FindItem &f)
{
    // The order is free as long as both readings go through this function. A member added to
    // FindItem must be added here as well, or differences in it go unnoticed. deletedAtMicros has
    // its own entry because a QDateTime holds only whole milliseconds.
    return QStringList{f.publicId,
                       f.kind,
                       f.status,
                       text(f.verdict),
                       text(f.title),
                       number(f.askingPrice),
                       number(f.estimatedValueLow),
                       number(f.estimatedValueHigh),
                       text(f.quickSummary),
                       text(f.fullAnalysis),
                       QString::number(f.isMultiObject),
                       QString::number(f.multiObjectCount),
                       QString::number(f.singleObjectOverride),
                       number(f.capturedLatitude),
                       number(f.capturedLongitude),
                       text(f.sourcePlaceName),
                       text(f.sourcePlaceAddress),
                       f.purchaseState,
                       f.disposition,
                       number(f.purchasePrice),
                       number(f.salePrice),
                       moment(f.soldAt),
                       moment(f.deletedAt),
                       f.deletedAtMicros ? QString::number(*f.deletedAtMicros) : QStringLiteral("-"),
                       QString::number(f.isFavorite),
                       moment(f.createdAt)}
        .join(QLatin1Char('|'));
}

// One string for each find, so a failed comparison points to the find that differs.
QStringList dump(const QList<FindItem> &finds)
{
    QStringList out;
    for (const FindItem &f : finds)
        out << dump(f);
    return out;
}

// The general reading: the finds, or the error text.
std::variant<QStringList, QString> general(const QByteArray &json)
{
    // The type of the result carries the verdict: a string list means the text was accepted, a
    // plain string means it was refused and says why.
    QJsonParseError error;
    // The three bytes of a byte order mark are cut off first, so the mark plays no part in the
    // comparison.
    const QJsonDocument document
        = QJsonDocument::fromJson(json.startsWith("\xEF\xBB\xBF") ? json.mid(3) : json, &error);
    if (error.error != QJsonParseError::NoError)
        return QStringLiteral("not JSON");
    if (!document.isArray())
        return QStringLiteral("not a list");
    QList<FindItem> finds;
    try {
        // One bad element refuses the whole list: the finds gathered before it are dropped with
        // the return.
        for (const QJsonValue &element : document.array()) {
            // toObject() turns anything else into an empty object, which would then be judged as a
            // find without members. The check keeps the two cases apart.
            if (!element.isObject())
                return QStringLiteral("not an object");
            finds.append(FindItem::fromJson(element.toObject()));
        }
    } catch (const ShapeError &failure) {
        return failure.text();
    }
    return dump(finds);
}

// The smallest find the tests use. The table of refused texts below shows what happens when one of
// these members is missing, null or of the wrong type.
const QByteArray base = R"({"public_id": "F1", "kind": "book", "status": "done"})";

// Drops the closing brace of the base find and continues it. For "title": "Bok" the result is the
// base members, a comma, the title and then the closing brace and bracket. Naming a member that
// base already has would produce a repeated member.
QByteArray listWith(const QByteArray &members)
{
    if (members.isEmpty())
        return "[" + base + "]";
    return "[" + base.chopped(1) + ", " + members + "}]";
}

// Every member the server writes, several finds, the texts in Swedish.
const QByteArray serverList = R"([
 {"id": 1, "public_id": "fynd-000001", "owner_id": 3, "kind": "antique", "status": "ready", "verdict": "buy",
  "title": "Teakbyrå med tre lådor, \u0022Ölme\u0022 1960-tal", "asking_price": 450, "estimated_value_low": 675.5,
  "estimated_value_high": 1.125e3, "quick_summary": "Välbevarad.\nSmå repor\tpå ovansidan \u00e5\u00e4\u00f6 \ud83d\ude00 \\ \/",
  "full_analysis": "", "is_multi_object": false, "multi_object_count": 0, "single_object_override": true,
  "captured_latitude": 59.31727, "captured_longitude": -18.0649, "source_place_id": "plats-1",
  "source_place_name": "Myrorna Hornstull", "source_place_address": "Hornsgatan 12, 118 20 Stockholm",
  "purchase_state": "bought", "disposition": "keep", "purchase_price": 0.1, "sale_price": null,
  "sold_at": "2026-11-02T12:00:00.123456Z", "deleted_at": null, "is_favorite": true, "parent_find_id": null,
  "source_candidate_id": 17, "created_at": "2026-01-01T09:00:00.000Z", "images": [{"id": 1, "thumb": true}],
  "extra": {"nested": [1, -2.5e-3, "x\u0041", null, true, {"a\u0062": {}}], "": []}},
 {"public_id": "fynd-000002", "kind": "book", "status": "analyzing", "verdict": null, "title": null,
  "multi_object_count": 2.7, "parent_find_id": -3.9, "id": 5.0, "asking_price": 9007199254740993,
  "estimated_value_low": 123456789012345678901234567890, "estimated_value_high": 5e-324,
  "purchase_price": -1.5, "captured_latitude": 1E2, "created_at": "2026-05-01T10:15:00+02:00",
  "deleted_at": "2026-05-02T10:15:00.5-05:30", "sold_at": "igår"}
 ])";

} // namespace

// Two tables divide the input between them: texts the direct reading must take itself, and texts
// it must leave. The other tests look at findsOf, where both readings meet, and at thousands of
// damaged lists.
class TestFindList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A row belongs here only if the direct reading manages it alone. Getting the right finds
    // through the general reading is not enough.
    void readsAsTheGeneralReading_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("server list") << serverList;
        QTest::newRow("empty list") << QByteArray(" [ ] ");
        // The mark goes before the opening bracket, where the direct reading has to step over it.
        QTest::newRow("byte order mark") << "\xEF\xBB\xBF" + listWith(R"("title": "Bok")");
        // Only the three base members are present, so the remaining ones show whether both
        // readings choose the same defaults.
        QTest::newRow("defaults") << listWith({});
        // Members that may be null must end up as they do in the general reading, including flags
        // and counts that are not optional in the find.
        QTest::newRow("nulls") << listWith(R"("purchase_state": null, "disposition": null, "is_favorite": null,
            "multi_object_count": null, "id": null, "created_at": null, "source_place_id": null)");
        // Covers the four white space characters of JSON at the places they may stand, and a text
        // that ends in an escaped quote just before its real one.
        QTest::newRow("white space") << QByteArray(
            "\r\n\t [ {\"public_id\" :\"F\",\n\"kind\":\"k\\\"\" ,\"status\":\"s\"}\n]\n");
        // The texts a date member may hold: the server's forms are read directly, the rest as before.
        const char *dates[] = {
            "2026-05-01T10:15:00Z",
            "2026-05-01T10:15:00.1Z",
            "2026-05-01T10:15:00.12Z",
            "2026-05-01T10:15:00.999Z",
            "2026-12-31T23:59:59.9996Z",
            "2026-05-01T10:15:00.1234567891Z",
            "2026-05-01T10:15:00+00:00",
            "2026-05-01T10:15:00-00:00",
            "2026-05-01T10:15:00.250+01:00",
            "2026-05-01T10:15:00-09:30",
            "2026-05-01T10:15:00+14:00",
            "2026-05-01T10:15:00+14:59",
            "2026-05-01T10:15:00+15:00",
            "2026-05-01T10:15:00+0200",
            "2026-05-01T10:15:00+02",
            "2026-05-01T10:15:00",
            "2026-05-01T10:15",
            "2026-05-01",
            "2026-05-01 10:15:00Z",
            "2026-05-01t10:15:00z",
            " 2026-05-01T10:15:00Z ",
            "2026-05-01T24:00:00Z",
            "2026-05-01T23:60:00Z",
            "2026-05-01T10:15:60Z",
            "2028-02-29T10:15:00Z",
            "2026-02-29T10:15:00Z",
            "0000-01-01T00:00:00Z",
            "0001-01-01T00:00:00Z",
            "9999-12-31T23:59:59.999Z",
            "2026-05-01T10:15:00.Z",
            "2026-05-01T10:15:00,5Z",
            "2026-13-01T10:15:00Z",
            "igår",
            "",
            "2026-05-01T10:15:00ZZ",
            "2026-05-01T10:15:00+02:00:00",
        };
        for (const char *date : dates) {
            // The same text goes into three date members at once, and deleted_at also has its
            // microseconds compared. Texts such as "igår" or month 13 are no reason to leave the
            // list: the direct reading must return it and treat the date just as the general one
            // does.
            const QByteArray d = QByteArray(date);
            QTest::newRow(("date \"" + d + "\"").constData())
                << listWith("\"created_at\": \"" + d + "\", \"sold_at\": \"" + d + "\", \"deleted_at\": \"" + d + "\"");
        }
    }
    void readsAsTheGeneralReading()
    {
        QFETCH(QByteArray, json);
        const std::optional<QList<FindItem>> direct = findlist::read(json);
        // Falling back would still give correct finds, so without this check a list that is no
        // longer read directly would go unnoticed.
        QVERIFY2(direct, "left to the general reading");
        const auto expected = general(json);
        // Checked before std::get, which throws if the variant holds the error text instead.
        QVERIFY(std::holds_alternative<QStringList>(expected));
        QCOMPARE(dump(*direct), std::get<QStringList>(expected));
    }

    // What the direct reading leaves: the general reading gives these finds or their error.
    void leavesTheRestToTheGeneralReading_data()
    {
        // The table mixes two kinds of rows. Some texts are broken or have the wrong shape and end
        // in an error, others are valid JSON that the direct reading merely declines, such as a
        // repeated member or negative zero.
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("not JSON") << QByteArray("[{\"public_id\": ");
        QTest::newRow("nothing") << QByteArray("");
        QTest::newRow("an object") << base;
        QTest::newRow("a list of numbers") << QByteArray("[1]");
        // The first list is complete and correct by itself, so this row and the next check that
        // what follows the closing bracket is looked at.
        QTest::newRow("a second list after it") << "[" + base + "] []";
        QTest::newRow("a bracket too many") << "[" + base + "]]";
        QTest::newRow("public_id missing") << QByteArray(R"([{"kind": "book", "status": "done"}])");
        QTest::newRow("public_id null") << QByteArray(R"([{"public_id": null, "kind": "book", "status": "done"}])");
        QTest::newRow("kind a number") << QByteArray(R"([{"public_id": "F", "kind": 3, "status": "done"}])");
        QTest::newRow("id as text") << listWith(R"("id": "7")");
        QTest::newRow("price as text") << listWith(R"("asking_price": "120")");
        QTest::newRow("favourite as number") << listWith(R"("is_favorite": 1)");
        QTest::newRow("source place id as number") << listWith(R"("source_place_id": 4)");
        QTest::newRow("date as a number") << listWith(R"("sold_at": 20260501)");
        QTest::newRow("date as a list") << listWith(R"("created_at": ["2026-05-01"])");
        QTest::newRow("repeated member") << listWith(R"("title": "a", "title": "b")");
        // The escape spells an i, so the name is "title". Comparing raw bytes would take it for an
        // unknown member and lose the title.
        QTest::newRow("escaped member name") << listWith(R"("t\u0069tle": "a")");
        QTest::newRow("negative zero") << listWith(R"("asking_price": -0)");
        QTest::newRow("leading point") << listWith(R"("asking_price": .5)");
        QTest::newRow("trailing point") << listWith(R"("asking_price": 1.)");
        // The largest double is about 1.8e308, so this number has no finite value.
        QTest::newRow("number too large") << listWith(R"("asking_price": 1e400)");
        // Below the smallest double, about 5e-324. It stands in a member the find does not use, so
        // unused values are checked too.
        QTest::newRow("number too small") << listWith(R"("extra": [5e-924])");
        QTest::newRow("unknown escape") << listWith(R"("title": "\x")");
        // The first half of a surrogate pair without its second half is not a character.
        QTest::newRow("lone surrogate") << listWith(R"("title": "\ud800")");
        QTest::newRow("raw line break in a text") << listWith("\"title\": \"a\nb\"");
        QTest::newRow("broken unknown member") << listWith(R"("extra": [1, tru])");
        // 70 nested lists are well-formed JSON. The direct reading declines them for their depth
        // alone.
        QTest::newRow("deep unknown member") << listWith("\"extra\": " + QByteArray(70, '[') + QByteArray(70, ']'));
    }
    void leavesTheRestToTheGeneralReading()
    {
        QFETCH(QByteArray, json);
        QVERIFY(!findlist::read(json));
        // And the answer reads as it always did.
        const HttpResponse response{200, {{"Content-Type", "application/json"}}, json};
        // The general reading decides which of two outcomes findsOf must have: the same finds, or
        // a ShapeError.
        const auto expected = general(json);
        if (std::holds_alternative<QStringList>(expected)) {
            QCOMPARE(dump(ListReading::findsOf(response)), std::get<QStringList>(expected));
        } else {
            // Only the type of the error is checked for these rows. The wording is pinned in
            // errorTextsStayTheSame.
            QVERIFY_THROWS_EXCEPTION(ShapeError, ListReading::findsOf(response));
        }
    }

    void errorTextsStayTheSame()
    {
        // Gives the error's text, or an empty string if nothing was thrown, so a missing error
        // fails the comparisons below instead of passing quietly.
        const auto failure = [](const QByteArray &json) {
            try {
                ListReading::findsOf(HttpResponse{200, {{"Content-Type", "application/json"}}, json});
            } catch (const ShapeError &error) {
                return error.text();
            }
            return QString();
        };
        const QString prefix = QStringLiteral("Oväntat svar från servern: ");
        QCOMPARE(failure(R"({"detail": "x"})"), prefix + QStringLiteral("svaret ska vara en lista"));
        QCOMPARE(failure("[1]"), prefix + QStringLiteral("ett fynd i listan ska vara ett objekt"));
        // The message names the offending field, which the user sees although the direct reading
        // had declined the list first.
        QCOMPARE(failure(listWith(R"("asking_price": "120")")),
                 prefix + QStringLiteral("fältet \"asking_price\" ska vara ett tal"));
        // Only the beginning is fixed, so details of the parse error may follow it.
        QVERIFY(failure("[{").startsWith(prefix + QStringLiteral("svaret är inte JSON")));
    }

    // A body in another character set is decoded first, never read as UTF-8.
    void otherCharsetsAreDecodedFirst()
    {
        // The bytes C3 A4 are one letter in UTF-8 but two characters in ISO 8859-1. Both readings
        // succeed, so only the title tells them apart: it must have six characters, where UTF-8
        // would give the five of "Gävle".
        const QByteArray latin1 = listWith("\"title\": \"G\xC3\xA4vle\"");
        const QList<FindItem> finds = ListReading::findsOf(
            HttpResponse{200, {{"Content-Type", "application/json; charset=iso-8859-1"}}, latin1});
        QCOMPARE(*finds.value(0).title, QString::fromLatin1("G\xC3\xA4vle"));
    }

    // Broken variants of a server list: whatever the direct reading takes, the general
    // reading takes too and reads the same; what the general reading refuses, the direct one leaves.
    void brokenTextsNeverReadDifferently()
    {
        // The fixed seed gives the same variants in each run, so a failure can be repeated.
        QRandomGenerator random(19);
        // The characters JSON is built from: structure, numbers, escapes and letters of true,
        // false and null. Edits with these stay close to valid JSON and reach further into the
        // readers than arbitrary bytes would.
        const QByteArray pieces = "{}[],:\"\\ 0123456789.eE+-tfnulrsa";
        int taken = 0;
        for (int round = 0; round < 4000; ++round) {
            QByteArray json = serverList;
            // bounded(2) gives 0 or 1, so a variant gets one or two edits.
            for (int edits = 1 + random.bounded(2); edits > 0; --edits) {
                // The position is below the current size, which is taken anew for each edit
                // because the one before may have changed it. An inserted byte therefore lands
                // before an existing one and not at the very end.
                const int at = random.bounded(int(json.size()));
                const char piece = pieces.at(random.bounded(int(pieces.size())));
                switch (random.bounded(3)) {
                case 0:
                    // Edits work on bytes, not characters, so one can split a Swedish letter and
                    // leave invalid UTF-8 behind.
                    json.remove(at, 1);
                    break;
                case 1:
                    json.insert(at, piece);
                    break;
                default:
                    json[at] = piece;
                }
            }
            const std::optional<QList<FindItem>> direct = findlist::read(json);
            const auto expected = general(json);
            // A declined text needs no comparison, since findsOf hands such texts to the general
            // reading. Only what the direct reading claims to understand can be wrong here.
            if (!direct)
                continue;
            ++taken;
            // On failure the damaged text itself is printed.
            QVERIFY2(std::holds_alternative<QStringList>(expected), json.constData());
            QCOMPARE(dump(*direct), std::get<QStringList>(expected));
        }
        QVERIFY(taken > 100); // the variants that stay valid are still read directly
    }
};

QTEST_GUILESS_MAIN(TestFindList)
#include "test_find_list.moc"
