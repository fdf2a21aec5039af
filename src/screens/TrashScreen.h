#pragma once

#include "Export.h"
#include "models/FindItem.h"
#include "screens/ListRequest.h"
#include "screens/Screen.h"
#include "services/Workspace.h"
#include "views/RowModel.h"

#include <QCoroTask>
#include <QList>

// "Papperskorg": the finds moved to the trash; each can be restored or deleted for good,
// or the whole trash emptied.
class PLOCKTORN_EXPORT TrashScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the finds list")
    Q_PROPERTY(LoadStatus::Value status READ status NOTIFY contentChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY contentChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY contentChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(RowModel *rows READ rows CONSTANT)
    Q_PROPERTY(QObject *client READ client CONSTANT)
public:
    TrashScreen(WorkspacePtr workspace, const UiServices &ui, QObject *parent = nullptr);

    QString title() const override { return QStringLiteral("Papperskorg"); }
    QString page() const override { return QStringLiteral("TrashPage"); }

    LoadStatus::Value status() const { return m_request.status(m_request.value().isEmpty()); }
    QString errorText() const;
    QString emptyText() const;
    bool busy() const { return m_busy; }
    RowModel *rows() { return &m_rows; }
    QObject *client() const;
    const QList<FindItem> &finds() const { return m_request.value(); }

    Q_INVOKABLE void restore(const QString &publicId);
    Q_INVOKABLE void remove(const QString &publicId);
    Q_INVOKABLE void empty() { launch(_empty(finds())); }

    void _refresh();
    QCoro::Task<> loaded() { return m_request.loaded(); }
    QCoro::Task<> _restore(FindItem find);
    QCoro::Task<> _delete(FindItem find);
    QCoro::Task<> _empty(QList<FindItem> finds);

    // "Borttaget {local time to the millisecond, and microsecond when there is one}".
    static QString deletedLine(const FindItem &find);

Q_SIGNALS:
    void contentChanged();
    void busyChanged();

protected:
    void start() override { _refresh(); }

private:
    void redraw();
    // Runs a change of one find; its failure is shown. True when it went through.
    QCoro::Task<bool> _change(QCoro::Task<> call);
    const FindItem *findOf(const QString &publicId) const;

    WorkspacePtr m_workspace;
    ListRequest<QList<FindItem>> m_request;
    // Restoring, deleting or emptying: one at a time.
    bool m_busy = false;
    RowModel m_rows{{"publicId", "title", "deletedLine"}};
};
