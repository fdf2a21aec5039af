/*
 * Drives one find through the sales endpoints of a running reference server and checks after each
 * step that the lists, the statistics and at last the exported file agree. Lists are read through
 * real screens, figures straight from the api. The server's own data is not known here, so figures
 * are compared with a snapshot taken just before the draft is created, and lists are only searched
 * for the draft's id. The steps form one chain: the find chosen at the start and the id of its
 * draft are used to the end, so they can't be reordered or run apart.
 */
#include "ReferenceServer.h"
#include "ScreenHarness.h"

#include "models/Json.h"
#include "screens/SalesCsv.h"
#include "screens/SalesQueueScreen.h"
#include "screens/SalesStatisticsScreen.h"

#include <QDate>
#include <QFile>
#include <QSet>
#include <QTest>

namespace {

// Row keys are the draft ids written as text, so a list can be searched with the id the api
// returned.
QStringList keysOf(RowModel *rows)
{
    QStringList keys;
    for (int i = 0; i < rows->count(); ++i)
        keys.append(rows->keyAt(i));
    return keys;
}

} // namespace

// The sales lists and statistics against the reference server: a find goes into the sales
// track, is kept for a while, is sold, and every list and figure follows.
class TestSalesDevserver : public QObject {
    Q_OBJECT

    QJsonObject statistics(ApiService &api) { return runTask(api.salesStatistics()); }

    // Opens a new screen for each call, so the keys come from a fresh load and not from rows read
    // before the latest change. The keys are copied out before the screen is closed.
    QStringList viewKeys(ScreenHarness &h, const QString &view)
    {
        // The opener is left empty because no row is activated here.
        auto *screen = h.open<SalesQueueScreen>(h.workspace(), view, SalesQueueScreen::DraftOpener());
        runTask(screen->loaded());
        const QStringList keys = keysOf(screen->rows());
        h.ui.navigator.close(screen);
        return keys;
    }

private Q_SLOTS:
    void aSaleThroughTheListsAndFigures()
    {
        ReferenceServer devserver;
        const QString baseUrl = devserver.start();
        // An empty address means the server did not start; its own error text then becomes the
        // failure message.
        QVERIFY2(!baseUrl.isEmpty(), devserver.errorText().constData());
        ScreenHarness h(QStringLiteral("member"));
        // Set before the workspace is first asked for, so that its api talks to this server.
        h.settings.serverUrl = baseUrl;
        ApiService &api = h.workspace()->api();
        // Login comes first: the calls after it are made as this user, and the returned id selects
        // whose finds are listed.
        const qint64 cilla = runTask(api.login(QStringLiteral("cilla-losen-1"), QStringLiteral("cilla"))).id;

        // A find of cilla's that is not in the sales track yet.
        QSet<QString> inTrack;
        // Finds that already have a draft are ruled out, since asking for a draft again returns
        // the existing one and the counts would not rise by one.
        for (const QJsonObject &draft : runTask(api.listSaleDrafts()))
            inTrack.insert(draft.value("public_id").toString());
        QString publicId;
        for (const FindItem &find : runTask(api.listFinds(cilla))) {
            if (!inTrack.contains(find.publicId) && !find.isMultiObject && !find.soldAt) {
                publicId = find.publicId;
                break;
            }
        }
        QVERIFY(!publicId.isEmpty());
        // Gives the find a known cost of 120, which the inventory cost and the net profit below
        // rely on. It is done before the snapshot, so its own effect on the figures stays out of
        // the differences.
        runTask(api.updateFind(publicId,
                               Json::object({{QStringLiteral("purchase_state"), QStringLiteral("bought")},
                                             {QStringLiteral("purchase_price"), 120.0},
                                             {QStringLiteral("disposition"), QStringLiteral("undecided")}})));
        const QJsonObject before = statistics(api);

        // Kept as text because that is the form of the row keys.
        const QString id = QString::number(runTask(api.createSaleDraft(publicId)).value("id").toInteger());
        QVERIFY(viewKeys(h, QStringLiteral("queue")).contains(id));
        QVERIFY(viewKeys(h, QStringLiteral("inventory")).contains(id));
        QVERIFY(!viewKeys(h, QStringLiteral("sold")).contains(id));
        QJsonObject now = statistics(api);
        QCOMPARE(now.value("queue_count").toInt(), before.value("queue_count").toInt() + 1);
        QCOMPARE(now.value("inventory_count").toInt(), before.value("inventory_count").toInt() + 1);
        // QCOMPARE allows doubles a small relative difference, so sums with fractions do not fail
        // on rounding.
        QCOMPARE(now.value("inventory_cost_known").toDouble(), before.value("inventory_cost_known").toDouble() + 120);

        // Kept: the draft stays but leaves the lists and the stock figures.
        runTask(api.updateFind(publicId, Json::object({{QStringLiteral("disposition"), QStringLiteral("keep")}})));
        QVERIFY(!viewKeys(h, QStringLiteral("queue")).contains(id));
        QVERIFY(!viewKeys(h, QStringLiteral("inventory")).contains(id));
        now = statistics(api);
        QCOMPARE(now.value("inventory_count").toInt(), before.value("inventory_count").toInt());
        QCOMPARE(now.value("queue_count").toInt(), before.value("queue_count").toInt());
        QCOMPARE(now.value("kept_count").toInt(), before.value("kept_count").toInt() + 1);

        // Opening the draft again puts the find back in the track, with the same draft.
        const QJsonObject reopened = runTask(api.createSaleDraft(publicId));
        QCOMPARE(QString::number(reopened.value("id").toInteger()), id);
        QVERIFY(viewKeys(h, QStringLiteral("queue")).contains(id));
        QCOMPARE(statistics(api).value("inventory_count").toInt(), before.value("inventory_count").toInt() + 1);

        // Sold for 500 with a fee of 40.
        runTask(api.markSaleSold(id.toLongLong(), 500, 40.0, std::nullopt, std::nullopt));
        // The sold view is opened by hand here, since the row's text is needed and not just its
        // key.
        QVERIFY(!viewKeys(h, QStringLiteral("queue")).contains(id));
        auto *sold = h.open<SalesQueueScreen>(h.workspace(), QStringLiteral("sold"), SalesQueueScreen::DraftOpener());
        runTask(sold->loaded());
        const int row = sold->rows()->indexOfKey(id);
        QVERIFY(row >= 0);
        // 500 minus the fee of 40 and the purchase price of 120 leaves 340.
        QCOMPARE(sold->rows()->data(sold->rows()->index(row), sold->rows()->role("subtitle")).toString(),
                 QStringLiteral("Sålt 500 kr · Netto 340 kr"));

        now = statistics(api);
        // Revenue grows by the full 500, profit by the net 340. The find has a purchase price, so
        // it also joins the sales that the profit is based on.
        QCOMPARE(now.value("sold_count").toInt(), before.value("sold_count").toInt() + 1);
        QCOMPARE(now.value("revenue_total").toDouble(), before.value("revenue_total").toDouble() + 500);
        QCOMPARE(now.value("net_profit_known").toDouble(), before.value("net_profit_known").toDouble() + 340);
        QCOMPARE(now.value("profit_basis_count").toInt(), before.value("profit_basis_count").toInt() + 1);
        QCOMPARE(now.value("month_sold_count").toInt(), before.value("month_sold_count").toInt() + 1);
        QCOMPARE(now.value("month_net_profit_known").toDouble(),
                 before.value("month_net_profit_known").toDouble() + 340);
        // Back at the snapshot: the draft added one to the stock and the sale took it away.
        QCOMPARE(now.value("inventory_count").toInt(), before.value("inventory_count").toInt());

        // The statistics screen shows the server's figures, and this year's export holds the sale.
        auto *screen = h.open<SalesStatisticsScreen>(h.workspace());
        runTask(screen->loaded());
        // Card 3 is the sold card, after the heading, the stock card and the active card.
        QCOMPARE(screen->cards().at(3).value, QStringLiteral("%1 objekt").arg(now.value("sold_count").toInt()));
        const QList<int> years = salescsv::years(runTask(api.listSaleDrafts()));
        QVERIFY(!years.isEmpty());
        // Years come newest first, which makes option 0 in the year dialog the current year.
        QCOMPARE(years.first(), QDate::currentDate().year());
        const QString path = h.env.dir.filePath(QStringLiteral("forsaljning.csv"));
        // Both answers must be waiting before the export runs, as it asks for the year and then
        // the path on its way.
        h.ui.dialogs.answer(QVariantMap{{"index", 0}});
        h.ui.saveFiles.answers.enqueue(path);
        runTask(screen->_exportSales());
        QFile file(path);
        // If the file is missing, the messages the screen showed explain why.
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(h.ui.messages.messages.join(QLatin1Char('\n'))));
        const QString text = QString::fromUtf8(file.readAll());
        // From the id on: price 500, fee 40, shipping and other costs empty, purchase price 120,
        // net 340.
        QVERIFY2(text.contains(QStringLiteral(";%1;500;40;;;120;340\r\n").arg(publicId)), qPrintable(text));
    }
};

QTEST_GUILESS_MAIN(TestSalesDevserver)
#include "test_sales_devserver.moc"
