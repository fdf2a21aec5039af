#pragma once

#include "Export.h"
#include "models/FindItem.h"
#include "screens/FindFilters.h"
#include "screens/FindSearch.h"
#include "screens/ListRequest.h"
#include "screens/OfflineStatus.h"
#include "screens/Screen.h"
#include "services/Workspace.h"
#include "views/RowModel.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>

#include <functional>
#include <vector>

// "Mina fynd": every find of one owner, narrowed by the filter sheet and the search, with
// statistics per purchase place, bulk changes and bulk moves to the trash. Filtering and
// searching run here over the whole list.
class PLOCKTORN_EXPORT FindsScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the home screen")
    Q_PROPERTY(LoadStatus::Value status READ status NOTIFY contentChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY contentChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY contentChanged)
    Q_PROPERTY(QString emptyIcon READ emptyIcon NOTIFY contentChanged)
    Q_PROPERTY(bool clearOffered READ clearOffered NOTIFY contentChanged)
    Q_PROPERTY(QString emptyAction READ emptyAction NOTIFY contentChanged)
    Q_PROPERTY(bool searchOpen READ searchOpen NOTIFY searchChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY searchChanged)
    Q_PROPERTY(bool menuEnabled READ menuEnabled NOTIFY contentChanged)
    Q_PROPERTY(bool filtersSet READ filtersSet NOTIFY contentChanged)
    Q_PROPERTY(QString menuIcon READ menuIcon NOTIFY contentChanged)
    Q_PROPERTY(bool selectionMode READ selectionMode NOTIFY selectionChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    Q_PROPERTY(bool trashing READ trashing NOTIFY trashingChanged)
    Q_PROPERTY(bool exporting READ exporting NOTIFY exportingChanged)
    Q_PROPERTY(bool editing READ editing NOTIFY editingChanged)
    Q_PROPERTY(QString editProgress READ editProgress NOTIFY editingChanged)
    Q_PROPERTY(RowModel *rows READ rows CONSTANT)
    Q_PROPERTY(QObject *client READ client CONSTANT)
    Q_PROPERTY(OfflineStatus *offline READ offline CONSTANT)
public:
    // Makes the detail screen of one find; the home screen passes it.
    using DetailFactory = std::function<Screen *(QString publicId)>;

    FindsScreen(WorkspacePtr workspace, qint64 ownerId, DetailFactory openDetail, const UiServices &ui,
                QObject *parent = nullptr);

    QString title() const override;
    QString page() const override { return QStringLiteral("FindsPage"); }

    // Empty also when finds exist but none passes the filters and the search.
    LoadStatus::Value status() const { return m_request.status(m_shownCount == 0); }
    QString errorText() const;
    QString emptyText() const;
    // A crossed-out filter and "Rensa filter" when the filters hide every find.
    QString emptyIcon() const;
    bool clearOffered() const;
    // The button under the empty text: "Rensa sökning" or "Rensa filter", else none.
    QString emptyAction() const;
    bool menuEnabled() const { return m_request.hasValue(); }
    bool filtersSet() const { return m_filters.anySet(); }
    QString menuIcon() const;
    bool selectionMode() const { return !m_selection.isEmpty(); }
    int selectedCount() const { return int(m_selection.size()); }
    bool trashing() const { return m_trashing; }
    bool exporting() const { return m_exporting; }
    bool editing() const { return m_editing; }
    // "Ändrar {k} av {n}…" while a bulk change runs.
    QString editProgress() const;
    bool searchOpen() const { return m_searchOpen; }
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    // A search narrows the list once its query holds a word.
    bool searchActive() const { return !FindSearch::words(m_query).isEmpty(); }
    RowModel *rows() { return &m_rows; }
    QObject *client() const;
    OfflineStatus *offline() { return &m_offline; }

    // The unfiltered list last delivered (empty if none).
    const QList<FindItem> &finds() const { return m_request.value(); }
    const FindFilterValues &filters() const { return m_filters; }
    void setFilters(const FindFilterValues &filters);
    const QStringList &selection() const { return m_selection; }
    // The finds of `finds` (the delivered list or a part of it) that the search lets through.
    QList<FindItem> _applySearch(const QList<FindItem> &finds) const;

    // QML's entry points.
    Q_INVOKABLE void refresh() { _refresh(); }
    // A tap: the detail outside selection mode, else a change of the selection.
    Q_INVOKABLE void activate(const QString &publicId);
    Q_INVOKABLE void toggleSelected(const QString &publicId) { _toggleSelected(publicId); }
    Q_INVOKABLE void leaveSelectionMode() { _leaveSelectionMode(); }
    Q_INVOKABLE void trashSelected() { launch(_trashSelected()); }
    Q_INVOKABLE void editSelected() { launch(_editSelected()); }
    Q_INVOKABLE void openSearch();
    // Escape in the search field: empties and closes it.
    Q_INVOKABLE void closeSearch();
    Q_INVOKABLE void runEmptyAction();
    Q_INVOKABLE void handleMenu(const QString &choice) { launch(_handleMenu(choice, finds())); }
    // "Rensa filter": unsets all seven filters.
    Q_INVOKABLE void clearFilters() { setFilters({}); }

    // Replaces the finds request and returns without waiting; `loaded()` awaits it.
    void _refresh();
    QCoro::Task<> loaded() { return m_request.loaded(); }
    QList<FindItem> _applyFilters(const QList<FindItem> &finds) const;
    QCoro::Task<> _showFilters(QList<FindItem> finds);
    QCoro::Task<> _showStats(QList<FindItem> finds);
    // Each card as {"title": place, "lines": [texts]}.
    static QVariantMap _placeStatsCard(const QString &place, const QList<FindItem> &finds);
    QCoro::Task<> _handleMenu(QString choice, QList<FindItem> finds);
    QCoro::Task<> _openDetail(QString publicId);
    void _toggleSelected(const QString &publicId);
    void _leaveSelectionMode();
    QCoro::Task<> _trashSelected();
    // "Ändra valda…": the ticked fields of the dialog, sent to each selected find in turn.
    QCoro::Task<> _editSelected();
    // Writes the given finds to a CSV file the user chooses in a save dialog.
    QCoro::Task<> _exportCsv(QList<FindItem> finds);

    static QString _verdictLabel(const std::optional<QString> &verdict);
    static QString _money(double amount);

Q_SIGNALS:
    void contentChanged();
    void selectionChanged();
    void trashingChanged();
    void exportingChanged();
    void editingChanged();
    void searchChanged();

protected:
    void start() override { _refresh(); }

private:
    bool noMatch() const { return !finds().isEmpty() && m_shownCount == 0; }
    void delivered();
    RowModel::Row rowOf(const FindItem &find) const;
    void redraw();
    // Replaces the selection and redraws the rows' marks.
    void select(QStringList selection);

    WorkspacePtr m_workspace;
    OfflineStatus m_offline{*this, m_workspace};
    qint64 m_ownerId;
    DetailFactory m_openDetail;
    ListRequest<QList<FindItem>> m_request;
    FindFilterValues m_filters;
    QStringList m_selection;
    bool m_trashing = false;
    bool m_exporting = false;
    bool m_editing = false;
    int m_edited = 0;
    int m_editTotal = 0;
    // The delivered list prepared for searching, the query and which finds it matches.
    FindSearch m_search;
    bool m_searchOpen = false;
    QString m_query;
    std::vector<bool> m_matched;
    // One row per find of the delivered list, made anew when the list or the selection changes.
    std::vector<RowModel::Row> m_rowCache;
    int m_shownCount = 0;
    RowModel m_rows{{"publicId", "title", "favorite", "multiChip", "summary", "categoryLine", "placeLine",
                     "purchaseLine", "selected"}};
};
