#pragma once

#include "Export.h"
#include "screens/ListRequest.h"
#include "screens/Screen.h"
#include "services/Workspace.h"
#include "views/RowModel.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>

// One entry of the statistics list: a heading, a figure's card or a note.
struct SalesStatCard {
    enum class Kind { Heading, Metric, Note };
    Kind kind = Kind::Metric;
    QString icon;
    QString title;
    QString value;
    QString subtitle;
    bool operator==(const SalesStatCard &) const = default;
};

// "Säljstatistik": the household's sales figures as the server computes them, and the
// sales of one calendar year written as a spreadsheet for the tax return.
class PLOCKTORN_EXPORT SalesStatisticsScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the home screen")
    Q_PROPERTY(LoadStatus::Value status READ status NOTIFY contentChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY contentChanged)
    Q_PROPERTY(RowModel *cards READ cardRows CONSTANT)
    Q_PROPERTY(bool exporting READ exporting NOTIFY exportingChanged)
public:
    SalesStatisticsScreen(WorkspacePtr workspace, const UiServices &ui, QObject *parent = nullptr);

    QString title() const override { return QStringLiteral("Säljstatistik"); }
    QString page() const override { return QStringLiteral("SalesStatisticsPage"); }

    // While loading only the progress circle, even when earlier figures exist.
    LoadStatus::Value status() const { return m_request.status(false); }
    QString errorText() const { return m_request.failed() ? m_request.error() : QString(); }
    RowModel *cardRows() { return &m_rows; }
    bool exporting() const { return m_exporting; }
    // The list as shown, from the last figures delivered (every figure 0 before any).
    QList<SalesStatCard> cards() const;

    Q_INVOKABLE void refresh() { _load(); }
    Q_INVOKABLE void exportSales() { launch(_exportSales()); }

    void _load();
    QCoro::Task<> loaded() { return m_request.loaded(); }
    // Asks for a year among those with sales and saves its sales where the user chooses.
    QCoro::Task<> _exportSales();

    static SalesStatCard _metric(const QString &icon, const QString &subtitle, const QString &title,
                                 const QString &value);
    // An amount of the figures, or 0.
    double _d(const QString &key) const;
    // A count of the figures, or 0.
    qint64 _i(const QString &key) const;

Q_SIGNALS:
    void contentChanged();
    void exportingChanged();

protected:
    void start() override { _load(); }

private:
    void redraw();

    WorkspacePtr m_workspace;
    ListRequest<QJsonObject> m_request{ListRequestBase::OnFailure::Keep};
    bool m_exporting = false;
    RowModel m_rows{{"kind", "icon", "title", "value", "subtitle"}};
};
