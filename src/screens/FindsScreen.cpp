/*
 * Runs the list of finds: reading it, searching and filtering it, selecting in it, and changing,
 * trashing or exporting finds. _refresh() starts a read, delivered() prepares the search for the
 * new list, and redraw() picks the rows that pass both search and filters. m_matched and
 * m_rowCache run parallel to the delivered list, index by index, so a new list must renew both
 * before it is drawn. The longer jobs are coroutines: after a wait they ask their ScreenGuard
 * whether the screen still exists before touching its members.
 */
#include "screens/FindsScreen.h"

#include "models/Errors.h"
#include "models/Formats.h"
#include "models/Labels.h"
#include "models/ShownText.h"
#include "screens/FindsBulkEditForm.h"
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
    // title() is worked out from the selection, the row counts and the edit progress, so a change
    // in these is passed on as a new title. A new query gets there through contentChanged, which
    // redraw() emits.
    connect(this, &FindsScreen::selectionChanged, this, &Screen::titleChanged);
    connect(&m_request, &ListRequestBase::started, this, &FindsScreen::contentChanged);
    connect(&m_request, &ListRequestBase::finished, this, &FindsScreen::delivered);
    connect(&m_offline, &OfflineStatus::reloadWanted, this, &FindsScreen::_refresh);
    connect(this, &FindsScreen::contentChanged, this, &Screen::titleChanged);
    connect(this, &FindsScreen::editingChanged, this, &Screen::titleChanged);
}

QString FindsScreen::title() const
{
    // The progress goes before the selection because the chosen finds stay selected until the edit
    // is done.
    if (m_editing)
        return editProgress();
    if (selectionMode())
        return QStringLiteral("%1 valda").arg(m_selection.size());
    // The first number counts the rows left by search and filters together, the second the whole
    // list.
    if (searchActive())
        return QStringLiteral("%1 av %2 fynd").arg(m_shownCount).arg(finds().size());
    return QStringLiteral("Mina fynd");
}

QString FindsScreen::editProgress() const
{
    return m_editing ? QStringLiteral("Ändrar %1 av %2…").arg(m_edited).arg(m_editTotal) : QString();
}

QString FindsScreen::errorText() const
{
    return m_request.failed() ? QStringLiteral("Kunde inte läsa fynd: ") + m_request.error() : QString();
}

QString FindsScreen::emptyText() const
{
    if (!noMatch())
        return QStringLiteral("Inga fynd ännu.");
    return searchActive() ? QStringLiteral("Inga fynd matchar sökningen.")
                          : QStringLiteral("Inga fynd matchar filtret.");
}

QString FindsScreen::emptyIcon() const
{
    if (!noMatch())
        return QString();
    return searchActive() ? QStringLiteral("search-off") : QStringLiteral("filter-off");
}

bool FindsScreen::clearOffered() const
{
    return noMatch() && filtersSet();
}

QString FindsScreen::emptyAction() const
{
    // With both a search and filters set, the search is offered first. If the filters alone still
    // leave nothing, the next text offers to clear those.
    if (noMatch() && searchActive())
        return QStringLiteral("Rensa sökning");
    return clearOffered() ? QStringLiteral("Rensa filter") : QString();
}

void FindsScreen::runEmptyAction()
{
    // The search goes first: it is what the user typed last.
    if (searchActive())
        closeSearch();
    else
        clearFilters();
}

void FindsScreen::openSearch()
{
    if (m_searchOpen)
        return;
    m_searchOpen = true;
    Q_EMIT searchChanged();
}

void FindsScreen::closeSearch()
{
    // setQuery() emits nothing when the query was already empty, so the closing itself needs its
    // own signal. The flag is cleared first, so that listeners to either signal see the search
    // closed.
    const bool wasOpen = m_searchOpen;
    m_searchOpen = false;
    setQuery(QString());
    if (wasOpen)
        Q_EMIT searchChanged();
}

void FindsScreen::setQuery(const QString &query)
{
    if (m_query == query)
        return;
    // Typing on extends the query: its matches lie within the last ones.
    const bool narrows = !m_query.isEmpty() && query.startsWith(m_query) && m_matched.size() == size_t(m_search.size());
    // Going from "ror" to "rorstrand" tests just the finds already marked, while "ror" to "rod"
    // scans the whole list again. The comparison needs the old query, so m_query is replaced
    // afterwards, and both are in place before the signal.
    m_matched = narrows ? m_search.matches(query, m_matched) : m_search.matches(query);
    m_query = query;
    Q_EMIT searchChanged();
    redraw();
}

QList<FindItem> FindsScreen::_applySearch(const QList<FindItem> &finds) const
{
    if (!searchActive())
        return finds;
    // The delivered list (also a copy of it) has its prepared texts; any other is prepared now.
    const bool delivered = finds.constData() == this->finds().constData() && finds.size() == this->finds().size();
    // Copies of a QList share their storage until one is changed, so the same data pointer and
    // size mean the same finds, and m_matched fits them index by index.
    const std::vector<bool> matched = delivered ? m_matched : FindSearch(finds).matches(m_query);
    QList<FindItem> passed;
    for (qsizetype i = 0; i < finds.size(); ++i) {
        if (matched[size_t(i)])
            passed.append(finds.at(i));
    }
    return passed;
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
    // The owner is captured by value, so the read does not reach into the screen when it runs.
    const std::function<QCoro::Task<QList<FindItem>>(ApiService &)> read
        = [owner = m_ownerId](ApiService &api) { return api.listFinds(owner); };
    m_request.load(*this, m_offline.read(read));
}

QList<FindItem> FindsScreen::_applyFilters(const QList<FindItem> &finds) const
{
    return findfilters::apply(finds, m_filters);
}

void FindsScreen::delivered()
{
    // redraw() notices an old cache by its size alone. A reload with as many finds as before would
    // otherwise keep showing the old rows.
    m_rowCache.clear();
    m_search = FindSearch(finds());
    // Matched afresh against the new texts, so a search that is open during a reload stays in
    // force.
    m_matched = m_search.matches(m_query);
    redraw();
}

RowModel::Row FindsScreen::rowOf(const FindItem &f) const
{
    const QString place = shownText(f.sourcePlaceName.value_or(QString()));
    return RowModel::Row{f.publicId,
                         {f.publicId, shownText(f.title.value_or(f.publicId)), f.isFavorite,
                          f.isMultiObject ? QStringLiteral("Flera · %1").arg(f.multiObjectCount) : QString(),
                          shownText(f.quickSummary.value_or(f.status)),
                          labels::category(f.kind) + QStringLiteral(" · ") + _verdictLabel(f.verdict),
                          place.trimmed().isEmpty() ? QString() : place, purchaseLine(f.purchaseState),
                          m_selection.contains(f.publicId)}};
}

void FindsScreen::redraw()
{
    const QList<FindItem> &all = finds();
    // The rows are made once per list and selection; a keystroke only picks among them.
    if (m_rowCache.size() != size_t(all.size())) {
        m_rowCache.clear();
        m_rowCache.reserve(size_t(all.size()));
        for (const FindItem &f : all)
            m_rowCache.push_back(rowOf(f));
    }
    // When the sizes differ, m_matched does not belong to this list. The search is then passed
    // over instead of being read by a wrong index.
    const bool searched = m_matched.size() == size_t(all.size());
    // The finds that pass the filters, in the list's order (their date bounds worked out once).
    // Without filters every find passes, and the list is not copied to walk beside it.
    const bool filtered = m_filters.anySet();
    const QList<FindItem> passing = filtered ? findfilters::apply(all, m_filters) : QList<FindItem>();
    std::vector<RowModel::Row> shown;
    shown.reserve(size_t(filtered ? passing.size() : all.size()));
    qsizetype next = 0;
    // The index in the whole list is needed for m_rowCache and m_matched, so both lists are walked
    // side by side. With A, B, C, D in the list and B, D passing, A is skipped, B moves next to 1,
    // C is skipped, D moves it to 2 and the walk ends. This relies on the filter keeping the
    // list's order.
    for (qsizetype i = 0; i < all.size() && (!filtered || next < passing.size()); ++i) {
        if (filtered) {
            if (passing.at(next).publicId != all.at(i).publicId)
                continue;
            ++next;
        }
        if (!searched || m_matched[size_t(i)])
            shown.push_back(m_rowCache[size_t(i)]);
    }
    // Counted before the rows are moved away, and before contentChanged makes the title read the
    // count.
    m_shownCount = int(shown.size());
    m_rows.setRows(std::move(shown));
    Q_EMIT contentChanged();
}

void FindsScreen::select(QStringList selection)
{
    m_selection = std::move(selection);
    // A row holds its own selected mark, and the number of rows is unchanged, so the cache has to
    // be emptied by hand for redraw() to make them again.
    m_rowCache.clear();
    redraw();
    Q_EMIT selectionChanged();
}

void FindsScreen::activate(const QString &publicId)
{
    if (selectionMode())
        _toggleSelected(publicId);
    else
        launch(_openDetail(publicId));
}

// The id is taken by value, as the caller's text may be gone when the coroutine resumes.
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
    // The find may have been changed on its own screen, so the list is read again.
    _refresh();
}

void FindsScreen::_toggleSelected(const QString &publicId)
{
    QStringList selection = m_selection;
    if (!selection.removeOne(publicId))
        selection.append(publicId);
    select(selection);
}

void FindsScreen::_leaveSelectionMode()
{
    // Without a selection there is nothing to redraw or signal.
    if (!m_selection.isEmpty())
        select({});
}

QCoro::Task<> FindsScreen::_trashSelected()
{
    if (m_selection.isEmpty() || m_trashing || m_editing)
        co_return;
    // A copy, so that the finds trashed are those the question counted, even if the selection
    // changes while it is open.
    const QStringList chosen = m_selection;
    const int n = int(chosen.size());
    ScreenGuard guard(this);
    const QString question = QStringLiteral("Flytta %1 fynd till papperskorgen?").arg(n);
    const QString text = QStringLiteral("Fynden kan återställas från papperskorgen senare.");
    const QString accept = QStringLiteral("Flytta till papperskorgen");
    const bool confirmed = co_await ui().dialogs->confirm(question, text, accept);
    // Another call can get past the first check while this one waits for its answer, so the flag
    // is tested again just before it is set.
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
            // One failure does not stop the rest: with 5 chosen and 2 failing, the message says 3
            // were moved and 2 were not.
            ++failures;
        }
    }
    if (guard.gone())
        co_return;
    m_trashing = false;
    Q_EMIT trashingChanged();
    // The finds that could not be moved are deselected too, unlike after a bulk edit.
    select({});
    _refresh();
    if (failures == 0)
        ui().messages->show(QStringLiteral("%1 fynd flyttades till papperskorgen.").arg(n));
    else
        ui().messages->show(
            QStringLiteral("%1 fynd flyttades. %2 kunde inte flyttas.").arg(n - failures).arg(failures));
}

QCoro::Task<> FindsScreen::_editSelected()
{
    if (m_selection.isEmpty() || m_editing || m_trashing)
        co_return;
    const QStringList chosen = m_selection;
    const int n = int(chosen.size());
    // Named in the closing message by the title the row shows.
    QHash<QString, QString> names;
    // Copied before the dialog opens, since a reload may replace the list while it is up.
    QHash<QString, FindItem> shownFinds;
    for (const FindItem &find : finds()) {
        names.insert(find.publicId, find.title.value_or(find.publicId));
        shownFinds.insert(find.publicId, find);
    }
    ScreenGuard guard(this);
    DialogState<FindsBulkEditForm> form(new FindsBulkEditForm(n));
    const QString dialog = QStringLiteral("FindsBulkEditDialog");
    const bool accepted = co_await DialogController::show(*ui().dialogs, dialog, form.get());
    // canAccept() is asked again here, so a form with nothing ticked sends no empty changes.
    if (guard.gone() || !accepted || !form->canAccept() || m_editing || m_trashing)
        co_return;
    // Each find's own change: its map place stays where its place does.
    QList<Json> changes;
    for (const QString &publicId : chosen) {
        const auto shown = shownFinds.constFind(publicId);
        // changes.at(i) belongs to chosen.at(i). A chosen find that is no longer in the list has
        // no present place to compare with, and a ticked place then clears its map place as well.
        // All changes are worked out before the first request, so the loop does not need the form.
        changes.append(form->changes(shown == shownFinds.constEnd() ? nullptr : &*shown));
    }
    // No signal is needed yet: the first pass of the loop sets m_edited to 1 and emits before its
    // first wait.
    m_editing = true;
    m_editTotal = n;
    // As the bulk trash: every chosen find was confirmed, so the loop goes on when the
    // screen closes meanwhile, with its own handle on the client.
    const WorkspacePtr workspace = m_workspace;
    QStringList failed;
    for (int i = 0; i < n; ++i) {
        // The progress lives in the screen and is left alone once that is gone; the ids, changes
        // and failures belong to the coroutine.
        if (!guard.gone()) {
            m_edited = i + 1;
            Q_EMIT editingChanged();
        }
        const QString publicId = chosen.at(i);
        try {
            co_await workspace->api().updateFind(publicId, changes.at(i));
        } catch (...) {
            failed.append(publicId);
        }
    }
    if (guard.gone())
        co_return;
    // Cleared before the signal and before select(), so that the title goes back to the count of
    // selected finds.
    m_editing = false;
    Q_EMIT editingChanged();
    // The finds that failed stay selected, for another try.
    select(failed);
    _refresh();
    if (failed.isEmpty()) {
        ui().messages->show(QStringLiteral("%1 fynd ändrades.").arg(n));
        co_return;
    }
    QStringList named;
    // At most three are named and the rest counted: five failures read "A, B, C och 2 till". A
    // find that was not in the list is named by its id.
    for (const QString &publicId : failed.first(std::min<qsizetype>(failed.size(), 3)))
        named.append(names.value(publicId, publicId));
    QString list = named.join(QStringLiteral(", "));
    if (failed.size() > named.size())
        list += QStringLiteral(" och %1 till").arg(failed.size() - named.size());
    // The titles are put in last, because a "%2" inside one would be taken for a placeholder by a
    // later arg().
    ui().messages->show(QStringLiteral("%1 fynd ändrades. %2 kunde inte ändras: %3.")
                            .arg(n - failed.size())
                            .arg(failed.size())
                            .arg(list));
}

QCoro::Task<> FindsScreen::_showFilters(QList<FindItem> finds)
{
    DialogState<FindFilterForm> sheet(new FindFilterForm(m_filters, finds, QDateTime::currentDateTime()));
    ScreenGuard guard(this);
    const QString dialog = QStringLiteral("FindFilterSheet");
    const bool accepted = co_await DialogController::show(*ui().dialogs, dialog, sheet.get());
    if (guard.gone() || !accepted)
        co_return;
    // The values are taken over after an accepted sheet; a cancelled one leaves the filters as
    // they were.
    setFilters(sheet->values());
}

QVariantMap FindsScreen::_placeStatsCard(const QString &place, const QList<FindItem> &finds)
{
    // The first line is the card's title and the rest its body, so there must be at least one
    // line.
    QStringList lines = findfilters::placeStatsLines(place, finds);
    const QString title = shownText(lines.takeFirst());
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

// The list is a parameter of its own, so what a choice works on stays the same through the waits,
// even if a reload replaces the screen's list.
QCoro::Task<> FindsScreen::_handleMenu(QString choice, QList<FindItem> finds)
{
    if (choice == QLatin1String("filters")) {
        co_await _showFilters(finds);
    } else if (choice == QLatin1String("stats")) {
        // The statistics follow the search but not the filters.
        co_await _showStats(_applySearch(finds));
    } else if (choice == QLatin1String("export")) {
        // The export holds what search and filters both let through. The search goes first, as it
        // can reuse m_matched for the delivered list; a filtered list would have to have its texts
        // prepared anew.
        co_await _exportCsv(_applyFilters(_applySearch(finds)));
    } else if (choice == QLatin1String("trash")) {
        ScreenGuard guard(this);
        auto *trash = new TrashScreen(m_workspace, ui());
        co_await ui().navigator->open(trash);
        if (guard.gone())
            co_return;
        // Finds may have been restored from the trash meanwhile.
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
    // Made before the dialog opens, so the file holds the finds as they were when the export was
    // chosen.
    const QByteArray bytes = findscsv::write(finds);
    const QString path = co_await findscsv::exportFile(*this, title, suggested, bytes);
    // An empty path needs no message here: exportFile() has already told of a failure, and a
    // cancelled export needs none.
    if (guard.gone() || path.isEmpty())
        co_return;
    ui().messages->show(
        QStringLiteral("%1 fynd exporterades till %2.").arg(finds.size()).arg(QDir::toNativeSeparators(path)));
}

// Uses the same labels as the CSV column, so a row and its export agree.
QString FindsScreen::_verdictLabel(const std::optional<QString> &verdict)
{
    return labels::verdictMixed(verdict);
}

QString FindsScreen::_money(double amount)
{
    return formats::money(amount);
}
