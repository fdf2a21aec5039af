/*
 * Turns the server's sales figures into a list of cards and exports one year's sales as a
 * spreadsheet. A load ends in redraw(), which rebuilds the rows from cards(); there _d() and _i()
 * read each figure by key and give 0 for one that is missing. The export does not use those
 * figures: it fetches the drafts anew, asks for a year and writes what salescsv makes of them.
 * Only m_exporting ties one export to the next, so that two cannot run at once.
 */
#include "screens/SalesStatisticsScreen.h"

#include "models/Errors.h"
#include "models/Formats.h"
#include "screens/FindsCsv.h"
#include "screens/SalesCsv.h"
#include "screens/SalesFigures.h"

#include <QDir>

namespace {

QString kindName(SalesStatCard::Kind kind)
{
    switch (kind) {
    case SalesStatCard::Kind::Heading:
        return QStringLiteral("heading");
    case SalesStatCard::Kind::Note:
        return QStringLiteral("note");
    case SalesStatCard::Kind::Metric:
        break;
    }
    return QStringLiteral("metric");
}

SalesStatCard heading(const QString &title)
{
    return {SalesStatCard::Kind::Heading, QString(), title, QString(), QString()};
}

QString sales(qint64 count)
{
    return count == 1 ? QStringLiteral("1 försäljning") : QStringLiteral("%1 försäljningar").arg(count);
}

} // namespace

SalesStatisticsScreen::SalesStatisticsScreen(WorkspacePtr workspace, const UiServices &ui, QObject *parent)
    : Screen(ui, parent), m_workspace(std::move(workspace))
{
    connect(&m_request, &ListRequestBase::started, this, &SalesStatisticsScreen::contentChanged);
    connect(&m_request, &ListRequestBase::finished, this, &SalesStatisticsScreen::redraw);
}

void SalesStatisticsScreen::_load()
{
    m_request.load(*this, m_workspace->api().salesStatistics());
}

double SalesStatisticsScreen::_d(const QString &key) const
{
    return salesfigures::amount(m_request.value(), key).value_or(0);
}

qint64 SalesStatisticsScreen::_i(const QString &key) const
{
    return salesfigures::count(m_request.value(), key);
}

// The subtitle comes before the title here, unlike in SalesStatCard. All four are strings, so
// swapped arguments would compile without a warning.
SalesStatCard SalesStatisticsScreen::_metric(const QString &icon, const QString &subtitle, const QString &title,
                                             const QString &value)
{
    return {SalesStatCard::Kind::Metric, icon, title, value, subtitle};
}

QList<SalesStatCard> SalesStatisticsScreen::cards() const
{
    const auto money = [this](const char *key) { return formats::money(_d(QLatin1String(key))); };
    const auto objects = [this](const char *key) { return QStringLiteral("%1 objekt").arg(_i(QLatin1String(key))); };

    QString stock = QStringLiteral("Känd lagerkostnad ") + money("inventory_cost_known");
    // Stock without a purchase price is missing from the known cost, so the number of such objects
    // is added, but only when it is not 0.
    if (const qint64 unknown = _i(QStringLiteral("inventory_cost_unknown_count")))
        stock += QStringLiteral(" · %1 saknar inköpspris").arg(unknown);
    QList<SalesStatCard> list{
        heading(QStringLiteral("Översikt")),
        _metric(QStringLiteral("store"), stock, QStringLiteral("Säljlager"), objects("inventory_count")),
        _metric(QStringLiteral("send"),
                QStringLiteral("%1 objekt väntar i Säljkön").arg(_i(QStringLiteral("queue_count"))),
                QStringLiteral("Aktiva annonser"), QString::number(_i(QStringLiteral("active_count")))),
        _metric(QStringLiteral("wallet"), QStringLiteral("Omsättning ") + money("revenue_total"),
                QStringLiteral("Sålda"), objects("sold_count")),
        _metric(QStringLiteral("savings"),
                QStringLiteral("Beräknad på %1 sålda objekt med registrerat inköpspris. Avgifter och egna "
                               "fraktkostnader är avdragna.")
                    .arg(_i(QStringLiteral("profit_basis_count"))),
                QStringLiteral("Känd nettovinst"), money("net_profit_known")),
        heading(QStringLiteral("Den här månaden")),
        _metric(QStringLiteral("calendar"),
                QStringLiteral("Omsättning ") + money("month_revenue") + QStringLiteral(" · känd nettovinst ")
                    + money("month_net_profit_known"),
                QStringLiteral("Försäljning denna månad"), objects("month_sold_count")),
        heading(QStringLiteral("Övrigt")),
        _metric(QStringLiteral("house"),
                QStringLiteral("Dessa räknas inte som säljlager och påverkar inte säljresultatet."),
                QStringLiteral("Behålls"), objects("kept_count")),
    };
    // The note comes last, so it can appear or vanish without moving the nine cards before it,
    // whose keys in redraw() are their places 0 to 8. Its whole text sits in the title field.
    if (const qint64 unknown = _i(QStringLiteral("sold_purchase_cost_unknown_count")); unknown > 0)
        list.append({SalesStatCard::Kind::Note, QStringLiteral("info"),
                     QStringLiteral("%1 sålda objekt saknar inköpspris. De ingår i omsättningen men inte i "
                                    "“Känd nettovinst”.")
                         .arg(unknown),
                     QString(), QString()});
    return list;
}

void SalesStatisticsScreen::redraw()
{
    // Keyed by place: a reload changes the texts of the cards, not the cards.
    int position = 0;
    m_rows.setRows(cards(), [&position](const SalesStatCard &card) {
        return RowModel::Row{QString::number(position++),
                             {kindName(card.kind), card.icon, card.title, card.value, card.subtitle}};
    });
    Q_EMIT contentChanged();
}

QCoro::Task<> SalesStatisticsScreen::_exportSales()
{
    // Nothing suspends between this test and the BusyScope below that sets the flag, so a second
    // tap cannot slip in between.
    if (m_exporting)
        co_return;
    // Stays set through the fetch, the question about the year and the saving, and is cleared on
    // each way out unless the screen has gone.
    BusyScope busy(this, m_exporting, &SalesStatisticsScreen::exportingChanged);
    ScreenGuard guard(this);
    QList<QJsonObject> drafts;
    // The failure is kept as text so that the guard is asked first, before the message service is
    // reached through the screen.
    QString failure;
    try {
        drafts = co_await m_workspace->api().listSaleDrafts();
    } catch (...) {
        failure = ::errorText(std::current_exception());
    }
    if (guard.gone())
        co_return;
    if (!failure.isEmpty()) {
        ui().messages->show(QStringLiteral("Kunde inte läsa försäljningarna: ") + failure);
        co_return;
    }
    const QList<int> years = salescsv::years(drafts);
    // Sold drafts without a readable sale date belong to no year, so this message also appears
    // when they are the only ones.
    if (years.isEmpty()) {
        ui().messages->show(QStringLiteral("Det finns inga sålda objekt att exportera."));
        co_return;
    }
    QStringList options;
    // The options follow the order of the years, so the chosen index also points into that list.
    // With three sales in 2025 and one in 2024 they read "2025 (3 försäljningar)" and "2024 (1
    // försäljning)", and index 1 means 2024.
    for (int year : years)
        options.append(QStringLiteral("%1 (%2)").arg(year).arg(sales(salescsv::soldIn(drafts, year).size())));
    const QString question = QStringLiteral("Försäljning för vilket år?");
    const std::optional<int> chosen = co_await ui().dialogs->choice(question, options);
    if (guard.gone() || !chosen)
        co_return;
    const int year = years.at(*chosen);
    const QList<QJsonObject> sold = salescsv::soldIn(drafts, year);
    const QString title = QStringLiteral("Exportera försäljning");
    const QString suggested = findscsv::suggestedPath(QStringLiteral("plocktornet-forsaljning-%1.csv").arg(year));
    // The table is made from the drafts fetched above, so the file agrees with the counts shown in
    // the question even if a sale is changed meanwhile.
    const QByteArray bytes = salescsv::write(sold);
    const QString path = co_await findscsv::exportFile(*this, title, suggested, bytes);
    // An empty path ends the export without a message, as nothing is left to report here.
    if (guard.gone() || path.isEmpty())
        co_return;
    // The path must go in last: arg() replaces the lowest marker it finds, so a "%1" within a
    // folder name would be filled by any later call.
    ui().messages->show(QStringLiteral("%1 från %2 exporterades till %3.")
                            .arg(sales(sold.size()))
                            .arg(year)
                            .arg(QDir::toNativeSeparators(path)));
}
