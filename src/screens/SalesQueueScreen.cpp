#include "screens/SalesQueueScreen.h"

#include "models/Formats.h"
#include "models/Labels.h"
#include "models/ShownText.h"
#include "screens/SaleDraftScreen.h"
#include "screens/SalesFigures.h"

// m_kind is worked out from the member m_view, since the parameter is already moved from by then.
// That needs m_view to stay declared before m_kind in the class.
SalesQueueScreen::SalesQueueScreen(WorkspacePtr workspace, QString view, DraftOpener openDraft, const UiServices &ui,
                                   QObject *parent)
    : Screen(ui, parent), m_workspace(std::move(workspace)), m_view(std::move(view)), m_kind(viewOf(m_view)),
      m_openDraft(std::move(openDraft))
{
    connect(&m_request, &ListRequestBase::started, this, &SalesQueueScreen::contentChanged);
    connect(&m_request, &ListRequestBase::finished, this, &SalesQueueScreen::redraw);
}

Screen *SalesQueueScreen::draftEditor(const WorkspacePtr &workspace, qint64 saleId, const QString &publicId,
                                      const UiServices &ui)
{
    Q_UNUSED(publicId);
    return new SaleDraftScreen(workspace, saleId, SaleDraftPlatform::system(), ui);
}

SalesQueueScreen::View SalesQueueScreen::viewOf(const QString &name)
{
    if (name == QLatin1String("inventory"))
        return View::Inventory;
    if (name == QLatin1String("active"))
        return View::Active;
    if (name == QLatin1String("sold"))
        return View::Sold;
    return View::Queue;
}

QString SalesQueueScreen::title() const
{
    switch (m_kind) {
    case View::Inventory:
        return QStringLiteral("Lager");
    case View::Active:
        return QStringLiteral("Aktiva");
    case View::Sold:
        return QStringLiteral("Sålda");
    case View::Queue:
        break;
    }
    return QStringLiteral("Säljkö");
}

QString SalesQueueScreen::emptyText() const
{
    switch (m_kind) {
    case View::Inventory:
        return QStringLiteral("Säljlagret är tomt.\n\nObjekt hamnar här när du väljer “Sälj detta”.");
    case View::Active:
        return QStringLiteral("Inga aktiva annonser ännu.");
    case View::Sold:
        return QStringLiteral("Inga sålda objekt ännu.");
    case View::Queue:
        break;
    }
    return QStringLiteral("Säljkön är tom.\n\nÖppna ett fynd under Mina fynd och välj “Sälj detta”.");
}

QObject *SalesQueueScreen::client() const
{
    return &m_workspace->api();
}

void SalesQueueScreen::_load()
{
    m_request.load(*this, m_workspace->api().listSaleDrafts());
}

// The views overlap: a "ready" draft is in both the queue and the stock, a "published" one in both
// the active view and the stock. A draft with a status not named here shows up in the stock alone,
// and one without a status counts as "draft".
bool SalesQueueScreen::_matchesView(const QJsonObject &draft) const
{
    const QString status = salesfigures::status(draft);
    switch (m_kind) {
    case View::Inventory:
        return status != QLatin1String("sold");
    case View::Active:
        return status == QLatin1String("published");
    case View::Sold:
        return status == QLatin1String("sold");
    case View::Queue:
        break;
    }
    return status == QLatin1String("draft") || status == QLatin1String("ready");
}

QString SalesQueueScreen::_money(std::optional<double> amount)
{
    return formats::money(amount);
}

QString SalesQueueScreen::_subtitle(const QJsonObject &draft) const
{
    using salesfigures::amount;
    const QString status = labels::saleStatus(salesfigures::status(draft));
    const std::optional<double> price = amount(draft, QStringLiteral("suggested_price"));
    switch (m_kind) {
    case View::Inventory: {
        QString text
            = status + QStringLiteral(" · Inköp ") + _money(amount(draft, QStringLiteral("source_purchase_price")));
        // Tests that a price exists, not its size, so a suggested price of 0 is shown too.
        if (price)
            text += QStringLiteral(" · Prisidé ") + _money(price);
        return text;
    }
    case View::Sold: {
        QString text = QStringLiteral("Sålt ") + _money(amount(draft, QStringLiteral("source_sale_price")));
        if (const std::optional<double> net = salesfigures::net(draft))
            text += QStringLiteral(" · Netto ") + _money(net);
        return text;
    }
    case View::Active:
    case View::Queue:
        break;
    }
    return price ? status + QStringLiteral(" · ") + _money(price) : status;
}

void SalesQueueScreen::redraw()
{
    if (m_request.hasValue() && !m_request.failed()) {
        m_drafts.clear();
        for (const QJsonObject &draft : m_request.value()) {
            if (_matchesView(draft))
                m_drafts.append(draft);
        }
    }
    int position = 0;
    m_rows.setRows(m_drafts, [this, &position](const QJsonObject &draft) {
        // The draft's id keys its row; a draft without one keeps its place instead.
        const std::optional<double> id = salesfigures::amount(draft, QStringLiteral("id"));
        const QString key = id ? QString::number(qint64(*id)) : QStringLiteral("#%1").arg(position);
        ++position;
        return RowModel::Row{key,
                             {salesfigures::publicId(draft), shownText(salesfigures::title(draft)), _subtitle(draft)}};
    });
    Q_EMIT contentChanged();
}

void SalesQueueScreen::activate(const QString &key)
{
    // The row number is used as an index into m_drafts, which holds because redraw() fills the
    // rows from that list without skipping any.
    const int row = m_rows.indexOfKey(key);
    if (row >= 0 && row < m_drafts.size())
        launch(_openDraft(m_drafts.at(row)));
}

// The draft is taken by value: m_drafts may be refilled while the editor is open, and a reference
// into it would then dangle.
QCoro::Task<> SalesQueueScreen::_openDraft(QJsonObject draft)
{
    const std::optional<double> id = salesfigures::amount(draft, QStringLiteral("id"));
    // A draft without a numeric id still has a row, but a tap on it does nothing.
    if (!id || !m_openDraft)
        co_return;
    Screen *editor = m_openDraft(qint64(*id), salesfigures::publicId(draft));
    if (!editor)
        co_return;
    ScreenGuard guard(this);
    co_await ui().navigator->open(editor);
    if (guard.gone())
        co_return;
    // The editor may have changed the draft's status, so it may now belong to another view.
    _load();
}
