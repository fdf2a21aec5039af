#pragma once

#include "Export.h"
#include "screens/ListRequest.h"
#include "screens/Screen.h"
#include "services/Workspace.h"
#include "views/RowModel.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>

#include <functional>
#include <optional>

// The household's sale drafts of one view: "Säljkö" (not yet listed), "Lager" (not yet
// sold), "Aktiva" (listed) or "Sålda". A row opens its draft; coming back reloads.
class PLOCKTORN_EXPORT SalesQueueScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the home screen")
    Q_PROPERTY(LoadStatus::Value status READ status NOTIFY contentChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY contentChanged)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
    Q_PROPERTY(RowModel *rows READ rows CONSTANT)
    Q_PROPERTY(QObject *client READ client CONSTANT)
public:
    // Makes the screen a row opens, from the draft's id and its find's public id.
    using DraftOpener = std::function<Screen *(qint64 saleId, const QString &publicId)>;

    // `view` is "queue" (also for any name not known), "inventory", "active" or "sold".
    SalesQueueScreen(WorkspacePtr workspace, QString view, DraftOpener openDraft, const UiServices &ui,
                     QObject *parent = nullptr);

    // The screen a row opens in the app.
    static Screen *draftEditor(const WorkspacePtr &workspace, qint64 saleId, const QString &publicId,
                               const UiServices &ui);

    QString title() const override;
    QString page() const override { return QStringLiteral("SalesQueuePage"); }

    LoadStatus::Value status() const { return m_request.status(m_drafts.isEmpty()); }
    QString errorText() const { return m_request.failed() ? m_request.error() : QString(); }
    QString emptyText() const;
    RowModel *rows() { return &m_rows; }
    QObject *client() const;
    const QString &view() const { return m_view; }
    // The drafts of the view, in the server's order; kept when a reload fails.
    const QList<QJsonObject> &drafts() const { return m_drafts; }

    Q_INVOKABLE void refresh() { _load(); }
    // A tap on the row with this key.
    Q_INVOKABLE void activate(const QString &key);

    // Replaces the request under way and returns without waiting; `loaded()` awaits it.
    void _load();
    QCoro::Task<> loaded() { return m_request.loaded(); }
    bool _matchesView(const QJsonObject &draft) const;
    QString _subtitle(const QJsonObject &draft) const;
    static QString _money(std::optional<double> amount);
    QCoro::Task<> _openDraft(QJsonObject draft);

Q_SIGNALS:
    void contentChanged();

protected:
    void start() override { _load(); }

private:
    enum class View { Queue, Inventory, Active, Sold };
    static View viewOf(const QString &name);
    void redraw();

    WorkspacePtr m_workspace;
    QString m_view;
    View m_kind;
    DraftOpener m_openDraft;
    ListRequest<QList<QJsonObject>> m_request{ListRequestBase::OnFailure::Keep};
    QList<QJsonObject> m_drafts;
    RowModel m_rows{{"publicId", "title", "subtitle"}};
};
