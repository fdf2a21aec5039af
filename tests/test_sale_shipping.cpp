// The sale draft editor's package and shipping choice: the checks before asking, the three
// kinds of answer and their dialogs, and how a choice is stored and forgotten.

#include "RecordingUrlOpener.h"
#include "ScreenHarness.h"
#include "platform/Preferences.h"
#include "screens/SaleDraftScreen.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

using HttpRequest = FakeServer::HttpRequest;
using Request = ScriptedDialogService::Request;

// Wraps an object as a 200 reply in compact JSON. A delay above 0 holds the reply back, which lets
// a test act while the request is still under way.
FakeServer::Script answer(const QJsonObject &object, int delayMs = 0)
{
    FakeServer::Script script;
    script.reply = FakeServer::json(200, QJsonDocument(object).toJson(QJsonDocument::Compact));
    script.delayMs = delayMs;
    return script;
}

// The caller names the form type it expects, and gets null if the dialog carries another one.
// Which dialog was opened is checked separately by its name.
template<typename Form>
Form *formOf(const Request &request)
{
    return qobject_cast<Form *>(request.args.value(QStringLiteral("controller")).value<QObject *>());
}

// Method and path in one text, used both to register the reply and to count or fetch the requests
// made to it.
const QString kSuggestions = QStringLiteral("GET /api/tradera/shipping-suggestions");

// Draft 5 with a category and a whole package; the suggestions answer is `offer`.
struct ShippingEditor {
    // The harness supplies the server, the workspace and the scripted dialogs. The two handlers
    // set in the constructor capture this object, so an editor has to stay where it was made and
    // not be copied.
    ScreenHarness h;
    // Takes the place of the system browser: it records each address it is asked to open, and can
    // be told to refuse.
    RecordingUrlOpener urls;
    // A test changes these members before open(), since the draft is read when the screen loads.
    // The measures are whole as they stand, so a test that breaks one of them breaks only that.
    QJsonObject draft{{"id", 5},
                      {"public_id", "F1"},
                      {"title", "Blå mugg"},
                      {"tradera_category_id", 302575},
                      {"tradera_package_weight_g", 450},
                      {"tradera_package_length_cm", 20},
                      {"tradera_package_width_cm", 15},
                      {"tradera_package_height_cm", 12.5}};
    // Left empty, it is an answer with neither suggestions nor a manual option. It is read when
    // the request comes in, so it may be set up to that moment.
    QJsonObject offer;
    int delayMs = 0;
    SaleDraftScreen *screen = nullptr;

    ShippingEditor()
    {
        // The handlers build their replies at the time of the request, which is why changes to the
        // draft and the offer after construction still reach the screen.
        h.server.handle(QStringLiteral("GET /api/sales/5"), [this](const HttpRequest &) { return answer(draft); });
        h.server.onJson(QStringLiteral("GET /api/finds/F1/images"), 200, "[]");
        h.server.handle(kSuggestions, [this](const HttpRequest &) { return answer(offer, delayMs); });
    }

    SaleDraftScreen *open()
    {
        // Only the address opener is swapped. Dialogs, messages and navigation stay the harness's
        // own, so the tests can read them through `h`.
        UiServices ui = h.services();
        ui.urls = &urls;
        screen = new SaleDraftScreen(h.workspace(), 5, SaleDraftPlatform{}, ui);
        auto shown = h.ui.navigator.open(screen);
        Q_UNUSED(shown);
        // Waits for the load to end. Fields set before that could be overwritten by the draft from
        // the server.
        runTask(screen->loaded());
        return screen;
    }

    // A missing label is shown as a marker, so that it can be told from a label that is present
    // but empty.
    QString label() const { return screen->shippingLabel().value_or(QStringLiteral("<none>")); }
    // The three hidden fields and the label, as one text.
    QString choice() const
    {
        const SaleDraftFields &f = screen->fields();
        return QStringList{f.shippingProviderId, f.shippingProductId, f.shippingCost, label()}.join(QLatin1Char('|'));
    }
};

// A PostNord suggestion with `members` put in and `without` taken out.
QJsonObject suggestion(const QJsonObject &members, const QStringList &without = {})
{
    QJsonObject item{{"provider", "PostNord"},     {"product", "Skicka Hem"},    {"price", 99},
                     {"delivery_min_weekdays", 1}, {"delivery_max_weekdays", 3}, {"shipping_provider_id", 1},
                     {"shipping_product_id", 104}};
    // Members are put in before keys are taken out, so a key named in both ends up missing.
    for (auto it = members.begin(); it != members.end(); ++it)
        item.insert(it.key(), it.value());
    for (const QString &key : without)
        item.remove(key);
    return item;
}

// No suggestions but a manual option with both ids, which leads to the price dialog. The blank
// name among the providers is there to be dropped from the line the dialog shows.
const QJsonObject kManualOffer{
    {"items", QJsonArray()},
    {"package_class", QJsonObject{{"label", "Large"}, {"providers", QJsonArray{"PostNord", " ", "DHL"}}}},
    {"manual_shipping_option", QJsonObject{{"shipping_provider_id", 99}, {"shipping_product_id", 9900}}},
    {"message", "Tradera gav inget verifierat pris."}};

} // namespace

// Each test that needs a screen builds its own editor with its own server and dialogs, so no
// choice is carried from one data row to the next. Only the weekday test works on the JSON alone.
class TestSaleShipping : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // With suggestions: the rows as the dialog shows them, the server asked with the typed
    // package, and the picked row stored in the hidden fields and saved.
    void suggestionsAreChosenFrom()
    {
        ShippingEditor e;
        // The stored weight is null, so the weight in the request can only come from the text
        // typed after opening.
        e.draft.insert("tradera_package_weight_g", QJsonValue());
        // Four entries give three rows, since the one that is not an object is skipped. The third
        // entry lacks its names, price and minimum to show the fallbacks. The last has no maximum,
        // so its single number is used alone.
        e.offer = QJsonObject{
            {"items",
             QJsonArray{suggestion({{"recommended", true},
                                    {"delivery_max_weekdays", 1},
                                    {"restrictions", QJsonArray{"Utlämning på ombud", " ", "Max 20 kg"}},
                                    {"label", "PostNord Skicka Hem – 99 kr"}}),
                        "not an object", suggestion({}, {"provider", "product", "price", "delivery_min_weekdays"}),
                        suggestion({{"provider", "DHL"},
                                    {"product", "Service Point"},
                                    {"price", 49.5},
                                    {"delivery_min_weekdays", 2},
                                    {"shipping_provider_id", 2},
                                    {"shipping_product_id", 201}},
                                   {"delivery_max_weekdays"})}},
            {"package_class", QJsonObject{{"label", "Small"}}},
            {"message", "Förslagen gjordes utan kategori."},
            {"fallback_without_category", true}};
        SaleDraftScreen *screen = e.open();
        // The surrounding spaces and the decimal comma must both be understood: " 1,2 " is sent as
        // 1.2, as checked further down.
        screen->setField(QStringLiteral("tradera_package_weight_g"), QStringLiteral(" 1,2 "));

        QList<QStringList> rows;
        QString notice;
        // Runs inside the outer fetch while the dialog is open. The form is read and used here,
        // and only copies of its texts are kept for the checks after it.
        e.h.ui.dialogs.answer([&](const Request &request) -> std::optional<QVariantMap> {
            auto *form = formOf<ShippingChoiceForm>(request);
            notice = form->message();
            for (const ShippingSuggestion &row : form->suggestions())
                rows.append(
                    {row.title, row.recommendedText, row.deliveryText, row.restrictionsText, row.priceText, row.label});
            // A fetch while the dialog is open starts nothing.
            runTask(screen->_pickShippingSuggestion());
            // Counts the rows as shown, not the entries in the JSON: row 2 is the fourth entry, as
            // the skipped one has no row. The pick is kept in the form, so the empty map returned
            // below only says that the dialog was accepted.
            form->choose(2);
            return QVariantMap();
        });
        runTask(screen->_pickShippingSuggestion());

        // One request in all shows that the nested call in the handler opened no second dialog.
        // The server count below shows the same for the fetch.
        QCOMPARE(e.h.ui.dialogs.requests.size(), 1);
        QCOMPARE(e.h.ui.dialogs.requests.first().dialog, QStringLiteral("SaleShippingChoiceDialog"));
        QCOMPARE(notice, QStringLiteral("Obs: Förslagen gjordes utan kategori."));
        // The first row carries its own label from the server, while the others have one built
        // from title and price. The blank restriction is gone. Without a price the row shows "-",
        // and without a minimum it has no delivery text, although a maximum of 3 is there.
        const QList<QStringList> expected{
            {"PostNord – Skicka Hem", "Rekommenderad (billigast som passar)", "Normal leverans: 1 vardagar",
             "Utlämning på ombud · Max 20 kg", "99 kr", "PostNord Skicka Hem – 99 kr"},
            {"Frakt", "", "", "", "-", "Frakt – -"},
            {"DHL – Service Point", "", "Normal leverans: 2 vardagar", "", "49.5 kr", "DHL – Service Point – 49.5 kr"},
        };
        QCOMPARE(rows, expected);

        QCOMPARE(e.h.server.count(kSuggestions), 1);
        const HttpRequest request = e.h.server.requestsTo(kSuggestions).first();
        QCOMPARE(request.queryValue(QStringLiteral("category_id")), QStringLiteral("302575"));
        // Compared as numbers, so the way a measure is written in the query does not matter, only
        // its value.
        QCOMPARE(request.queryValue(QStringLiteral("weight_g")).toDouble(), 1.2);
        QCOMPARE(request.queryValue(QStringLiteral("length_cm")).toDouble(), 20.0);
        QCOMPARE(request.queryValue(QStringLiteral("width_cm")).toDouble(), 15.0);
        QCOMPARE(request.queryValue(QStringLiteral("height_cm")).toDouble(), 12.5);

        QCOMPARE(e.choice(), QStringLiteral("2|201|49.5|DHL – Service Point – 49.5 kr"));
        QCOMPARE(screen->shippingLine(), QStringLiteral("Vald frakt: DHL – Service Point – 49.5 kr"));
        QVERIFY(!screen->fetchingShipping());
        // The fields hold text, but the save must carry numbers: "2" becomes 2 and "49.5" becomes
        // 49.5. Only the label stays a string.
        const QJsonObject saved = screen->_saveFields(std::nullopt).toQJson().toObject();
        QCOMPARE(saved.value("tradera_shipping_provider_id"), QJsonValue(2));
        QCOMPARE(saved.value("tradera_shipping_product_id"), QJsonValue(201));
        QCOMPARE(saved.value("tradera_shipping_cost"), QJsonValue(49.5));
        QCOMPARE(saved.value("tradera_shipping_label"), QJsonValue("DHL – Service Point – 49.5 kr"));

        // Cancelling a second choice keeps the first.
        e.h.ui.dialogs.answer(std::nullopt);
        runTask(screen->_pickShippingSuggestion());
        QCOMPARE(e.choice(), QStringLiteral("2|201|49.5|DHL – Service Point – 49.5 kr"));
    }

    // Neither suggestions nor a manual option: the explanation, and the calculator page
    // from the dialog; a browser that refuses is said.
    void noUsableOptionIsExplained_data()
    {
        QTest::addColumn<QJsonObject>("offer");
        QTest::addColumn<QString>("message");
        // A list whose only entry is not an object counts as no suggestions. In the next row a
        // null manual option counts as none, and a message of only spaces gives way to the
        // built-in text.
        QTest::newRow("server's message")
            << QJsonObject{{"items", QJsonArray{"x"}}, {"message", "För stort för paketfrakt."}}
            << QStringLiteral("För stort för paketfrakt.");
        QTest::newRow("no message") << QJsonObject{{"manual_shipping_option", QJsonValue()}, {"message", "  "}}
                                    << QStringLiteral("Tradera API gav varken ett verifierat pris eller en "
                                                      "användbar manuell fraktpost.");
    }
    void noUsableOptionIsExplained()
    {
        QFETCH(QJsonObject, offer);
        QFETCH(QString, message);
        ShippingEditor e;
        // A partial choice is enough here: the last check only has to see that the dialog left the
        // fields exactly as they were.
        e.draft.insert("tradera_shipping_provider_id", 1);
        e.draft.insert("tradera_shipping_label", "PostNord – 99 kr");
        e.offer = offer;
        SaleDraftScreen *screen = e.open();
        QString shown;
        e.h.ui.dialogs.answer([&](const Request &request) -> std::optional<QVariantMap> {
            auto *form = formOf<ShippingDialogForm>(request);
            shown = form->message();
            // Opened twice from the same dialog, first with a willing browser and then with one
            // that refuses. Both attempts are recorded, but only the second may leave a message.
            form->openCalculator();
            e.urls.refuses = true;
            form->openCalculator();
            return std::nullopt;
        });
        runTask(screen->_pickShippingSuggestion());
        QCOMPARE(e.h.ui.dialogs.requests.first().dialog, QStringLiteral("SaleShippingNoneDialog"));
        QCOMPARE(shown, message);
        QCOMPARE(e.urls.opened,
                 (QList<QUrl>{QUrl(SaleDraftScreen::defaultShippingCalculatorUrl),
                              QUrl(SaleDraftScreen::defaultShippingCalculatorUrl)}));
        QCOMPARE(e.h.ui.messages.messages, QStringList{QStringLiteral("Kunde inte öppna Traderas fraktkalkylator.")});
        QCOMPARE(e.choice(), QStringLiteral("1|||PostNord – 99 kr"));
    }

    // Only the manual option: the typed price with the server's manual ids; a price that is
    // not above 0 keeps the dialog open with its message and stores nothing.
    void manualPriceForms_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("classLabel");
        QTest::addColumn<QString>("choice"); // empty: refused
        // A whole amount is stored without decimals, "45", while any other gets two: "45,5"
        // becomes "45.50".
        QTest::newRow("whole") << "45"
                               << "Large"
                               << "99|9900|45|Manuell Tradera-frakt · Large · 45 kr";
        QTest::newRow("decimal comma") << " 45,5 "
                                       << "Large"
                                       << "99|9900|45.50|Manuell Tradera-frakt · Large · 45.50 kr";
        // 45.499 rounds to 45.50 in both the stored cost and the label. The empty class name also
        // shows that its part of the label is left out together with its separator.
        QTest::newRow("rounded to öre") << "45.499"
                                        << ""
                                        << "99|9900|45.50|Manuell Tradera-frakt · 45.50 kr";
        QTest::newRow("zero") << "0"
                              << "Large"
                              << "";
        QTest::newRow("negative") << "-3"
                                  << "Large"
                                  << "";
        QTest::newRow("not a number") << "abc"
                                      << "Large"
                                      << "";
        QTest::newRow("empty") << ""
                               << "Large"
                               << "";
    }
    void manualPriceForms()
    {
        QFETCH(QString, typed);
        QFETCH(QString, classLabel);
        QFETCH(QString, choice);
        ShippingEditor e;
        e.draft.insert("tradera_shipping_cost", 59);
        e.offer = kManualOffer;
        // The inner object is a copy, so it has to be put back into the offer after the change.
        QJsonObject sizeClass = e.offer.value("package_class").toObject();
        sizeClass.insert("label", classLabel);
        e.offer.insert("package_class", sizeClass);
        SaleDraftScreen *screen = e.open();
        QString initial;
        QStringList lines;
        bool closes = false;
        e.h.ui.dialogs.answer([&](const Request &request) -> std::optional<QVariantMap> {
            auto *form = formOf<ShippingPriceForm>(request);
            initial = form->price();
            lines = QStringList{form->message(), form->classLine(), form->providersLine()};
            // Set only after the starting price and the lines have been read, since it replaces
            // the price the dialog opened with.
            form->setPrice(typed);
            // The form's own verdict is kept apart from the dialog's answer. The handler accepts
            // in any case, so a bad price is also tried on the screen's handling of the answer.
            closes = form->submit();
            // Accepted even so, as a dialog that skipped the check would.
            return QVariantMap();
        });
        runTask(screen->_pickShippingSuggestion());
        QCOMPARE(e.h.ui.dialogs.requests.first().dialog, QStringLiteral("SaleShippingPriceDialog"));
        QCOMPARE(initial, QStringLiteral("59"));
        // An empty class name gives an empty line and not a heading without a value. The blank
        // provider is left out of the joined names.
        QCOMPARE(lines,
                 (QStringList{"Tradera gav inget verifierat pris.",
                              classLabel.isEmpty() ? QString() : "Paketstorlek: " + classLabel,
                              "Normalt möjliga leverantörer: PostNord, DHL"}));
        QCOMPARE(closes, !choice.isEmpty());
        if (choice.isEmpty()) {
            QCOMPARE(e.choice(), QStringLiteral("||59|<none>"));
            // The refusal may be told more than once, as the form is submitted and the dialog
            // accepted after it. At least one message is required, and each must have the same
            // text.
            QVERIFY(!e.h.ui.messages.messages.isEmpty());
            for (const QString &message : e.h.ui.messages.messages)
                QCOMPARE(message, QStringLiteral("Ange ett giltigt fraktpris större än 0 kr."));
        } else {
            QCOMPARE(e.choice(), choice);
            QCOMPARE(e.h.ui.messages.messages, QStringList());
        }
    }

    // A manual option without both ids cannot be used, whatever the price.
    void manualOptionNeedsBothIds()
    {
        ShippingEditor e;
        e.offer = kManualOffer;
        // Replaces the whole option, so the product id is missing while the provider id remains.
        e.offer.insert("manual_shipping_option", QJsonObject{{"shipping_provider_id", 99}});
        // With no message from the server, the dialog has to fall back on its own text, which is
        // checked below.
        e.offer.remove("message");
        SaleDraftScreen *screen = e.open();
        QString message;
        e.h.ui.dialogs.answer([&](const Request &request) -> std::optional<QVariantMap> {
            auto *form = formOf<ShippingPriceForm>(request);
            message = form->message();
            form->setPrice(QStringLiteral("45"));
            // Here the handler follows the form's verdict and cancels when it refuses, so exactly
            // one message is expected.
            return form->submit() ? std::optional<QVariantMap>(QVariantMap()) : std::nullopt;
        });
        runTask(screen->_pickShippingSuggestion());
        QCOMPARE(message, QStringLiteral("Tradera API gav inget verifierat fraktpris."));
        QCOMPARE(e.choice(), QStringLiteral("|||<none>"));
        QCOMPARE(e.h.ui.messages.messages, QStringList{QStringLiteral("Ange ett giltigt fraktpris större än 0 kr.")});
    }

    // Nothing is asked without a category or a whole package.
    void checksBeforeAsking_data()
    {
        // Each row spoils one field of an otherwise complete draft, so the message can only be due
        // to that field.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        const QString category = QStringLiteral("Välj Tradera-kategori innan du hämtar fraktförslag.");
        const QString measures = QStringLiteral("Fyll i vikt och alla tre paketmåtten först.");
        QTest::newRow("no category") << "tradera_category_id"
                                     << "" << category;
        // A decimal comma is fine in a measure but not in an id: "30,2" must not be cut down to
        // 30.
        QTest::newRow("category not a whole number") << "tradera_category_id"
                                                     << "30,2" << category;
        QTest::newRow("weight 0") << "tradera_package_weight_g"
                                  << "0" << measures;
        QTest::newRow("no length") << "tradera_package_length_cm"
                                   << " " << measures;
        QTest::newRow("negative width") << "tradera_package_width_cm"
                                        << "-2" << measures;
        // Spaces around a number are accepted elsewhere, but one inside must not be dropped, or "1
        // 0" would be sent as 10.
        QTest::newRow("height with a space") << "tradera_package_height_cm"
                                             << "1 0" << measures;
    }
    void checksBeforeAsking()
    {
        QFETCH(QString, key);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        ShippingEditor e;
        SaleDraftScreen *screen = e.open();
        screen->setField(key, typed);
        runTask(screen->_pickShippingSuggestion());
        QCOMPARE(e.h.ui.messages.messages, QStringList{message});
        // The check has to come before the request: a message alone would not show that the server
        // was left in peace.
        QCOMPARE(e.h.server.count(kSuggestions), 0);
        QVERIFY(e.h.ui.dialogs.requests.isEmpty());
        QVERIFY(!screen->fetchingShipping());
    }

    // Any change of a measure forgets the choice with its ids, so the listing test asks for
    // shipping again; other fields and retyping the same measure keep it.
    void measureChangeForgetsTheChoice_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("forgets");
        // One gram away from the stored 450 is enough, since a price was given for the exact
        // package.
        QTest::newRow("weight") << "tradera_package_weight_g"
                                << "451" << true;
        QTest::newRow("length emptied") << "tradera_package_length_cm"
                                        << "" << true;
        QTest::newRow("width") << "tradera_package_width_cm"
                               << "15,5" << true;
        QTest::newRow("height") << "tradera_package_height_cm"
                                << "13" << true;
        // The draft has 12.5 as a number and the field gets it as text. Setting a value that is
        // already there is no change and must not cost the seller the choice.
        QTest::newRow("same height again") << "tradera_package_height_cm"
                                           << "12.5" << false;
        QTest::newRow("title") << "title"
                               << "Röd mugg" << false;
    }
    void measureChangeForgetsTheChoice()
    {
        QFETCH(QString, key);
        QFETCH(QString, typed);
        QFETCH(bool, forgets);
        ShippingEditor e;
        // A complete choice this time, so that each of the four members can be seen to be emptied
        // or kept.
        e.draft.insert("tradera_shipping_provider_id", 1);
        e.draft.insert("tradera_shipping_product_id", 104);
        e.draft.insert("tradera_shipping_cost", 99);
        e.draft.insert("tradera_shipping_label", "PostNord – Skicka Hem – 99 kr");
        SaleDraftScreen *screen = e.open();
        QCOMPARE(screen->shippingLine(), QStringLiteral("Vald frakt: PostNord – Skicka Hem – 99 kr"));
        int redraws = 0;
        // Connected after the load, so only signals caused by the edit below are counted.
        connect(screen, &SaleDraftScreen::changed, this, [&redraws] { ++redraws; });
        screen->setField(key, typed);
        QCOMPARE(e.choice(),
                 forgets ? QStringLiteral("|||<none>") : QStringLiteral("1|104|99|PostNord – Skicka Hem – 99 kr"));
        QCOMPARE(screen->shippingLine().isEmpty(), forgets);
        if (forgets) {
            // The chosen shipping is on display, so the screen must signal a change when it
            // disappears, even though the seller only edited a measure.
            QVERIFY(redraws > 0);
            // Forgetting must reach the server as explicit nulls. A member left out would read as
            // undefined, which is not equal to null, and the check would fail.
            const QJsonObject saved = screen->_saveFields(std::nullopt).toQJson().toObject();
            for (const char *member : {"tradera_shipping_provider_id", "tradera_shipping_product_id",
                                       "tradera_shipping_cost", "tradera_shipping_label"})
                QCOMPARE(saved.value(QLatin1String(member)), QJsonValue(QJsonValue::Null));
        }
    }

    // A refused request is said and the earlier choice stays; the flag is down again.
    void failedRequestKeepsTheChoice()
    {
        ShippingEditor e;
        e.draft.insert("tradera_shipping_provider_id", 1);
        e.draft.insert("tradera_shipping_label", "PostNord – 99 kr");
        SaleDraftScreen *screen = e.open();
        // Takes over from the handler set by the editor, after the draft has loaded, so only the
        // suggestions request fails.
        e.h.server.handle(kSuggestions, [](const HttpRequest &) {
            FakeServer::Script script;
            script.reply = FakeServer::json(502, R"({"detail":"Tradera svarar inte"})");
            return script;
        });
        runTask(screen->_pickShippingSuggestion());
        // The text comes from the "detail" member of the error body, with the prefix put before
        // it.
        QCOMPARE(e.h.ui.messages.messages, QStringList{QStringLiteral("Exception: Tradera svarar inte")});
        QCOMPARE(e.choice(), QStringLiteral("1|||PostNord – 99 kr"));
        QVERIFY(!screen->fetchingShipping());
        QVERIFY(e.h.ui.dialogs.requests.isEmpty());
    }

    // One fetch at a time; an answer for a closed editor opens no dialog.
    void oneFetchAtATimeAndNoneAfterClosing()
    {
        ShippingEditor e;
        e.offer = kManualOffer;
        // Long enough for the second call and the closing to happen before the answer arrives.
        e.delayMs = 150;
        SaleDraftScreen *screen = e.open();
        QPointer<SaleDraftScreen> alive(screen);
        // This call returns while the fetch is still running, unlike the task run to its end in
        // the other tests. That is why the flag can be seen raised on the next line.
        screen->pickShippingSuggestion();
        QVERIFY(screen->fetchingShipping());
        screen->pickShippingSuggestion(); // "Byt" while the first runs
        // The editor may be closed only once the request has reached the server. Closed earlier,
        // the test might never have an answer to ignore.
        QTRY_COMPARE(e.h.server.count(kSuggestions), 1);
        e.h.ui.navigator.close(screen);
        // Twice the reply's delay, so the answer has had time to come in before the checks that
        // nothing was opened or said.
        QTest::qWait(300);
        QCOMPARE(e.h.server.count(kSuggestions), 1);
        QVERIFY(e.h.ui.dialogs.requests.isEmpty());
        QVERIFY(e.h.ui.messages.messages.isEmpty());
    }

    void weekdays_data()
    {
        QTest::addColumn<QJsonObject>("item");
        QTest::addColumn<QString>("days");
        // Equal ends are written once, "1" and not "1–1".
        QTest::newRow("one and one") << QJsonObject{{"delivery_min_weekdays", 1}, {"delivery_max_weekdays", 1}} << "1";
        QTest::newRow("one to three") << QJsonObject{{"delivery_min_weekdays", 1}, {"delivery_max_weekdays", 3}}
                                      << "1–3";
        QTest::newRow("no maximum") << QJsonObject{{"delivery_min_weekdays", 2}} << "2";
        QTest::newRow("null maximum") << QJsonObject{{"delivery_min_weekdays", 2},
                                                     {"delivery_max_weekdays", QJsonValue()}}
                                      << "2";
        // A maximum alone gives no text, as the range is built from its minimum. The delivery line
        // is then empty as well.
        QTest::newRow("no minimum") << QJsonObject{{"delivery_max_weekdays", 3}} << "";
    }
    void weekdays()
    {
        QFETCH(QJsonObject, item);
        QFETCH(QString, days);
        QCOMPARE(ShippingSuggestion::days(item), days);
        // The same value is checked through the whole suggestion, where an empty range must drop
        // the sentence around it too.
        QCOMPARE(ShippingSuggestion::fromJson(item).deliveryText,
                 days.isEmpty() ? QString() : QStringLiteral("Normal leverans: %1 vardagar").arg(days));
    }

    // The calculator page is a preference; only an https page is taken from it.
    void calculatorPageFromThePreferences_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("opened");
        const QString builtIn = SaleDraftScreen::defaultShippingCalculatorUrl;
        QTest::newRow("none") << "" << builtIn;
        // The spaces around the address are trimmed before it is judged and opened.
        QTest::newRow("https page") << " https://frakt.example/kalkylator "
                                    << "https://frakt.example/kalkylator";
        // A refused address falls back to the built-in page without a message, so the calculator
        // button still leads somewhere.
        QTest::newRow("a local file") << "file:///bin/sh" << builtIn;
        QTest::newRow("plain http") << "http://frakt.example/" << builtIn;
    }
    void calculatorPageFromThePreferences()
    {
        QFETCH(QString, stored);
        QFETCH(QString, opened);
        ShippingEditor e;
        // An empty value stands for no preference at all, so nothing is written in that row.
        if (!stored.isEmpty()) {
            auto preferences = openPreferences();
            preferences->setValue(SaleDraftScreen::shippingCalculatorKey, stored);
            // Written out before the editor is opened, so the setting is in place whenever the
            // screen comes to read it.
            commitPreferences(*preferences);
        }
        SaleDraftScreen *screen = e.open();
        screen->openTraderaShippingCalculator();
        QCOMPARE(e.urls.opened, QList<QUrl>{QUrl(opened)});
        QVERIFY(e.h.ui.messages.messages.isEmpty());
    }
};

QTEST_MAIN(TestSaleShipping)
#include "test_sale_shipping.moc"
