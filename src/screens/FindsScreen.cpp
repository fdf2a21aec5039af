#include "screens/FindsScreen.h"

#include "models/Errors.h"
#include "models/Formats.h"
#include "models/Labels.h"
#include "screens/FindsCsv.h"
#include "screens/TrashScreen.h"

#include <QDir>

namespace {

// Rows leave out the purchase state while it is unknown.
QString purchaseLine(const QString &state)
{
    return state == QLatin1String("unknown") ? QString() : findfilters::purchaseLabel(state);
}

} // namespace

FindsScreen::FindsScreen(WorkspacePtr workspace, qint64 ownerId, DetailFactory openDetail, const UiServices &ui,
                         QObject *parent)
    : Screen(ui, parent), m_workspace(std::move(workspace)), m_ownerId(ownerId), m_openDetail(std::move(openDetail))
{
    connect(this, &FindsScreen::selectionChanged, this, &Screen::titleChanged);
    connect(&m_request, &ListRequestBase::started, this, &FindsScreen::contentChanged);
    connect(&m_request, &ListRequestBase::finished, this, &FindsScreen::redraw);
    connect(&m_offline, &OfflineStatus::reloadWanted, this, &FindsScreen::_refresh);
}

QString FindsScreen::title() const
{
    if (selectionMode())
        return QStringLiteral("%1 valda").arg(m_selection.size());
    return QStringLiteral("Mina fynd");
}

QString FindsScreen::errorText() const
{
    return m_request.failed() ? QStringLiteral("Kunde inte läsa fynd: ") + m_request.error() : QString();
}

QString FindsScreen::emptyText() const
{
    return noMatch() ? QStringLiteral("Inga fynd matchar filtret.") : QStringLiteral("Inga fynd ännu.");
}

QString FindsScreen::emptyIcon() const
{
    return noMatch() ? QStringLiteral("filter-off") : QString();
}

bool FindsScreen::clearOffered() const
{
    return noMatch() && filtersSet();
}

QString FindsScreen::menuIcon() const
{
    return filtersSet() ? QStringLiteral("tune") : QStringLiteral("more");
}

QObject *FindsScreen::client() const
{
    return &m_workspace->api();
}

void FindsScreen::setFilters(const FindFilterValues &filters)
{
    if (m_filters == filters)
        return;
    m_filters = filters;
    redraw();
}

void FindsScreen::_refresh()
{
    const std::function<QCoro::Task<QList<FindItem>>(ApiService &)> read
        = [owner = m_ownerId](ApiService &api) { return api.listFinds(owner); };
    m_request.load(*this, m_offline.read(read));
}

QList<FindItem> FindsScreen::_applyFilters(const QList<FindItem> &finds) const
{
    return findfilters::apply(finds, m_filters);
}

void FindsScreen::redraw()
{
    const QList<FindItem> shown = _applyFilters(finds());
    m_shownCount = int(shown.size());
    m_rows.setRows(shown, [this](const FindItem &f) {
        const QString place = f.sourcePlaceName.value_or(QString());
        return RowModel::Row{f.publicId,
                             {f.publicId, f.title.value_or(f.publicId), f.isFavorite,
                              f.isMultiObject ? QStringLiteral("Flera · %1").arg(f.multiObjectCount) : QString(),
                              f.quickSummary.value_or(f.status),
                              labels::category(f.kind) + QStringLiteral(" · ") + _verdictLabel(f.verdict),
                              place.trimmed().isEmpty() ? QString() : place, purchaseLine(f.purchaseState),
                              m_selection.contains(f.publicId)}};
    });
    Q_EMIT contentChanged();
}

void FindsScreen::activate(const QString &publicId)
{
    if (selectionMode())
        _toggleSelected(publicId);
    else
        launch(_openDetail(publicId));
}

QCoro::Task<> FindsScreen::_openDetail(QString publicId)
{
    if (!m_openDetail)
        co_return;
    Screen *detail = m_openDetail(publicId);
    if (!detail)
        co_return;
    ScreenGuard guard(this);
    co_await ui().navigator->open(detail);
    if (guard.gone())
        co_return;
    _refresh();
}

void FindsScreen::_toggleSelected(const QString &publicId)
{
    if (!m_selection.removeOne(publicId))
        m_selection.append(publicId);
    redraw();
    Q_EMIT selectionChanged();
}

void FindsScreen::_leaveSelectionMode()
{
    if (m_selection.isEmpty())
        return;
    m_selection.clear();
    redraw();
    Q_EMIT selectionChanged();
}

QCoro::Task<> FindsScreen::_trashSelected()
{
    if (m_selection.isEmpty() || m_trashing)
        co_return;
    const QStringList chosen = m_selection;
    const int n = int(chosen.size());
    ScreenGuard guard(this);
    const QString question = QStringLiteral("Flytta %1 fynd till papperskorgen?").arg(n);
    const QString text = QStringLiteral("Fynden kan återställas från papperskorgen senare.");
    const QString accept = QStringLiteral("Flytta till papperskorgen");
    const bool confirmed = co_await ui().dialogs->confirm(question, text, accept);
    if (guard.gone() || !confirmed || m_trashing)
        co_return;
    m_trashing = true;
    Q_EMIT trashingChanged();
    // Every chosen find was confirmed: the loop goes on when the screen closes meanwhile
    // (it may then be freed, so it uses its own handle on the client); only the result
    // is not shown then.
    const WorkspacePtr workspace = m_workspace;
    int failures = 0;
    for (const QString &publicId : chosen) {
        try {
            co_await workspace->api().trashFind(publicId);
        } catch (...) {
            ++failures;
        }
    }
    if (guard.gone())
        co_return;
    m_trashing = false;
    Q_EMIT trashingChanged();
    m_selection.clear();
    Q_EMIT selectionChanged();
    _refresh();
    if (failures == 0)
        ui().messages->show(QStringLiteral("%1 fynd flyttades till papperskorgen.").arg(n));
    else
        ui().messages->show(
            QStringLiteral("%1 fynd flyttades. %2 kunde inte flyttas.").arg(n - failures).arg(failures));
}

QCoro::Task<> FindsScreen::_showFilters(QList<FindItem> finds)
{
    DialogState<FindFilterForm> sheet(new FindFilterForm(m_filters, finds, QDateTime::currentDateTime()));
    ScreenGuard guard(this);
    const QString dialog = QStringLiteral("FindFilterSheet");
    const bool accepted = co_await DialogController::show(*ui().dialogs, dialog, sheet.get());
    if (guard.gone() || !accepted)
        co_return;
    setFilters(sheet->values());
}

QVariantMap FindsScreen::_placeStatsCard(const QString &place, const QList<FindItem> &finds)
{
    QStringList lines = findfilters::placeStatsLines(place, finds);
    const QString title = lines.takeFirst();
    return {{QStringLiteral("title"), title}, {QStringLiteral("lines"), lines}};
}

QCoro::Task<> FindsScreen::_showStats(QList<FindItem> finds)
{
    QVariantList cards;
    for (const findfilters::PlaceGroup &group : findfilters::groupByPlace(finds))
        cards.append(_placeStatsCard(group.place, group.finds));
    const QVariantMap args{{QStringLiteral("heading"), QStringLiteral("Fynd per inköpsplats")},
                           {QStringLiteral("note"),
                            QStringLiteral("Uppskattat värde är AI-bedömning. Realiserad vinst räknas bara på "
                                           "sålda fynd med registrerat inköpspris.")},
                           {QStringLiteral("emptyText"),
                            cards.isEmpty() ? QStringLiteral("Inga inköpsplatser registrerade ännu.") : QString()},
                           {QStringLiteral("cards"), cards}};
    const QString dialog = QStringLiteral("PlaceStatsSheet");
    co_await ui().dialogs->open(dialog, args);
}

QCoro::Task<> FindsScreen::_handleMenu(QString choice, QList<FindItem> finds)
{
    if (choice == QLatin1String("filters")) {
        co_await _showFilters(finds);
    } else if (choice == QLatin1String("stats")) {
        co_await _showStats(finds);
    } else if (choice == QLatin1String("export")) {
        co_await _exportCsv(_applyFilters(finds));
    } else if (choice == QLatin1String("trash")) {
        ScreenGuard guard(this);
        auto *trash = new TrashScreen(m_workspace, ui());
        co_await ui().navigator->open(trash);
        if (guard.gone())
            co_return;
        _refresh();
    }
}

QCoro::Task<> FindsScreen::_exportCsv(QList<FindItem> finds)
{
    if (m_exporting)
        co_return;
    BusyScope busy(this, m_exporting, &FindsScreen::exportingChanged);
    ScreenGuard guard(this);
    const QString title = QStringLiteral("Exportera CSV");
    const QString suggested = findscsv::suggestedPath(QDate::currentDate());
    const QByteArray bytes = findscsv::write(finds);
    const QString path = co_await findscsv::exportFile(*this, title, suggested, bytes);
    if (guard.gone() || path.isEmpty())
        co_return;
    ui().messages->show(
        QStringLiteral("%1 fynd exporterades till %2.").arg(finds.size()).arg(QDir::toNativeSeparators(path)));
}

QString FindsScreen::_verdictLabel(const std::optional<QString> &verdict)
{
    return labels::verdictMixed(verdict);
}

QString FindsScreen::_money(double amount)
{
    return formats::money(amount);
}
