/*
 * Runs the sale draft editor against a scripted local HTTP server and checks three things: what
 * the form shows, which bytes it sends, and what it tells the user. SaleServer holds the server's
 * copy of the draft and the images; its handlers read and change those members when a request
 * arrives, so a test can edit them and reload. A test usually sets the draft up first, opens the
 * screen, drives a task to its end with runTask, and then compares recorded requests, messages,
 * shares and form fields. The last test enters from the find detail screen instead and follows the
 * draft being created, opened and closed.
 */
#include "test_find_detail_fixture.h"

#include "RecordingClipboard.h"
#include "RecordingFileSharer.h"
#include "screens/SaleDraftScreen.h"

#include <QDesktopServices>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>

namespace {

using Script = FakeServer::Script;
using HttpRequest = FakeServer::HttpRequest;

// Takes base by value, so the caller's object stays as it was. Only top-level members are
// replaced, and a null in extra is stored as null rather than removing the key:
// {"id":5,"title":"A"} with {"title":null} gives {"id":5,"title":null}. That keeps "null" and
// "missing" apart as separate cases.
QJsonObject merged(QJsonObject base, const QJsonObject &extra)
{
    for (auto it = extra.begin(); it != extra.end(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

// Draft 5 of find "F1", served from a member a test may change; saves answer with the
// draft as stored, so the form is filled from the server's copy.
struct SaleServer {
    // The handlers registered below capture this, and the screen is given pointers to the
    // clipboard and the sharer. A SaleServer must therefore stay where it was built and live for
    // as long as its screen is used.
    ScreenHarness h;
    RecordingClipboard clipboard;
    RecordingFileSharer sharer;
    // The temporary folder the share folder is made in.
    QTemporaryDir temp;
    // Read while the members are initialised, which is before the constructor body overwrites
    // TMPDIR. Moving this read into the body after qputenv would lose the old value.
    QByteArray formerTemp = qgetenv("TMPDIR");
    // Has no "images" member, so the editor starts with nothing selected unless a test inserts
    // some. The images list below is something else: the photos of the find, which the selection
    // is made from.
    QJsonObject draft{{"id", 5}, {"public_id", "F1"}, {"status", "draft"}, {"title", "Bakelittelefon"}};
    QList<QJsonObject> images{QJsonObject{{"id", 1}}, QJsonObject{{"id", 2}}, QJsonObject{{"id", 3}}};

    SaleServer()
    {
        // On Unix QDir::tempPath() follows TMPDIR, so the share folder lands inside temp and
        // disappears with it. It has to be set before a screen shares anything, and temp must
        // already exist by then, which the member order ensures.
        qputenv("TMPDIR", temp.path().toLocal8Bit());
        // The lambda reads draft when the request comes in, not when the handler is registered. A
        // test can therefore change s.draft after opening and see the change with _load().
        h.server.handle(QStringLiteral("GET /api/sales/5"),
                        [this](const HttpRequest &) { return DetailServer::answer(draft); });
        h.server.handle(QStringLiteral("GET /api/finds/F1/images"),
                        [this](const HttpRequest &) { return DetailServer::answer(DetailServer::array(images)); });
        // Keeps members that the request leaves out, so a save without "status" does not reset an
        // earlier status. The answer is the whole stored draft, including members the form never
        // sends.
        h.server.handle(QStringLiteral("PATCH /api/sales/5"), [this](const HttpRequest &request) {
            draft = merged(draft, request.json().object());
            return DetailServer::answer(draft);
        });
        // Replaces the stored selection as a whole and keeps the order sent: {"image_ids":[3,1]}
        // is stored as "images":[{"id":3},{"id":1}]. This is the same shape the editor reads its
        // selection from on the next load.
        h.server.handle(QStringLiteral("PUT /api/sales/5/images"), [this](const HttpRequest &request) {
            QJsonArray chosen;
            for (const QJsonValue &id : request.json().object().value("image_ids").toArray())
                chosen.append(QJsonObject{{"id", id}});
            draft.insert("images", chosen);
            return DetailServer::answer(draft);
        });
    }

    // Puts back the value found at construction. When two servers are alive at once, the inner one
    // saved the outer one's folder and is destroyed first, so the values unwind in the right
    // order.
    ~SaleServer() { qputenv("TMPDIR", formerTemp); }

    // The 5 is the id of the draft, so this path only matches a screen opened on sale 5. The
    // folder need not exist yet; the editor makes it when it shares.
    QString shareFolder() const { return temp.filePath(QStringLiteral("plocktorn_sale_5")); }
    QStringList shared() const
    {
        // Lists subfolders and links to folders as well as files, so anything left behind by an
        // earlier share shows up in a comparison. QDir sorts by name by default, which lets tests
        // compare with a fixed list; a missing folder gives an empty list.
        return QDir(shareFolder()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    }

    SaleDraftScreen *open()
    {
        // The sale id is written as qint64(5) because the arguments are forwarded through a
        // template, where a plain 5 would be deduced as int.
        auto *screen = h.open<SaleDraftScreen>(h.workspace(), qint64(5), SaleDraftPlatform{&clipboard, &sharer});
        // Drives the first load to its end, whether it succeeds or fails. Callers can therefore
        // check the form or the error text at once without waiting themselves.
        runTask(screen->loaded());
        return screen;
    }

    QList<QByteArray> bodies(const QString &route) const
    {
        // Gives the raw bytes in the order the requests arrived. Comparing bytes instead of parsed
        // JSON also pins the member order and the number format, such as 45.0 for an amount
        // against 7 for a duration.
        QList<QByteArray> out;
        for (const auto &request : h.server.requestsTo(route))
            out.append(request.body);
        return out;
    }
};

// What the form shows of one draft member or state value.
QString shown(const SaleDraftScreen &screen, const QString &name)
{
    // These names are not text fields of the form but separate state of the screen, so they are
    // turned into text here. That lets one table with a single string column cover both kinds.
    if (name == QLatin1String("listingType"))
        return screen.listingType();
    if (name == QLatin1String("buyItNow"))
        return screen.buyItNow() ? QStringLiteral("true") : QStringLiteral("false");
    if (name == QLatin1String("shippingLabel"))
        return screen.shippingLabel().value_or(QStringLiteral("<none>"));
    if (name == QLatin1String("testResult"))
        return screen.testResult()
            ? QString::fromUtf8(QJsonDocument(*screen.testResult()).toJson(QJsonDocument::Compact))
            : QStringLiteral("<none>");
    // Joined in selection order without sorting, so "3,1" and "1,3" are different results. No
    // selection gives an empty string.
    if (name == QLatin1String("selectedImageIds")) {
        QStringList ids;
        for (qint64 id : screen.selectedImageIds())
            ids << QString::number(id);
        return ids.join(QLatin1Char(','));
    }
    // Everything else is looked up by its draft member name, such as "tradera_duration", which is
    // also the name setField takes.
    return screen.fields().valueOf(name);
}

// Stands in for the file manager: records the addresses it is asked to open.
class FileManager : public QObject {
    Q_OBJECT
public:
    // QDesktopServices calls its handler by slot name through the meta-object system, which is why
    // this class needs Q_OBJECT and a public slot that takes a QUrl.
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

} // namespace

// Qt Test runs the private slots as tests and pairs a slot with the one of the same name ending in
// _data, which supplies its rows. The class has no members, so a test builds its server and screen
// locally and leaves nothing for the next.
class TestSaleDraft : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fillsEveryFieldAndState_data()
    {
        QTest::addColumn<QJsonObject>("draft");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // Lets a row pass plain literals. Without the fixed parameter types, streaming a bare
        // literal into the QString columns and a braced list into the QJsonObject column would
        // have to be spelled out in each row.
        const auto row = [](const char *tag, const QJsonObject &draft, const char *name, const QString &expected) {
            QTest::newRow(tag) << draft << QString::fromUtf8(name) << expected;
        };
        row("title", {{"title", "Ericsson"}}, "title", "Ericsson");
        // An absent member and a null one both have to give an empty field, so the two forms are
        // tried on text fields here and on the price below.
        row("missing description", {}, "description", "");
        row("null condition", {{"condition_text", QJsonValue()}}, "condition_text", "");
        row("numeric hint in text form", {{"category_hint", 42}}, "category_hint", "42");
        // Prices are shown in whole kronor, so 149.6 becomes "150". Only the display is rounded;
        // the stored decimals matter again when the form is saved.
        row("price rounded", {{"suggested_price", 149.6}}, "suggested_price", "150");
        row("price missing", {}, "suggested_price", "");
        row("fixed", {{"listing_type", "fixed"}}, "listingType", "fixed");
        // The match is exact, including case: "Fixed" is not "fixed" and falls back to auction, as
        // an absent type does.
        row("unknown type is auction", {{"listing_type", "Fixed"}}, "listingType", "auction");
        row("category id", {{"tradera_category_id", 344481}}, "tradera_category_id", "344481");
        // The default duration depends on the listing type: 30 for a fixed price, 7 for an
        // auction. A stored value wins over both, as the 10 on a fixed price shows two rows down.
        row("fixed duration default", {{"listing_type", "fixed"}}, "tradera_duration", "30");
        row("auction duration default", {{"tradera_duration", QJsonValue()}}, "tradera_duration", "7");
        row("stored duration", {{"listing_type", "fixed"}, {"tradera_duration", 10}}, "tradera_duration", "10");
        // Buy now is on only for an auction with a price other than zero. A stored 300 turns it
        // on, 0 does not, and the same 300 on a fixed price listing is ignored.
        row("buy now on an auction", {{"tradera_buy_it_now_price", 300}}, "buyItNow", "true");
        row("buy now zero", {{"tradera_buy_it_now_price", 0}}, "buyItNow", "false");
        row("buy now on fixed", {{"listing_type", "fixed"}, {"tradera_buy_it_now_price", 300}}, "buyItNow", "false");
        row("buy now field rounded", {{"tradera_buy_it_now_price", 299.5}}, "tradera_buy_it_now_price", "300");
        row("shipping cost rounded", {{"tradera_shipping_cost", 45.5}}, "tradera_shipping_cost", "46");
        row("provider id", {{"tradera_shipping_provider_id", 7}}, "tradera_shipping_provider_id", "7");
        row("label", {{"tradera_shipping_label", "PostNord Varubrev"}}, "shippingLabel", "PostNord Varubrev");
        row("blank label with provider", {{"tradera_shipping_label", "  "}, {"tradera_shipping_provider_id", 7}},
            "shippingLabel", QStringLiteral("Tidigare fraktval – hämta gärna fraktförslag på nytt"));
        row("no label, no provider", {}, "shippingLabel", "<none>");
        // Measures are not rounded as prices are: 850.0 loses its empty decimal and 12.5 keeps its
        // half. They use a decimal point here, although a comma is accepted when typing.
        row("whole weight", {{"tradera_package_weight_g", 850.0}}, "tradera_package_weight_g", "850");
        row("decimal length", {{"tradera_package_length_cm", 12.5}}, "tradera_package_length_cm", "12.5");
        // A number stored as text is not converted for a measure, so "12" leaves the field empty.
        // The category hint above is a text field and goes the other way, turning the number 42
        // into "42".
        row("text width is no number", {{"tradera_package_width_cm", "12"}}, "tradera_package_width_cm", "");
        row("condition term", {{"tradera_condition_term", "Begagnad"}}, "tradera_condition_term", "Begagnad");
        row("test result", {{"tradera_test_result", QJsonObject{{"ok", true}}}}, "testResult", R"({"ok":true})");
        row("test result not an object", {{"tradera_test_result", "ok"}}, "testResult", "<none>");
        // The order of the array is the order of the photos in the ad, not the order of their ids,
        // so 3 must stay before 1.
        row("images in order", {{"images", QJsonArray{QJsonObject{{"id", 3}}, QJsonObject{{"id", 1}}}}},
            "selectedImageIds", "3,1");
        row("no images", {}, "selectedImageIds", "");
    }
    void fillsEveryFieldAndState()
    {
        QFETCH(QJsonObject, draft);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        SaleServer s;
        // Builds the draft from the two ids alone instead of the default one, which has a title
        // and a status. The rows about missing members would otherwise not be testing a missing
        // member. The public id has to stay, since the photos are fetched through it.
        s.draft = merged(QJsonObject{{"id", 5}, {"public_id", "F1"}}, draft);
        SaleDraftScreen *screen = s.open();
        QCOMPARE(screen->status(), LoadStatus::Ready);
        QCOMPARE(shown(*screen, name), expected);
    }

    // What the user typed, as the server is sent it: every member, in order.
    void savesTheFormAsTyped_data()
    {
        // Each row gives the stored draft, the texts typed over it, and the exact body expected.
        // Amounts accept a decimal comma and thousands grouped by a plain, no-break or narrow
        // space: "1 250,50" is sent as 1250.5. An id or duration that is not a whole number
        // becomes null without complaint, as "4,5" and "30 dagar" do. Blank text differs by field:
        // the description is sent as "", the category name as null.
        QTest::addColumn<QJsonObject>("draft");
        QTest::addColumn<QVariantMap>("typed");
        QTest::addColumn<QByteArray>("body");
        // Typing the measures forgets the loaded shipping choice; the price typed after them stays.
        QTest::newRow("auction, decimal comma, blanks")
            << QJsonObject{{"tradera_buy_it_now_price", 400},
                           {"tradera_shipping_provider_id", 7},
                           {"tradera_shipping_label", "PostNord"}}
            << QVariantMap{{"title", "  Bakelittelefon  "},         {"description", "   "},
                           {"suggested_price", " 99,50 "},          {"tradera_category_id", " 344481 "},
                           {"tradera_category_name", "  "},         {"tradera_duration", "7"},
                           {"tradera_buy_it_now_price", "450,5"},   {"tradera_shipping_cost", "45"},
                           {"tradera_package_weight_g", "850"},     {"tradera_package_length_cm", "12,5"},
                           {"tradera_condition_term", " Begagnad "}}
            << QByteArray(R"({"title":"Bakelittelefon","description":"","condition_text":"","category_hint":"",)"
                          R"("suggested_price":99.5,"listing_type":"auction","tradera_category_id":344481,)"
                          R"("tradera_category_name":null,"tradera_duration":7,"tradera_buy_it_now_price":450.5,)"
                          R"("tradera_payment_option_id":null,"tradera_shipping_provider_id":null,)"
                          R"("tradera_shipping_product_id":null,"tradera_shipping_cost":45.0,)"
                          R"("tradera_shipping_label":null,"tradera_package_weight_g":850.0,)"
                          R"("tradera_package_length_cm":12.5,"tradera_package_width_cm":null,)"
                          R"("tradera_package_height_cm":null,"tradera_condition_term":"Begagnad"})");
        // Ids and lengths that are no whole number are none; amounts grouped in thousands read.
        QTest::newRow("fixed price never sends buy now; grouped amounts; ids that are none")
            << QJsonObject{{"listing_type", "fixed"}, {"tradera_buy_it_now_price", 400}}
            << QVariantMap{{"title", "Mugg"},
                           {"suggested_price", QStringLiteral("1\u00A0250,50")},
                           {"tradera_duration", "30 dagar"},
                           {"tradera_buy_it_now_price", "ca 400"},
                           {"tradera_payment_option_id", "4,5"},
                           {"tradera_package_weight_g", QStringLiteral("1\u202F200")},
                           {"tradera_package_height_cm", "1 000"},
                           {"tradera_category_name", " Porslin > Muggar "}}
            << QByteArray(R"({"title":"Mugg","description":"","condition_text":"","category_hint":"",)"
                          R"("suggested_price":1250.5,"listing_type":"fixed","tradera_category_id":null,)"
                          R"("tradera_category_name":"Porslin > Muggar","tradera_duration":null,)"
                          R"("tradera_buy_it_now_price":null,"tradera_payment_option_id":null,)"
                          R"("tradera_shipping_provider_id":null,"tradera_shipping_product_id":null,)"
                          R"("tradera_shipping_cost":null,"tradera_shipping_label":null,)"
                          R"("tradera_package_weight_g":1200.0,"tradera_package_length_cm":null,)"
                          R"("tradera_package_width_cm":null,"tradera_package_height_cm":1000.0,)"
                          R"("tradera_condition_term":null})");
        // The form shows whole kronor; an amount left as shown keeps its stored decimals.
        QTest::newRow("rounded amounts left alone keep their decimals")
            << QJsonObject{{"suggested_price", 149.6},
                           {"tradera_buy_it_now_price", 199.5},
                           {"tradera_shipping_provider_id", 1},
                           {"tradera_shipping_product_id", 104},
                           {"tradera_shipping_cost", 45.5}}
            << QVariantMap{{"title", "Mugg"}, {"suggested_price", "150"}, {"tradera_buy_it_now_price", "201"}}
            << QByteArray(R"({"title":"Mugg","description":"","condition_text":"","category_hint":"",)"
                          R"("suggested_price":149.6,"listing_type":"auction","tradera_category_id":null,)"
                          R"("tradera_category_name":null,"tradera_duration":7,)"
                          R"("tradera_buy_it_now_price":201.0,"tradera_payment_option_id":null,)"
                          R"("tradera_shipping_provider_id":1,"tradera_shipping_product_id":104,)"
                          R"("tradera_shipping_cost":45.5,"tradera_shipping_label":)"
                          R"("Tidigare fraktval – hämta gärna fraktförslag på nytt","tradera_package_weight_g":null,)"
                          R"("tradera_package_length_cm":null,"tradera_package_width_cm":null,)"
                          R"("tradera_package_height_cm":null,"tradera_condition_term":null})");
        // Typing a buy now price does not turn buy now on. The draft holds no such price, so the
        // switch is off after loading and the typed 400 is dropped without a message, while the
        // body says null.
        QTest::newRow("auction without buy now sends none")
            << QJsonObject{} << QVariantMap{{"title", "Mugg"}, {"tradera_buy_it_now_price", "400"}}
            << QByteArray(R"({"title":"Mugg","description":"","condition_text":"","category_hint":"",)"
                          R"("suggested_price":null,"listing_type":"auction","tradera_category_id":null,)"
                          R"("tradera_category_name":null,"tradera_duration":7,)"
                          R"("tradera_buy_it_now_price":null,"tradera_payment_option_id":null,)"
                          R"("tradera_shipping_provider_id":null,"tradera_shipping_product_id":null,)"
                          R"("tradera_shipping_cost":null,"tradera_shipping_label":null,)"
                          R"("tradera_package_weight_g":null,"tradera_package_length_cm":null,)"
                          R"("tradera_package_width_cm":null,"tradera_package_height_cm":null,)"
                          R"("tradera_condition_term":null})");
    }
    void savesTheFormAsTyped()
    {
        QFETCH(QJsonObject, draft);
        QFETCH(QVariantMap, typed);
        QFETCH(QByteArray, body);
        SaleServer s;
        // One selected photo gives the second request a known body. The row's draft is merged
        // last, so it could override the photo or the ids.
        s.draft = merged(QJsonObject{{"id", 5}, {"public_id", "F1"}, {"images", QJsonArray{QJsonObject{{"id", 2}}}}},
                         draft);
        SaleDraftScreen *screen = s.open();
        // QVariantMap iterates in key order, not in the order written in the rows.
        // "tradera_package_..." sorts before "tradera_shipping_cost", so the measures clear the
        // old shipping choice first and the cost typed afterwards survives. In the opposite order
        // the expected 45.0 would be cleared too.
        for (auto it = typed.begin(); it != typed.end(); ++it)
            screen->setField(it.key(), it.value().toString());
        QVERIFY(runTask(screen->_save()));
        // Exactly one PATCH with exactly these bytes. For the rounded amounts this means an
        // untouched "150" goes out as the stored 149.6, while a buy now price changed from the
        // shown "200" to "201" goes out as 201.0.
        QCOMPARE(s.bodies("PATCH /api/sales/5"), QList<QByteArray>{body});
        // Then the image order, whose answer is filled in.
        QCOMPARE(s.bodies("PUT /api/sales/5/images"), QList<QByteArray>{R"({"image_ids":[2]})"});
        QCOMPARE(s.h.ui.messages.messages, QStringList{QStringLiteral("Säljutkastet är sparat.")});
        // The form is refilled from the answer, so the surrounding spaces are gone: "
        // Bakelittelefon  " was sent trimmed and comes back that way.
        QCOMPARE(screen->fields().title, typed.value("title").toString().trimmed());
    }

    // A typed amount or measure that is still no number is named, and no save of any kind
    // (a status, the package share's, the listing test's) sends anything or says it saved.
    void textThatIsNoNumberIsSaidAndNothingSent_data()
    {
        // Covers text that cannot be read even with the lenient number rules. A unit is refused,
        // and so is "12 50", because a space may only separate groups of three digits, as in "1
        // 250". The label column is the field's name as the user sees it, which begins the
        // message.
        QTest::addColumn<QJsonObject>("draft");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("label");
        QTest::newRow("price with a unit") << QJsonObject{} << "suggested_price"
                                           << "1 250 kr"
                                           << "Prisförslag";
        QTest::newRow("price grouped in twos") << QJsonObject{} << "suggested_price"
                                               << "12 50"
                                               << "Prisförslag";
        // The stored price matters: it turns buy now on, and only then is the field read. With buy
        // now off, the same text would be ignored instead of refused.
        QTest::newRow("buy now price of an auction with buy now")
            << QJsonObject{{"tradera_buy_it_now_price", 400}} << "tradera_buy_it_now_price"
            << "fyrahundra"
            << "Köp nu-pris";
        QTest::newRow("weight with a unit") << QJsonObject{} << "tradera_package_weight_g"
                                            << "1,2 kg"
                                            << "Vikt inkl. emballage";
        QTest::newRow("height") << QJsonObject{} << "tradera_package_height_cm"
                                << "?"
                                << "Höjd";
    }
    void textThatIsNoNumberIsSaidAndNothingSent()
    {
        QFETCH(QJsonObject, draft);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, label);
        SaleServer s;
        s.draft = merged(s.draft, draft);
        // The package route is answered with success, so a count of zero further down means that
        // the editor never asked, not that the request failed.
        s.h.server.on(QStringLiteral("GET /api/sales/5/package"), FakeServer::json(200, "PK", "application/zip"));
        SaleDraftScreen *screen = s.open();
        screen->setField(field, typed);
        const QString said = label + QStringLiteral(": skriv ett tal, till exempel 1 250 eller 99,50.");
        // Three ways into the same save: a plain one, one that sets a status, and the one a
        // package share makes first because the form has an unsaved edit. They must all stop at
        // the number check.
        QVERIFY(!runTask(screen->_save()));
        QVERIFY(!runTask(screen->_save(true, QStringLiteral("ready"))));
        runTask(screen->_sharePackage());
        // Exactly three equal messages. This also rules out a success text, and an extra share
        // failure after the message that the save has already given.
        QCOMPARE(s.h.ui.messages.messages, (QStringList{said, said, said}));
        QCOMPARE(s.h.server.count(QStringLiteral("PATCH /api/sales/5")), 0);
        QCOMPARE(s.h.server.count(QStringLiteral("PUT /api/sales/5/images")), 0);
        QCOMPARE(s.h.server.count(QStringLiteral("GET /api/sales/5/package")), 0);
        // A save refused before anything is sent must still clear the running flag; otherwise
        // later saves would be turned away as if one were in progress.
        QVERIFY(!screen->saving());
        QCOMPARE(screen->fields().valueOf(field), typed); // kept for mending
        // The refused text is still an unsaved edit, so leaving must keep asking.
        QVERIFY(!screen->leaveQuestion().isEmpty());
    }

    // Going back asks first while the form holds what no answer of the server filled in:
    // a typed field, a ticked or moved photo; a save or a fresh answer ends that.
    void leavingAsksWhileEditsAreUnsaved()
    {
        SaleServer s;
        SaleDraftScreen *screen = s.open();
        QVERIFY(screen->leaveQuestion().isEmpty());
        screen->setField(QStringLiteral("title"), QStringLiteral("Ny rubrik"));
        QCOMPARE(screen->leaveQuestion(),
                 QStringLiteral("Ändringarna i säljutkastet har inte sparats och försvinner om du går tillbaka."));
        // The argument false makes the save silent; it still sends both requests and fills in the
        // answer, which is what makes the form count as saved.
        QVERIFY(runTask(screen->_save(false)));
        QVERIFY(screen->leaveQuestion().isEmpty());
        QVERIFY(!screen->findImages().isEmpty());
        // The id comes out of QJsonObject as a double and is cast to the integer type the
        // selection uses.
        const qint64 image = qint64(screen->findImages().first().value("id").toDouble());
        const bool selected = screen->selectedImageIds().contains(image);
        // Flips the photo from whatever state it is in, so the step is a real change whether or
        // not the default draft selects it.
        screen->_toggleImage(image, !selected);
        QVERIFY(!screen->leaveQuestion().isEmpty());
        screen->_toggleImage(image, selected);
        // Reloading fills the form from the server, so it matches the last answer again without a
        // save.
        runTask(screen->_load(true));
        QVERIFY(screen->leaveQuestion().isEmpty());
    }

    void statusActionsSendTheirStatusAndSayIt()
    {
        SaleServer s;
        SaleDraftScreen *screen = s.open();
        QVERIFY(runTask(screen->_save(true, QStringLiteral("ready"))));
        QVERIFY(runTask(screen->_save(true, QStringLiteral("published"))));
        QVERIFY(runTask(screen->_save(false)));
        // The requests are inspected afterwards, in sending order, so index 0 is "ready", 1 is
        // "published" and 2 the save without a status.
        const auto patches = s.h.server.requestsTo(QStringLiteral("PATCH /api/sales/5"));
        QCOMPARE(patches.size(), 3);
        // A status is added as the last member, after the form's own fields. The first check
        // includes the field before it to pin that position; the second looks at the status alone.
        QVERIFY(patches[0].body.endsWith(R"("tradera_condition_term":null,"status":"ready"})"));
        QVERIFY(patches[1].body.endsWith(R"(,"status":"published"})"));
        // Without a status argument the member is left out altogether, not sent as null, so the
        // server keeps the one it has.
        QVERIFY(!patches[2].json().object().contains("status"));
        // Two texts for three saves: the last one was silent. A status change has its own text in
        // place of the ordinary "saved" one.
        QCOMPARE(s.h.ui.messages.messages,
                 (QStringList{QStringLiteral("Annonsen är markerad som redo."),
                              QStringLiteral("Annonsen är markerad som aktiv.")}));
        // The third save did not mention a status, yet the chip still says published: the merged
        // answer carries the earlier value back into the form.
        QCOMPARE(screen->statusChip(), QStringLiteral("Status: Aktiv"));
    }

    void secondSaveWhileOneRunsDoesNothing()
    {
        SaleServer s;
        SaleDraftScreen *screen = s.open();
        // Replaces the fixture's handler for this route. The empty object is enough as an answer
        // here, because the image request that follows returns the full draft.
        s.h.server.handle(QStringLiteral("PATCH /api/sales/5"),
                          [&s](const HttpRequest &) { return DetailServer::reply(200, "{}", 300); });
        // Calling _save() already starts the work and sets the running flag; the returned task is
        // kept so that it can be finished after the second attempt.
        auto first = screen->_save();
        QVERIFY(screen->saving());
        // The overlapping save gives false at once, with no request and no message, so its "ready"
        // is neither queued nor sent later.
        QVERIFY(!runTask(screen->_save(true, QStringLiteral("ready"))));
        // Now the first save is driven to its end. It must succeed in spite of the refused one in
        // between.
        QVERIFY(runTask(std::move(first)));
        QCOMPARE(s.h.server.count(QStringLiteral("PATCH /api/sales/5")), 1);
        QCOMPARE(s.h.ui.messages.messages, QStringList{QStringLiteral("Säljutkastet är sparat.")});
        QVERIFY(!screen->saving());
    }

    // A refused first call sends no image list; a refused second keeps the typed form.
    void failedSavesKeepTheForm()
    {
        SaleServer s;
        SaleDraftScreen *screen = s.open();
        screen->setField(QStringLiteral("title"), QStringLiteral("Ny rubrik"));
        s.h.server.handle(QStringLiteral("PATCH /api/sales/5"), [](const HttpRequest &) {
            return DetailServer::reply(409, R"({"detail":"En såld annons kan inte ändras"})");
        });
        QVERIFY(!runTask(screen->_save()));
        // The photo order is sent only after the fields have been accepted, so a refused PATCH
        // leaves the server's selection untouched.
        QCOMPARE(s.h.server.count(QStringLiteral("PUT /api/sales/5/images")), 0);
        // Answers with the stored draft without merging the request, so the title in the answer is
        // still the old one. If the form were filled after this first answer, the check for "Ny
        // rubrik" below would fail.
        s.h.server.handle(QStringLiteral("PATCH /api/sales/5"),
                          [&s](const HttpRequest &) { return DetailServer::answer(s.draft); });
        s.h.server.handle(QStringLiteral("PUT /api/sales/5/images"),
                          [](const HttpRequest &) { return DetailServer::reply(500, "{}"); });
        QVERIFY(!runTask(screen->_save()));
        // The server's "detail" is shown when the answer has one. The 500 carries an empty object,
        // so the editor uses its own text with the status code in brackets.
        QCOMPARE(s.h.ui.messages.messages,
                 (QStringList{QStringLiteral("Exception: En såld annons kan inte ändras"),
                              QStringLiteral("Exception: Kunde inte spara annonsbilderna (500)")}));
        QCOMPARE(screen->fields().title, QStringLiteral("Ny rubrik"));
        QVERIFY(!screen->saving());
    }

    void loadStates()
    {
        SaleServer s;
        // An answer without a status has to read as a draft, not as an empty chip.
        s.draft.remove("status");
        SaleDraftScreen *screen = s.open();
        QCOMPARE(screen->statusChip(), QStringLiteral("Status: Utkast"));
        // The photos are fetched in a second step, using the public id in the sale's answer; the
        // three cards show that both steps finished.
        QCOMPARE(s.h.server.count(QStringLiteral("GET /api/finds/F1/images")), 1);
        QCOMPARE(screen->imageCards()->count(), 3);

        // A failed silent reload replaces the form by the failure; the draft stays held.
        s.h.server.handle(QStringLiteral("GET /api/finds/F1/images"),
                          [](const HttpRequest &) { return DetailServer::reply(500, R"({"detail":"Trasigt"})"); });
        runTask(screen->_load(true));
        // The photo request alone fails here, and that is enough to fail the whole load although
        // the sale itself was read.
        QCOMPARE(screen->status(), LoadStatus::Failed);
        QCOMPARE(screen->errorText(), QStringLiteral("Exception: Trasigt"));
        QVERIFY(screen->draft());

        // A second server while the first is still alive. Its temporary folder is made inside the
        // first one's, since TMPDIR points there at this moment.
        SaleServer missing;
        missing.h.server.handle(QStringLiteral("GET /api/sales/5"), [](const HttpRequest &) {
            return DetailServer::reply(404, R"({"detail":"Säljutkastet finns inte"})");
        });
        SaleDraftScreen *none = missing.open();
        QCOMPARE(none->status(), LoadStatus::Failed);
        QCOMPARE(none->errorText(), QStringLiteral("Exception: Säljutkastet finns inte"));
        // Without a sale there is no public id to fetch photos by, so the load stops after the
        // first request.
        QCOMPARE(missing.h.server.count(QStringLiteral("GET /api/finds/F1/images")), 0);
    }

    void generationReplacesTheForm()
    {
        SaleServer s;
        SaleDraftScreen *screen = s.open();
        screen->setField(QStringLiteral("title"), QStringLiteral("Osparad rubrik"));
        // The answer is a complete new draft, but the server's own draft member is not changed.
        // What the form shows next can only come from this answer.
        s.h.server.handle(QStringLiteral("POST /api/sales/finds/F1/generate"), [](const HttpRequest &) {
            return DetailServer::answer(
                QJsonObject{{"id", 5}, {"public_id", "F1"}, {"title", "AI-rubrik"}, {"suggested_price", 349.5}});
        });
        runTask(screen->_generate());
        // The unsaved title is overwritten without a question, and the price takes the usual
        // rounding, 349.5 to "350".
        QCOMPARE(screen->fields().title, QStringLiteral("AI-rubrik"));
        QCOMPARE(screen->fields().suggestedPrice, QStringLiteral("350"));
        QCOMPARE(s.h.server.count(QStringLiteral("PATCH /api/sales/5")), 0); // unsaved edits are not sent
        s.h.server.handle(QStringLiteral("POST /api/sales/finds/F1/generate"), [](const HttpRequest &) {
            return DetailServer::reply(409, R"({"detail":"AI-budgeten är slut"})");
        });
        // A new edit before the refused attempt, to show that the form is replaced only on
        // success.
        screen->setField(QStringLiteral("title"), QStringLiteral("Egen"));
        runTask(screen->_generate());
        QCOMPARE(s.h.ui.messages.messages,
                 (QStringList{QStringLiteral("Nytt annonsutkast skapat från fyndets bilder och analyser."),
                              QStringLiteral("Exception: AI-budgeten är slut")}));
        QCOMPARE(screen->fields().title, QStringLiteral("Egen"));
        // The busy flag has to be cleared after a failure as well, or the action would stay
        // blocked.
        QVERIFY(!screen->generating());
    }

    void copyingAndTheSourceAnalysis()
    {
        SaleServer s;
        // Spaces around both texts are deliberate: the source section and the copied analysis are
        // expected trimmed.
        s.draft.insert("source_quick_summary", "  Svart telefon.  ");
        s.draft.insert("source_full_analysis", " Ericsson DBH 1001. ");
        SaleDraftScreen *screen = s.open();
        const SaleSourceSection section = screen->source();
        QVERIFY(section.visible);
        QCOMPARE(section.quick, QStringLiteral("Svart telefon."));

        // Only a title: the title alone, no empty lines after it.
        screen->copy(QStringLiteral("full"));
        QCOMPARE(s.clipboard.text, QStringLiteral("Bakelittelefon"));
        // Copying reads the form as it stands, saved or not. The parts are trimmed and set apart
        // by empty lines, and the price is taken as typed, so " 99,50 " gives "99,50 kr" with its
        // comma and no rounding.
        screen->setField(QStringLiteral("description"), QStringLiteral(" Fin. "));
        screen->setField(QStringLiteral("condition_text"), QStringLiteral("Hel"));
        screen->setField(QStringLiteral("suggested_price"), QStringLiteral(" 99,50 "));
        screen->copy(QStringLiteral("full"));
        QCOMPARE(s.clipboard.text, QStringLiteral("Bakelittelefon\n\nFin.\n\nSkick: Hel\n\nPrisförslag: 99,50 kr"));
        screen->copy(QStringLiteral("deep"));
        QCOMPARE(s.clipboard.text, QStringLiteral("Ericsson DBH 1001."));
        QCOMPARE(s.h.ui.messages.messages,
                 (QStringList{QStringLiteral("Annonsen kopierad."), QStringLiteral("Annonsen kopierad."),
                              QStringLiteral("Den fördjupade analysen kopierad.")}));

        // Appended twice to an empty description: the block, then the same block again.
        screen->setField(QStringLiteral("description"), QStringLiteral("  "));
        // The spy is made before the first append so that it catches both signals. One signal per
        // append is the rule, and the count of 2 checks it.
        QSignalSpy cursor(screen, &SaleDraftScreen::descriptionAppended);
        screen->appendSourceAnalysis();
        // A description of only spaces counts as empty, so the block starts at the top with no
        // blank lines before it.
        QCOMPARE(screen->fields().description, QStringLiteral("Fördjupad information:\nEricsson DBH 1001."));
        // There is no check for an earlier copy: the second call adds the block again, now with an
        // empty line between, because the description is no longer blank.
        screen->appendSourceAnalysis();
        QCOMPARE(
            screen->fields().description,
            QStringLiteral("Fördjupad information:\nEricsson DBH 1001.\n\nFördjupad information:\nEricsson DBH 1001."));
        QCOMPARE(cursor.size(), 2);
        QCOMPARE(s.h.server.count(QStringLiteral("PATCH /api/sales/5")), 0);

        // One text is removed and the other left as spaces. Both count as nothing, so the whole
        // section disappears after the reload.
        s.draft.remove("source_quick_summary");
        s.draft.insert("source_full_analysis", "   ");
        runTask(screen->_load());
        QVERIFY(!screen->source().visible);
    }

    void soldCard()
    {
        SaleServer s;
        s.draft.insert("status", "sold");
        // 499.6 checks rounding on the card as well: it reads 500 kr. No purchase price is set,
        // which must be said in words and not shown as zero.
        s.draft.insert("source_sale_price", 499.6);
        SaleDraftScreen *screen = s.open();
        QCOMPARE(screen->statusChip(), QStringLiteral("Status: Såld"));
        QCOMPARE(screen->soldText(), QStringLiteral("Sålt för 500 kr · inköpspris saknas"));
        // The reverse case: a purchase price but no sale price. A missing sale price reads as 0
        // kr, unlike a missing purchase price.
        s.draft.insert("source_purchase_price", 120);
        s.draft.remove("source_sale_price");
        runTask(screen->_load());
        QCOMPARE(screen->soldText(), QStringLiteral("Sålt för 0 kr · inköp 120 kr"));
    }

    // The package is built from the saved draft: an unchanged one is fetched without a save,
    // an edited one (text or photos) is saved first.
    void packageShareSavesOnlyEdits()
    {
        SaleServer s;
        // The stored selection gives the editor a state to compare with; the form counts as
        // changed only once it differs from this.
        s.draft.insert("images", QJsonArray{QJsonObject{{"id", 2}}});
        s.h.server.on(QStringLiteral("GET /api/sales/5/package"), FakeServer::json(200, "PK", "application/zip"));
        SaleDraftScreen *screen = s.open();
        runTask(screen->_sharePackage());
        QCOMPARE(s.h.server.count(QStringLiteral("PATCH /api/sales/5")), 0);
        QCOMPARE(s.h.server.count(QStringLiteral("GET /api/sales/5/package")), 1);
        // A tick alone makes the form unsaved. It is appended to the selection, so the list sent
        // is [2,3].
        screen->toggleImage(3, true);
        runTask(screen->_sharePackage());
        QCOMPARE(s.bodies("PUT /api/sales/5/images"), QList<QByteArray>{R"({"image_ids":[2,3]})"});
        runTask(screen->_sharePackage()); // saved: as the server holds it again
        // One PATCH after three shares: only the middle share found a change. The package itself
        // is fetched anew each time and not kept from the share before.
        QCOMPARE(s.h.server.count(QStringLiteral("PATCH /api/sales/5")), 1);
        QCOMPARE(s.h.server.count(QStringLiteral("GET /api/sales/5/package")), 3);
        QCOMPARE(s.sharer.shares.size(), 3);
        // The save made before a share is silent, and this sharer returns no note, so a successful
        // share says nothing.
        QVERIFY(s.h.ui.messages.messages.isEmpty());
    }

    // A sold draft takes no change on the server: the editor sends none and keeps its form;
    // copying and sharing what was sold still work.
    void soldDraftSendsNoChange()
    {
        SaleServer s;
        s.draft.insert("status", "sold");
        s.draft.insert("suggested_price", 450);
        s.draft.insert("source_full_analysis", "Ericsson DBH 1001.");
        s.draft.insert("images", QJsonArray{QJsonObject{{"id", 2}}});
        // Both files a share needs are served, since sharing has to keep working for a sold draft
        // while the changing actions do not.
        s.h.server.on(QStringLiteral("GET /api/sales/5/package"), FakeServer::json(200, "PK", "application/zip"));
        s.h.server.on(QStringLiteral("GET /api/finds/F1/images/2/file"), FakeServer::json(200, "bild", "image/jpeg"));
        SaleDraftScreen *screen = s.open();
        QVERIFY(screen->sold());
        QVERIFY(!screen->editable());
        // These five calls try the different ways of editing the form. They return without effect
        // or message instead of failing, which the unchanged title, description and selection
        // show.
        screen->setField(QStringLiteral("title"), QStringLiteral("Ändrad"));
        screen->appendSourceAnalysis();
        screen->toggleImage(3, true);
        screen->toggleImage(2, false);
        screen->moveImage(2, 1);
        QCOMPARE(screen->fields().title, QStringLiteral("Bakelittelefon"));
        QCOMPARE(screen->fields().description, QString());
        QCOMPARE(screen->selectedImageIds(), QList<qint64>{2});
        QVERIFY(screen->leaveQuestion().isEmpty());
        QVERIFY(!runTask(screen->_save()));
        QVERIFY(!runTask(screen->_save(true, QStringLiteral("ready"))));
        // These actions must stop before asking the user anything. The empty dialog list shows
        // that marking as sold ends before its dialog opens.
        runTask(screen->_generate());
        runTask(screen->_markSold());
        runTask(screen->_addSaleImage());
        QVERIFY(s.h.ui.dialogs.requests.isEmpty());
        runTask(screen->_sharePackage());
        runTask(screen->_shareImages());
        screen->copy(QStringLiteral("full"));
        QCOMPARE(s.sharer.shares.size(), 2);
        // An empty description keeps its place between two separators, which gives four line
        // breaks before the price. The empty condition is left out along with its "Skick:" label.
        QCOMPARE(s.clipboard.text, QStringLiteral("Bakelittelefon\n\n\n\nPrisförslag: 450 kr"));
        // QVERIFY2 prints the route on failure, since the loop would otherwise not tell which of
        // them was called.
        for (const QString &route :
             {QStringLiteral("PATCH /api/sales/5"), QStringLiteral("PUT /api/sales/5/images"),
              QStringLiteral("POST /api/sales/finds/F1/generate"), QStringLiteral("POST /api/sales/5/sold")})
            QVERIFY2(s.h.server.count(route) == 0, qPrintable(route));
        QCOMPARE(s.h.ui.messages.messages, QStringList{QStringLiteral("Annonsen kopierad.")});
    }

    // Ticking C, A, B numbers them 1, 2, 3; moves and unticking renumber; saving sends the order.
    void imageNumbering()
    {
        SaleServer s;
        SaleDraftScreen *screen = s.open();
        const auto labels = [screen] {
            QStringList out;
            // Rows stay in the order of the find's photos, 1, 2, 3, whatever the ad order is.
            // Column 2 is the label with the ad number.
            RowModel *rows = screen->imageCards();
            for (int i = 0; i < rows->count(); ++i)
                out << rows->rowAt(i).values.at(2).toString();
            return out.join(QStringLiteral(", "));
        };
        QCOMPARE(labels(), QStringLiteral("Inte vald, Inte vald, Inte vald"));
        // Ticking appends, so the selection becomes 3, 1, 2. The repeated tick of 2 adds no
        // duplicate. Read by row, photo 1 is then second, photo 2 third and photo 3 first.
        screen->toggleImage(3, true);
        screen->toggleImage(1, true);
        screen->toggleImage(2, true);
        screen->toggleImage(2, true);
        QCOMPARE(labels(), QStringLiteral("Annonsbild 2, Annonsbild 3, Annonsbild 1"));
        // The arguments are a photo id and a step, not a row. Moving 2 up one place turns 3, 1, 2
        // into 3, 2, 1.
        screen->moveImage(2, -1);
        QCOMPARE(labels(), QStringLiteral("Annonsbild 3, Annonsbild 2, Annonsbild 1"));
        // Steps past either end are ignored; they neither wrap round nor drop the photo.
        screen->moveImage(3, -1); // already first
        screen->moveImage(1, 1); // already last
        QCOMPARE(screen->selectedImageIds(), (QList<qint64>{3, 2, 1}));
        // Row 2 is photo 3, which is first in the ad. Columns 3 and 4 say whether it can move up
        // and down, so they follow the ad order and not the row.
        const RowModel::Row first = screen->imageCards()->rowAt(2);
        QCOMPARE(first.values.at(3).toBool(), false); // no "Flytta upp" at the top
        QCOMPARE(first.values.at(4).toBool(), true);
        // Removing the middle photo closes the gap: 3, 2, 1 becomes 3, 1, and photo 1 goes from
        // number 3 to number 2.
        screen->toggleImage(2, false);
        QCOMPARE(labels(), QStringLiteral("Annonsbild 2, Inte vald, Annonsbild 1"));
        QVERIFY(runTask(screen->_save()));
        QCOMPARE(s.bodies("PUT /api/sales/5/images"), QList<QByteArray>{R"({"image_ids":[3,1]})"});
    }

    // A photo for the sale only: uploaded without a quick check, appended after the selection.
    // Adding an image takes the images from the answer and nothing else: what is typed and
    // not saved stays in the form, still unsaved.
    void addingASaleImage()
    {
        SaleServer s;
        // Gives the new photo something to be appended after, and the price below gives the typed
        // 250 a stored value to differ from.
        s.draft.insert("images", QJsonArray{QJsonObject{{"id", 2}}});
        s.draft.insert("suggested_price", 100);
        SaleDraftScreen *screen = s.open();
        screen->setField(QStringLiteral("title"), QStringLiteral("Osparad"));
        screen->setField(QStringLiteral("description"), QStringLiteral("Ny text"));
        screen->setField(QStringLiteral("suggested_price"), QStringLiteral("250"));
        QTemporaryFile photo;
        // QTemporaryFile has no file or name before it is opened. The flush matters as well: the
        // upload reads the file by its path, and bytes still in the buffer would be missing.
        QVERIFY(photo.open());
        photo.write("jpeg");
        photo.flush();
        s.h.ui.images.answers.enqueue({photo.fileName()});
        s.h.server.handle(QStringLiteral("POST /api/finds/F1/images"), [&s](const HttpRequest &) {
            // Gives ids from 9 upwards: with three photos the id is 9 + 3 - 3 = 9, and the next
            // upload, with four, gets 10. The photo is also put in the list, so a later fetch of
            // the find's photos includes it.
            const int id = 9 + int(s.images.size()) - 3;
            s.images.append(QJsonObject{{"id", id}});
            return DetailServer::answer(QJsonObject{{"id", id}});
        });
        runTask(screen->_addSaleImage());
        const auto uploads = s.h.server.requestsTo(QStringLiteral("POST /api/finds/F1/images"));
        QCOMPARE(uploads.size(), 1);
        // The upload itself tells the server not to start the quick check; the wish is carried in
        // the query string.
        QCOMPARE(uploads.first().queryValue(QStringLiteral("trigger_quick")), QStringLiteral("false"));
        // The new selection is stored at once, without waiting for a save. No PATCH goes with it,
        // so the typed texts stay in the form only.
        QCOMPARE(s.bodies("PUT /api/sales/5/images"), QList<QByteArray>{R"({"image_ids":[2,9]})"});
        QCOMPARE(screen->selectedImageIds(), (QList<qint64>{2, 9}));
        QCOMPARE(screen->imageCards()->count(), 4);
        QCOMPARE(screen->fields().title, QStringLiteral("Osparad"));
        QCOMPARE(screen->fields().description, QStringLiteral("Ny text"));
        QCOMPARE(screen->fields().suggestedPrice, QStringLiteral("250"));
        QCOMPARE(s.h.ui.messages.messages.last(),
                 QStringLiteral("Säljbilden är tillagd utan att starta om Snabbkollen."));
        QVERIFY(s.h.server.requestsTo(QStringLiteral("PATCH /api/sales/5")).isEmpty());
        // Storing the selection must not mark the typed fields as saved.
        QVERIFY(!screen->leaveQuestion().isEmpty());

        // Saved, the typed text and the new image go together; then nothing is left unsaved.
        QVERIFY(runTask(screen->_save(false)));
        const QJsonObject saved = s.h.server.requestsTo(QStringLiteral("PATCH /api/sales/5")).last().json().object();
        QCOMPARE(saved.value("title").toString(), QStringLiteral("Osparad"));
        // 250 and not the stored 100: the typed amount lived through the refresh of the photos and
        // is what gets saved.
        QCOMPARE(saved.value("suggested_price").toDouble(), 250.0);
        QCOMPARE(s.bodies("PUT /api/sales/5/images").last(), QByteArray(R"({"image_ids":[2,9]})"));
        QVERIFY(screen->leaveQuestion().isEmpty());
        // An image added to an unchanged form leaves nothing to ask about.
        s.h.ui.images.answers.enqueue({photo.fileName()});
        // The same file again, this time from a form with no edits. The selection on the server
        // and in the form grow together, so the form still counts as saved.
        runTask(screen->_addSaleImage());
        QCOMPARE(screen->selectedImageIds(), (QList<qint64>{2, 9, 10}));
        QVERIFY(screen->leaveQuestion().isEmpty());
    }

    // Each share empties the folder first: exactly the chosen files, numbered in ad order.
    void imageShareWritesTheChosenFilesOnly()
    {
        SaleServer s;
        // Ten photos are needed to see that the file numbers are padded: "10_" sorts after "09_"
        // only with two digits.
        s.images.clear();
        for (int id = 1; id <= 10; ++id) {
            s.images.append(QJsonObject{{"id", id}});
            s.h.server.on(QStringLiteral("GET /api/finds/F1/images/%1/file").arg(id),
                          FakeServer::json(200, "bild " + QByteArray::number(id), "image/png"));
        }
        s.draft.insert("title", "  Mugg  ");
        SaleDraftScreen *screen = s.open();
        // Sharing with nothing selected has to end quietly, before the sharer is called.
        QVERIFY(!screen->hasSelection());
        runTask(screen->_shareImages()); // nothing chosen: nothing shared
        QVERIFY(s.sharer.shares.isEmpty());
        // Ticked from 10 down to 1, so the ad order is the reverse of the ids. File 01 must then
        // hold photo 10 and file 10 photo 1, which would not hold if files were numbered by id.
        for (int id = 10; id >= 1; --id)
            screen->toggleImage(id, true);
        // Text the sharer returns is shown to the user as a message, which is how a platform
        // without a share sheet can say what it did.
        s.sharer.note = QStringLiteral("Filerna ligger i mappen som öppnades; texten är kopierad.");
        runTask(screen->_shareImages());
        QCOMPARE(s.sharer.shares.size(), 1);
        QCOMPARE(s.sharer.shares[0].text, QStringLiteral("Mugg"));
        QCOMPARE(s.sharer.shares[0].paths.size(), 10);
        QCOMPARE(s.sharer.shares[0].paths.first(), QDir(s.shareFolder()).filePath("01_annonsbild.jpg"));
        QCOMPARE(s.sharer.shares[0].contents.first(), QByteArray("bild 10"));
        QCOMPARE(s.sharer.shares[0].paths.last(), QDir(s.shareFolder()).filePath("10_annonsbild.jpg"));
        QCOMPARE(s.sharer.shares[0].contents.last(), QByteArray("bild 1"));
        QCOMPARE(s.h.ui.messages.messages.last(), s.sharer.note);

        // Leaves 10, 9, 8, and moving 8 up one place makes it 10, 8, 9. With three files after
        // ten, leftovers from the first share would be easy to see.
        for (int id = 1; id <= 7; ++id)
            screen->toggleImage(id, false);
        screen->moveImage(8, -1);
        runTask(screen->_shareImages());
        QCOMPARE(s.shared(), (QStringList{"01_annonsbild.jpg", "02_annonsbild.jpg", "03_annonsbild.jpg"}));
        QCOMPARE(s.sharer.shares[1].contents, (QList<QByteArray>{"bild 10", "bild 8", "bild 9"}));

        // The package share saves first and then leaves the package alone in the folder.
        s.h.server.on(QStringLiteral("GET /api/sales/5/package"), FakeServer::json(200, "PK zip", "application/zip"));
        runTask(screen->_sharePackage());
        // The selection was never saved, so the package share has to save it first; sharing the
        // photos alone did not.
        QCOMPARE(s.h.server.count(QStringLiteral("PATCH /api/sales/5")), 1);
        QCOMPARE(s.shared(), QStringList{"Plocktorn_annonspaket_5.zip"});
        QCOMPARE(s.sharer.shares[2].text, QStringLiteral("Plocktorn annonspaket"));
        QCOMPARE(s.sharer.shares[2].contents, QList<QByteArray>{"PK zip"});
        QVERIFY(!screen->sharing());
    }

    void shareFailures()
    {
        SaleServer s;
        s.draft.insert("images", QJsonArray{QJsonObject{{"id", 2}}});
        SaleDraftScreen *screen = s.open();
        s.h.server.onJson(QStringLiteral("GET /api/finds/F1/images/2/file"), 404, R"({"detail":"Bilden finns inte"})");
        runTask(screen->_shareImages());
        // The cause follows the share's own opening words. The file is fetched before the sharer
        // is called, so nothing reaches it.
        QCOMPARE(s.h.ui.messages.messages.last(),
                 QStringLiteral("Kunde inte dela bilderna: Exception: Bilden finns inte"));
        QVERIFY(s.sharer.shares.isEmpty());
        QVERIFY(!screen->sharing());

        // A refused pre-save of an edit ends the package share with the save's own message.
        s.h.server.handle(QStringLiteral("PATCH /api/sales/5"),
                          [](const HttpRequest &) { return DetailServer::reply(409, R"({"detail":"Låst"})"); });
        // Makes the form unsaved, which is what sends the package share through a save at all.
        screen->setField(QStringLiteral("title"), QStringLiteral("Ändrad"));
        runTask(screen->_sharePackage());
        // No share prefix here: the save has already told the user, and the share ends without a
        // second message or a package request.
        QCOMPARE(s.h.ui.messages.messages.last(), QStringLiteral("Exception: Låst"));
        QCOMPARE(s.h.server.count(QStringLiteral("GET /api/sales/5/package")), 0);

        s.h.server.handle(QStringLiteral("PATCH /api/sales/5"),
                          [&s](const HttpRequest &) { return DetailServer::answer(s.draft); });
        s.h.server.on(QStringLiteral("GET /api/sales/5/package"), FakeServer::json(200, "PK", "application/zip"));
        // The title is still unsaved from the step before, so this share saves first, fetches the
        // package and fails only at the sharer. The refusal is shown after the prefix without the
        // "Exception: " that server errors carry.
        s.sharer.refusal = QStringLiteral("Ingen filhanterare kunde öppna mappen.");
        runTask(screen->_sharePackage());
        QCOMPARE(s.h.ui.messages.messages.last(),
                 QStringLiteral("Kunde inte dela annonspaketet: Ingen filhanterare kunde öppna mappen."));
    }

    // A link planted where the share folder goes is removed, not followed: what it points
    // to keeps its files and gets none.
    void shareFolderDoesNotFollowAPlantedLink()
    {
        SaleServer s;
        s.draft.insert("images", QJsonArray{QJsonObject{{"id", 2}}});
        s.h.server.on(QStringLiteral("GET /api/finds/F1/images/2/file"), FakeServer::json(200, "bild", "image/jpeg"));
        // Made after SaleServer has set TMPDIR, so it lies next to the share folder's place but
        // not in it.
        QTemporaryDir elsewhere;
        QFile precious(elsewhere.filePath("viktig.txt"));
        QVERIFY(precious.open(QIODevice::WriteOnly));
        precious.write("kvar");
        precious.close();
        // The link has to be there before the first share, since it must stand exactly where the
        // editor wants to make its folder.
        QVERIFY(QFile::link(elsewhere.path(), s.shareFolder()));
        SaleDraftScreen *screen = s.open();
        runTask(screen->_shareImages());
        QCOMPARE(s.sharer.shares.size(), 1);
        // Checks both directions at once: the old file was not deleted through the link, and no
        // photo was written through it.
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files), QStringList{"viktig.txt"});
        QVERIFY(!QFileInfo(s.shareFolder()).isSymLink());
        QCOMPARE(s.shared(), QStringList{"01_annonsbild.jpg"});

        // A link inside the folder goes as a link, too.
        QVERIFY(QFile::link(elsewhere.path(), QDir(s.shareFolder()).filePath("länk")));
        // Emptying the folder must delete the link entry and not walk into it. The listing counts
        // links to folders, so a surviving link would be seen below.
        runTask(screen->_shareImages());
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files), QStringList{"viktig.txt"});
        QCOMPARE(s.shared(), QStringList{"01_annonsbild.jpg"});
        // The folder is private to the user: neither read bit for group nor for others may be set.
        QCOMPARE(QFileInfo(s.shareFolder()).permissions() & (QFile::ReadOther | QFile::ReadGroup),
                 QFile::Permissions());
    }

    // Without a share sheet: the folder opens in the file manager, the text is on the
    // clipboard, and the user is told so.
    void folderSharingOpensTheFolder()
    {
        FileManager manager;
        // From here on QDesktopServices hands file addresses to the slot named "open" in place of
        // starting a program. The handler is global to the process, so it has to be removed again
        // before manager goes out of scope.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &manager, "open");
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("01_annonsbild.jpg"));
        writeNewFile(file, "bild");
        // Writing to a name that is taken throws and does not overwrite, so a share has to empty
        // its folder before it writes.
        QVERIFY_THROWS_EXCEPTION(AppError, writeNewFile(file, "ny")); // never through an existing file
        RecordingClipboard clipboard;
        FolderFileSharer sharer(clipboard);
        // The sharer is given the path of a file but opens the folder it lies in, which the
        // address compared below shows.
        QCOMPARE(sharer.share({file}, QStringLiteral("Mugg")),
                 QStringLiteral("Filerna ligger i mappen som öppnades; texten är kopierad."));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(manager.opened, QList<QUrl>{QUrl::fromLocalFile(folder.path())});
        QCOMPARE(clipboard.text, QStringLiteral("Mugg"));
    }

    void markingSold()
    {
        SaleServer s;
        // Three sources of opening values for the dialog: a price that is then typed over, a
        // stored fee, and a shipping cost that does not exist.
        s.draft.insert("suggested_price", 450);
        s.draft.insert("platform_fee", 12.5);
        SaleDraftScreen *screen = s.open();
        screen->setField(QStringLiteral("suggested_price"), QStringLiteral("480"));
        QStringList opened;
        // The dialog request carries its form object as a QObject pointer under "controller". The
        // tests fill in and read that object directly, as the dialog's fields would.
        const auto form = [](const ScriptedDialogService::Request &request) {
            return qobject_cast<SaleSoldForm *>(request.args.value(QStringLiteral("controller")).value<QObject *>());
        };
        // The typed price idea, never saved; the costs as the server gave them. Cancelled.
        s.h.ui.dialogs.answer([&](const ScriptedDialogService::Request &request) -> std::optional<QVariantMap> {
            // The values are noted while the dialog is open and then it is cancelled by returning
            // nothing. That shows what the dialog starts with, without selling.
            SaleSoldForm *sold = form(request);
            opened << request.dialog << sold->salePrice() << sold->platformFee() << sold->shippingCost();
            return std::nullopt;
        });
        runTask(screen->_markSold());
        // "480" is the unsaved text of the form, not the stored 450. The fee keeps its decimals,
        // and the missing shipping cost is an empty field and not a zero.
        QCOMPARE(opened, (QStringList{"SaleSoldDialog", "480", "12.5", ""}));
        QCOMPARE(s.h.server.count(QStringLiteral("POST /api/sales/5/sold")), 0);

        // "Spara" closes the dialog only when every field reads; otherwise the first field
        // that does not is named and the dialog stays.
        RecordingMessageService said;
        SaleSoldForm check(&said);
        const QString hint = QStringLiteral(": skriv ett tal, till exempel 1 250 eller 99,50.");
        // Each case lists sale price, platform fee, shipping cost and other costs, then the label
        // expected in the message; an empty label means that the form is accepted. Only the sale
        // price is required, so all blanks fail on it, while blank costs pass.
        const QList<std::pair<QStringList, QString>> cases{
            {{"", "", "", ""}, "Försäljningspris"},
            {{"ca 500", "", "", ""}, "Försäljningspris"},
            {{"1 300", "", "", ""}, ""},
            {{QStringLiteral("1\u00A0300,50"), QStringLiteral("1\u202F000"), "45", " 12,5 "}, ""},
            {{"1 300", "10 %", "", ""}, "Tradera/plattformsavgift"},
            {{"1 300", "", "porto", ""}, "Egen fraktkostnad"},
            {{"1 300", "", "", "gratis"}, "Övriga kostnader"},
        };
        // One form is reused for the cases, so the four setters overwrite what the case before
        // left, and the messages are cleared to count only this submit.
        for (const auto &[texts, label] : cases) {
            said.messages.clear();
            check.setSalePrice(texts.at(0));
            check.setPlatformFee(texts.at(1));
            check.setShippingCost(texts.at(2));
            check.setOtherCosts(texts.at(3));
            QCOMPARE(check.submit(), label.isEmpty());
            QCOMPARE(said.messages, label.isEmpty() ? QStringList() : QStringList{label + hint});
        }

        // Stores the sale in the server's draft and answers with it, so later loads agree that the
        // draft is sold.
        s.h.server.handle(QStringLiteral("POST /api/sales/5/sold"), [&s](const HttpRequest &) {
            s.draft.insert("status", "sold");
            s.draft.insert("source_sale_price", 99.5);
            return DetailServer::answer(s.draft);
        });
        // The dialog accepted with these texts typed, past what "Spara" checks.
        const auto acceptTyped = [&s, form](const QStringList &texts) {
            // Accepts with an empty map: the result only says that the dialog was accepted, and
            // the texts are read from the form object. Returning directly skips submit(), so the
            // editor's own check is what is being tested.
            s.h.ui.dialogs.answer([form, texts](const ScriptedDialogService::Request &request) {
                SaleSoldForm *sold = form(request);
                sold->setSalePrice(texts.at(0));
                sold->setPlatformFee(texts.at(1));
                sold->setShippingCost(texts.at(2));
                sold->setOtherCosts(texts.at(3));
                return std::optional<QVariantMap>(QVariantMap());
            });
        };
        // A cost that is no number: named, nothing sent.
        acceptTyped({" 99,50 ", "", "45", "gratis"});
        // The editor reads the fields again after the dialog and stops at "gratis", although the
        // sale price itself is good.
        runTask(screen->_markSold());
        QCOMPARE(s.h.server.count(QStringLiteral("POST /api/sales/5/sold")), 0);
        QCOMPARE(s.h.ui.messages.messages,
                 QStringList{QStringLiteral("Övriga kostnader: skriv ett tal, till exempel 1 250 eller 99,50.")});
        // Cleared so that the check for no messages after the successful sale is not met by the
        // refusal just recorded.
        s.h.ui.messages.messages.clear();
        acceptTyped({" 99,50 ", "", "45", " "});
        runTask(screen->_markSold());
        // " 99,50 " is read as 99.5 and "45" as 45.0, while the blank costs are sent as null.
        // Unlike the failing text above, a field of only spaces means "no cost".
        QCOMPARE(s.bodies("POST /api/sales/5/sold"),
                 QList<QByteArray>{
                     R"({"sale_price":99.5,"platform_fee":null,"seller_shipping_cost":45.0,"other_costs":null})"});
        QVERIFY(screen->sold());
        // The card is filled from the answer of the sale, with 99.5 rounded to 100.
        QCOMPARE(screen->soldText(), QStringLiteral("Sålt för 100 kr · inköpspris saknas"));
        QVERIFY(s.h.ui.messages.messages.isEmpty());

        // Sold, the editor offers no second sale.
        runTask(screen->_markSold());
        QCOMPARE(s.h.server.count(QStringLiteral("POST /api/sales/5/sold")), 1);

        // A refusal (sold elsewhere meanwhile) is said rather than dropped.
        s.draft.insert("status", "ready");
        // Makes the draft editable again in the editor; while it holds the draft as sold, the
        // action ends before any dialog or request.
        runTask(screen->_load(true));
        s.h.server.handle(QStringLiteral("POST /api/sales/5/sold"), [](const HttpRequest &) {
            return DetailServer::reply(409, R"({"detail":"Objektet är redan markerat som sålt"})");
        });
        acceptTyped({"100", "", "", ""});
        runTask(screen->_markSold());
        // The list was emptied before the successful sale, so this being the only entry also shows
        // that the attempt on a sold draft was silent.
        QCOMPARE(s.h.ui.messages.messages,
                 QStringList{QStringLiteral("Exception: Objektet är redan markerat som sålt")});
    }

    // The find detail's sale card: a kept find asks first; the draft opens on the created id.
    void findDetailOpensTheDraft()
    {
        DetailServer d;
        // A find marked to be kept needs a confirmation before a sale draft is made for it, which
        // the first two attempts answer with no and then yes.
        d.find.insert("disposition", "keep");
        d.h.server.onJson("POST /api/sales/finds/F1", 200, R"({"id":5,"public_id":"F1"})");
        FindDetailScreen *detail = d.open();
        QVERIFY(detail->saleVisible());
        // Nothing returned means cancelled, so the draft must not be created on the server.
        d.h.ui.dialogs.answer(std::nullopt);
        runTask(detail->_openSaleDraft());
        QCOMPARE(d.h.ui.dialogs.requests.last().args.value("title").toString(),
                 QStringLiteral("Objektet är markerat Behålls"));
        QCOMPARE(d.h.server.count(QStringLiteral("POST /api/sales/finds/F1")), 0);

        d.h.ui.dialogs.answer(QVariantMap());
        // Taken before the task starts, so that the reload after the editor closes can be told
        // from the reads already made.
        const int reads = d.reads();
        // The task is held, not run to its end: it does not finish until the editor it opens is
        // closed, and waiting for it here would block.
        auto opening = detail->_openSaleDraft();
        // Two screens have been opened by then, the detail itself and the editor. The macro keeps
        // the event loop turning until the POST has been answered and the editor is there.
        QTRY_COMPARE(d.h.ui.navigator.opened.size(), 2);
        auto *editor = qobject_cast<SaleDraftScreen *>(d.h.ui.navigator.opened.last().data());
        QVERIFY(editor);
        // The id comes from the answer to the POST; the find only knows its public id.
        QCOMPARE(editor->saleId(), qint64(5));
        QVERIFY(detail->openingSale());
        // The busy flag stays set for as long as the editor is open. Confirming the question
        // creates the draft but does not change the find's disposition.
        QCOMPARE(d.writes(), QStringList{QStringLiteral("POST /api/sales/finds/F1")}); // no disposition saved
        // Closing comes first, since that is what lets the waiting task go on; only then can it be
        // run to its end.
        d.h.ui.navigator.close(editor);
        runTask(std::move(opening));
        QVERIFY(d.reads() > reads); // reloaded once the editor closed
        QVERIFY(!detail->openingSale());

        d.h.server.onJson("POST /api/sales/finds/F1", 500, R"({"detail":"Trasigt"})");
        // With "sell" no question is asked, so no dialog answer has to be queued, and the next
        // attempt goes straight to the failing request.
        d.find.insert("disposition", "sell");
        runTask(detail->_load(true));
        runTask(detail->_openSaleDraft());
        QCOMPARE(d.h.ui.messages.messages.last(), QStringLiteral("Kunde inte öppna säljutkastet: Exception: Trasigt"));

        // A find holding several objects cannot be sold as one, so its sale card is hidden after
        // the reload.
        d.find.insert("is_multi_object", true);
        runTask(detail->_load(true));
        QVERIFY(!detail->saleVisible());
    }
};

// Starts a QCoreApplication, so the tests need no display. The moc output is included after the
// classes because both Q_OBJECT classes are defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSaleDraft)
#include "test_sale_draft.moc"
