/*
 * Checks how finds, user profiles and map places are read from JSON, and how places and real
 * numbers are written back. The readers differ in strictness: the tested wrong types in a find or
 * a profile throw ShapeError, while a map place mostly converts them or falls back to a default.
 * Each test parses its own literal, so the tests share no changing state and can run in any order.
 */
#include "models/Errors.h"
#include "models/FindItem.h"
#include "models/Json.h"
#include "models/MapPlace.h"
#include "models/UserProfile.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cmath>

namespace {

// Text that is not valid JSON gives an empty object, not an error. A typo in a literal would
// therefore look like missing members, and a test that expects ShapeError could pass for the wrong
// reason.
QJsonObject parse(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// Enough members for a find to read without an error, which lets findDefaults see what the absent
// ones become.
const QByteArray minimalFind = R"({"public_id": "F1", "kind": "book", "status": "done"})";

// Cuts off the closing brace and puts the extra members in before a new one: adding "id": 5 gives
// {..., "status": "done", "id": 5}. Empty input leaves the text as it is, since a comma with
// nothing after it would make the JSON invalid.
QJsonObject findWith(const QByteArray &extraMembers)
{
    QByteArray json = minimalFind;
    if (!extraMembers.isEmpty())
        json = json.chopped(1) + ", " + extraMembers + "}";
    return parse(json);
}

} // namespace

class TestRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void findDefaults()
    {
        // Absent members take one of two forms: a fixed default, such as 0, false or "unknown", or
        // an empty optional where the difference between no value and a value matters.
        const FindItem f = FindItem::fromJson(findWith({}));
        QCOMPARE(f.publicId, QStringLiteral("F1"));
        QVERIFY(!f.verdict);
        QCOMPARE(f.multiObjectCount, 0);
        QCOMPARE(f.isMultiObject, false);
        QCOMPARE(f.purchaseState, QStringLiteral("unknown"));
        QCOMPARE(f.disposition, QStringLiteral("undecided"));
        QCOMPARE(f.isFavorite, false);
        QVERIFY(!f.askingPrice && !f.createdAt && !f.soldAt);
    }

    void findConversions()
    {
        // The count 2.7 is cut to 2, not rounded to 3, and a whole-number price reads as a real.
        // The id 5.0, the unknown member and the null place id have no check of their own: reading
        // them without an exception is the test.
        const FindItem f
            = FindItem::fromJson(findWith(R"("verdict": null, "multi_object_count": 2.7, "asking_price": 120,
            "sold_at": "igår", "created_at": "2026-05-01T10:15:00Z", "deleted_at": "2026-05-02T10:15:00",
            "id": 5.0, "unknown_member": {"a": 1}, "source_place_id": null)"));
        QVERIFY(!f.verdict);
        QCOMPARE(f.multiObjectCount, 2);
        QCOMPARE(*f.askingPrice, 120.0);
        QVERIFY(!f.soldAt); // a text that is no date reads as absent, not as an error
        // A trailing Z gives a UTC time, while the same form without a zone is taken as local
        // time, as deletedAt shows below.
        QCOMPARE(f.createdAt->timeSpec(), Qt::UTC);
        QCOMPARE(f.createdAt->toUTC(), QDateTime(QDate(2026, 5, 1), QTime(10, 15), Qt::UTC));
        QCOMPARE(f.deletedAt->timeSpec(), Qt::LocalTime);
    }

    // Each row spoils one member and keeps the rest valid, so the exception can be traced to that
    // member. Numbers in quotes are not converted, and 1 is not accepted as a bool.
    void findFailures_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("public_id missing") << QByteArray(R"({"kind": "book", "status": "done"})");
        QTest::newRow("public_id null") << QByteArray(R"({"public_id": null, "kind": "book", "status": "done"})");
        QTest::newRow("kind a number") << QByteArray(R"({"public_id": "F", "kind": 3, "status": "done"})");
        QTest::newRow("id as text") << QByteArray(
            R"({"public_id": "F1", "kind": "book", "status": "done", "id": "7"})");
        QTest::newRow("price as text") << QByteArray(
            R"({"public_id": "F1", "kind": "book", "status": "done", "asking_price": "120"})");
        QTest::newRow("favourite as number")
            << QByteArray(R"({"public_id": "F1", "kind": "book", "status": "done", "is_favorite": 1})");
        QTest::newRow("parent id as text")
            << QByteArray(R"({"public_id": "F1", "kind": "book", "status": "done", "parent_find_id": "x"})");
        // The two id members have opposite types: source_place_id refuses a number, while
        // parent_find_id in the row above refuses text.
        QTest::newRow("source place id as number")
            << QByteArray(R"({"public_id": "F1", "kind": "book", "status": "done", "source_place_id": 4})");
    }
    void findFailures()
    {
        QFETCH(QByteArray, json);
        // The parse helper does not throw on bad input, so a ShapeError here comes from the
        // record's own reader.
        QVERIFY_THROWS_EXCEPTION(ShapeError, FindItem::fromJson(parse(json)));
    }

    // A missing role and a null one both read as "member". Both "owner" and "admin" have admin
    // rights, but the comparison is case-sensitive: "Admin" is kept as written and gives none.
    void userProfile_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("isAdmin");
        QTest::newRow("no role") << QByteArray(R"({"id": 1, "username": "a", "display_name": "A"})") << "member"
                                 << false;
        QTest::newRow("owner") << QByteArray(R"({"id": 1, "username": "a", "display_name": "A", "role": "owner"})")
                               << "owner" << true;
        QTest::newRow("admin") << QByteArray(R"({"id": 1, "username": "a", "display_name": "A", "role": "admin"})")
                               << "admin" << true;
        QTest::newRow("Admin in another case")
            << QByteArray(R"({"id": 1, "username": "a", "display_name": "A", "role": "Admin"})") << "Admin" << false;
        QTest::newRow("role null") << QByteArray(R"({"id": 1, "username": "a", "display_name": "A", "role": null})")
                                   << "member" << false;
    }
    void userProfile()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, role);
        QFETCH(bool, isAdmin);
        const UserProfile u = UserProfile::fromJson(parse(json));
        QCOMPARE(u.role, role);
        QCOMPARE(u.isAdmin(), isAdmin);
    }

    void userProfileFailures_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("id missing") << QByteArray(R"({"username": "a", "display_name": "A"})");
        // A fraction in the id is refused, not cut off as a find's multi_object_count is.
        QTest::newRow("id with a fraction") << QByteArray(R"({"id": 1.5, "username": "a", "display_name": "A"})");
        QTest::newRow("display_name missing") << QByteArray(R"({"id": 1, "username": "a"})");
        QTest::newRow("simple_mode as text")
            << QByteArray(R"({"id": 1, "username": "a", "display_name": "A", "simple_mode": "yes"})");
    }
    void userProfileFailures()
    {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(ShapeError, UserProfile::fromJson(parse(json)));
    }

    void mapPlaceLenientReading()
    {
        // Text is not turned into numbers or bools: latitude "59.3" becomes 0.0 and open_now
        // "true" counts as absent. The other direction does convert, so the number 12345, the bool
        // true and the 7 in the list all become text.
        const MapPlace p = MapPlace::fromJson(parse(R"({"name": null, "latitude": "59.3", "longitude": 18.07,
            "open_now": "true", "place_id": 12345, "distance_to_place_m": 12.5, "detour_minutes": -2.5,
            "category": true, "opening_hours": ["mån 10–18", 7]})"));
        QCOMPARE(p.name, QStringLiteral("Okänd plats"));
        QCOMPARE(p.latitude, 0.0);
        QCOMPARE(p.longitude, 18.07);
        QVERIFY(!p.openNow);
        QCOMPARE(p.placeId, QStringLiteral("12345"));
        // The distance is stored as a whole number, so 12.5 becomes 13 and, further down, -12.5
        // becomes -13. The detour keeps its fraction.
        QCOMPARE(*p.distanceToPlaceM, 13); // halves away from zero
        QCOMPARE(*p.detourMinutes, -2.5);
        QCOMPARE(p.category, QStringLiteral("true"));
        QCOMPARE(p.openingHours, QStringList({QStringLiteral("mån 10–18"), QStringLiteral("7")}));
        // The opening hours are the exception to the lenient reading: plain text in place of a
        // list throws.
        QVERIFY_THROWS_EXCEPTION(ShapeError, MapPlace::fromJson(parse(R"({"opening_hours": "alltid"})")));
        QCOMPARE(*MapPlace::fromJson(parse(R"({"distance_to_place_m": -12.5})")).distanceToPlaceM, -13);
    }

    void mapPlaceWritesAllMembersInOrder()
    {
        const MapPlace p = MapPlace::fromJson(parse(R"({"place_id": "p1", "name": "Loppis", "latitude": 59,
            "distance_to_place_m": 250, "opening_hours": ["alla dagar"]})"));
        // Compared byte for byte, so member order counts; a QJsonObject would sort the keys.
        // Absent optionals are written as null, not left out. Latitude 59 comes out as 59.0
        // because it is a real, while the whole-number distance stays 250.
        QCOMPARE(p.toJson().toJson(),
                 QByteArray(R"({"place_id":"p1","name":"Loppis","address":"","latitude":59.0,"longitude":0.0,)"
                            R"("category":"second_hand","primary_type":null,"business_status":null,)"
                            R"("distance_from_user_km":null,"detour_minutes":null,"distance_to_place_m":250,)"
                            R"("directions_uri":null,"open_now":null,"next_open_time":null,"next_close_time":null,)"
                            R"("opening_hours":["alla dagar"]})"));
    }

    // The rows pin a form with no exponent, even for 1e21 and 1.5e-7, and with at least one
    // decimal. The sum 0.1 + 0.2 needs 17 digits to read back exactly, and NaN becomes null
    // because JSON has no such number.
    void realsArePlainDecimals_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("whole") << 500.0 << QByteArray("500.0");
        QTest::newRow("large whole") << 100000.0 << QByteArray("100000.0");
        QTest::newRow("very large") << 1e21 << QByteArray("1000000000000000000000.0");
        QTest::newRow("small") << 0.0001 << QByteArray("0.0001");
        QTest::newRow("very small") << 1.5e-7 << QByteArray("0.00000015");
        QTest::newRow("shortest digits") << 0.1 + 0.2 << QByteArray("0.30000000000000004");
        QTest::newRow("negative") << -45.5 << QByteArray("-45.5");
        QTest::newRow("not finite") << qQNaN() << QByteArray("null");
    }
    void realsArePlainDecimals()
    {
        QFETCH(double, value);
        QFETCH(QByteArray, written);
        QCOMPARE(formatReal(value), written);
        // The object writer must give the same text as formatReal, so both paths are checked with
        // the same value.
        QCOMPARE(Json::object({{QStringLiteral("v"), value}}).toJson(), "{\"v\":" + written + "}");
        // The text "null" converts to 0, so a value that is not finite cannot make the round trip.
        if (std::isfinite(value)) // and it reads back as the same number
            QCOMPARE(written.toDouble(), value);
    }
};

QTEST_GUILESS_MAIN(TestRecords)
#include "test_records.moc"
