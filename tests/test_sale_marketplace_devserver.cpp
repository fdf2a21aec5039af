/*
 * Drives the Tradera part of the sale draft editor through real HTTP calls, with scripted handlers
 * standing in for the dialogs. One server process serves the whole run, and each test function
 * points its own harness at that server's address before signing in. The handlers run while a
 * screen task is waiting for its dialog, so they work on the live search controller and copy out
 * what they were given for checks afterwards. In the long test the order matters: category,
 * condition and shipping are filled in first, then a test is refused, the account is linked and
 * the same draft passes.
 */
#include "ReferenceServer.h"
#include "SaleFinds.h"
#include "ScreenHarness.h"

#include "screens/PlaceholderScreen.h"
#include "screens/SaleDraftScreen.h"
#include "services/ApiService.h"

#include <QJsonArray>

namespace {

using Request = ScriptedDialogService::Request;

TraderaCategorySearch *searchOf(const Request &request)
{
    // The controller travels in the dialog's arguments as a plain QObject pointer. The cast gives
    // null if the dialog was opened with another kind of controller.
    return qobject_cast<TraderaCategorySearch *>(request.args.value("controller").value<QObject *>());
}

} // namespace

// The editor's Tradera section against the reference server: a category found by the
// seller's words, its condition, a refused test before the account is linked and a test
// that passes after, with its line on the draft.
class TestSaleMarketplaceDevserver : public QObject {
    Q_OBJECT
    ReferenceServer devserver;
    QString baseUrl;

private Q_SLOTS:
    void initTestCase()
    {
        // The address is kept for all test functions. When it comes back empty, the failed check
        // here stops the run with the server's own error text, before a screen is tried against
        // nothing.
        baseUrl = devserver.start();
        QVERIFY2(!baseUrl.isEmpty(), devserver.errorText().constData());
    }
    void cleanupTestCase() { devserver.stop(); }

    // The search dialog's words as the seller types them: without diacritics too; a search
    // with no hits says so.
    void categorySearchFoldsLettersAndSaysWhenNothingMatches_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("with diacritics") << QStringLiteral("Rörstrand mugg") << QStringList{"Koppar & muggar"};
        // One folded word hits two categories, while the two words in the row above narrow the
        // result to one, so both words have to count.
        QTest::newRow("without diacritics") << QStringLiteral("rorstrand") << QStringList{"Porslin", "Koppar & muggar"};
        QTest::newRow("no hits") << QStringLiteral("ångmaskin") << QStringList{};
    }
    void categorySearchFoldsLettersAndSaysWhenNothingMatches()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, names);
        ScreenHarness h;
        h.settings.serverUrl = baseUrl;
        // Emptied before the first call to workspace(), so that the session used below comes from
        // the login and not from secrets the harness holds.
        h.env.secrets.values.clear();
        runTask(h.workspace()->api().login(QStringLiteral("cilla-losen-1"), QStringLiteral("cilla")));
        // The search needs a screen as its host, and its content plays no part here, so a
        // placeholder will do.
        auto *host = h.open<PlaceholderScreen>(QStringLiteral("Sälj"), QString(), QString());
        TraderaCategorySearch search(host, h.workspace());
        QCOMPARE(search.emptyText(), QStringLiteral("Sök efter den kategori som bäst passar objektet."));
        search.setQuery(query);
        // The task is run directly and to its end, so the results can be read on the next lines
        // without waiting for a signal.
        runTask(search._runSearch());
        QCOMPARE(search.errorText(), QString());
        QStringList found;
        for (int i = 0; i < search.results()->count(); ++i)
            found << search.results()->rowAt(i).values.at(0).toString();
        QCOMPARE(found, names);
        // The empty text depends on the outcome: the hint from before the search stays when there
        // are hits, and only a search without hits changes it.
        QCOMPARE(search.emptyText(),
                 names.isEmpty() ? QStringLiteral("Inga kategorier matchar sökningen.")
                                 : QStringLiteral("Sök efter den kategori som bäst passar objektet."));
    }

    void aListingIsTestedWithoutPublishing()
    {
        ScreenHarness h;
        h.settings.serverUrl = baseUrl;
        h.env.secrets.values.clear();
        ApiService &api = h.workspace()->api();
        const UserProfile owner = runTask(api.login(QStringLiteral("agneta-losen-1"), QStringLiteral("agneta")));
        // The find is looked up among the signed-in owner's, and is checked before it is
        // dereferenced because the helper may come back with nothing.
        const std::optional<FindItem> chosen = findForSale(api, owner.id);
        QVERIFY(chosen);
        const qint64 saleId = runTask(api.createSaleDraft(chosen->publicId)).value("id").toInteger();
        auto *screen = h.open<SaleDraftScreen>(h.workspace(), saleId, SaleDraftPlatform{});
        runTask(screen->loaded());
        QCOMPARE(screen->status(), LoadStatus::Ready);
        QVERIFY(!screen->findImages().isEmpty());
        // At least one image must be selected for the accepted image count further down to mean
        // anything. A selection the draft already has is left alone. first() is allowed because
        // the list was just checked not to be empty.
        if (screen->selectedImageIds().isEmpty())
            screen->_toggleImage(screen->findImages().first().value("id").toInteger(), true);
        screen->setField(QStringLiteral("title"), QStringLiteral("Rörstrandsmugg Berså"));
        screen->setField(QStringLiteral("suggested_price"), QStringLiteral("150"));
        screen->setField(QStringLiteral("category_hint"), QStringLiteral("RÖRSTRAND mugg"));

        // The seller's words in any case find the category; its path becomes the name.
        QStringList found;
        // The handler types no query of its own: the search runs with the words the screen handed
        // it. The hits are copied out because they are compared after the dialog has closed.
        h.ui.dialogs.answer([&found](const Request &request) -> std::optional<QVariantMap> {
            TraderaCategorySearch *search = searchOf(request);
            runTask(search->_runSearch());
            for (int i = 0; i < search->results()->count(); ++i)
                found << search->results()->rowAt(i).values.at(0).toString();
            // A choice that is refused is returned as a cancelled dialog, so the category checks
            // below fail instead of passing on an old value.
            return search->choose(0) ? std::optional<QVariantMap>(QVariantMap()) : std::nullopt;
        });
        runTask(screen->_searchTraderaCategory());
        QCOMPARE(found, QStringList{QStringLiteral("Koppar & muggar")});
        QCOMPARE(screen->fields().categoryId, QStringLiteral("302575"));
        QCOMPARE(screen->fields().categoryName,
                 QStringLiteral("Antikt & Design > Porslin & Keramik > Koppar & muggar"));

        QStringList conditions;
        h.ui.dialogs.answer([&conditions](const Request &request) -> std::optional<QVariantMap> {
            conditions = request.args.value("options").toStringList();
            // The dialog answers with a position in the options, not with the text. A missing
            // option would give -1, and the condition check below would then fail.
            return QVariantMap{{"index", int(conditions.indexOf(QStringLiteral("Gott skick")))}};
        });
        runTask(screen->_chooseTraderaCondition());
        QVERIFY2(conditions.contains(QStringLiteral("Nyskick")), qPrintable(conditions.join(QStringLiteral(", "))));
        QCOMPARE(screen->fields().conditionTerm, QStringLiteral("Gott skick"));

        // The shipping as its own choice would leave it: the cheapest suggestion's ids.
        const QJsonObject shipping = runTask(api.traderaShippingSuggestions(302575, 10, 20, 400, 15));
        // An empty list gives an undefined value and so an empty object, which the next check
        // catches before any ids are read from it.
        const QJsonObject cheapest = shipping.value("items").toArray().first().toObject();
        QVERIFY(!cheapest.isEmpty());
        // Fields take text as if typed, so the numbers from the server's answer are turned into
        // strings first.
        screen->setField(QStringLiteral("tradera_shipping_provider_id"),
                         QString::number(cheapest.value("shipping_provider_id").toInteger()));
        screen->setField(QStringLiteral("tradera_shipping_product_id"),
                         QString::number(cheapest.value("shipping_product_id").toInteger()));
        screen->setField(QStringLiteral("tradera_shipping_cost"), QString::number(cheapest.value("price").toDouble()));

        // Without a linked account the marketplace refuses; nothing counts as tested.
        QVariantMap stopped;
        // Keeps the arguments of the result dialog, since its title and lines are the only place
        // where the refusal is told.
        h.ui.dialogs.answer([&stopped](const Request &request) -> std::optional<QVariantMap> {
            stopped = request.args;
            return QVariantMap();
        });
        runTask(screen->_testAgainstTradera());
        QCOMPARE(stopped.value("title").toString(), QStringLiteral("Tradera-testet stoppades"));
        QVERIFY2(stopped.value("lines").toStringList().value(0).startsWith(
                     QStringLiteral("Exception: Inget Tradera-konto är kopplat")),
                 qPrintable(stopped.value("lines").toStringList().join(QLatin1Char('\n'))));
        QVERIFY(!screen->market().tested);
        QCOMPARE(runTask(api.getSaleDraft(saleId)).value("tradera_condition_term").toString(),
                 QStringLiteral("Gott skick")); // saved before the test

        // Linking has to come after the refused test and before the next one. Opening the login
        // address is what completes it, and nothing in the draft is changed in between.
        const QUrl login(runTask(api.startTraderaAuth()));
        QCOMPARE(browse(login), 200);
        QVariantMap passed;
        h.ui.dialogs.answer([&passed](const Request &request) -> std::optional<QVariantMap> {
            passed = request.args;
            return QVariantMap();
        });
        runTask(screen->_testAgainstTradera());
        QCOMPARE(passed.value("title").toString(), QStringLiteral("Tradera-test godkänt"));
        const QStringList lines = passed.value("lines").toStringList();
        // Read from the screen instead of written as a number, because the count depends on which
        // images the find has and which were selected.
        const qsizetype images = screen->selectedImageIds().size();
        // Each line must be found whole, in any position. The reserved ID follows from the draft's
        // id: draft 7 would give 600000007.
        for (const QString &expected :
             {QStringLiteral("Rubrik: Rörstrandsmugg Berså"),
              QStringLiteral("Kategori: Antikt & Design > Porslin & Keramik > Koppar & muggar"),
              QStringLiteral("Typ: Auktion"), QStringLiteral("Startpris: 150 kr"),
              QStringLiteral("Bilder accepterade: %1").arg(images),
              QStringLiteral("Reserverat item-ID: %1").arg(600000000 + saleId)})
            QVERIFY2(lines.contains(expected), qPrintable(expected + QStringLiteral(" in ") + lines.join(" / ")));
        // The request id differs between runs, so it is cut out of its line: "Tradera request-ID:
        // req-7" leaves "req-7". The 2 skips the colon and the space.
        const QString requestLine = lines.filter(QStringLiteral("Tradera request-ID: ")).value(0);
        const QString requestId = requestLine.mid(requestLine.indexOf(QLatin1String(": ")) + 2);
        QVERIFY2(requestId.startsWith(QStringLiteral("req-")), qPrintable(requestLine));
        // The quiet reload brings the test as the server keeps it.
        QVERIFY(screen->market().tested);
        QVERIFY2(screen->market().lastTest.startsWith(QStringLiteral("Senaste test: ")),
                 qPrintable(screen->market().lastTest));
        // The same request id must be in the dialog and in the draft's line, which ties the stored
        // result to this very test and not to an earlier one.
        QVERIFY2(screen->market().lastTest.endsWith(QStringLiteral(" · request %1 · INTE publicerad").arg(requestId)),
                 qPrintable(screen->market().lastTest));
        QCOMPARE(screen->status(), LoadStatus::Ready);
        // Also covers the refused test: it was told in its dialog and left nothing among the
        // messages.
        QVERIFY(h.ui.messages.messages.isEmpty());
        // The server is shared by the whole run, so the account is unlinked again and not left for
        // another test function to meet.
        runTask(api.disconnectTradera());
    }
};

QTEST_GUILESS_MAIN(TestSaleMarketplaceDevserver)
#include "test_sale_marketplace_devserver.moc"
