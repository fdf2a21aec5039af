#pragma once

#include "Export.h"
#include "screens/DialogController.h"
#include "screens/ListRequest.h"
#include "services/Workspace.h"
#include "views/RowModel.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

class Screen;

// The marketplace part of the sale draft editor as the page shows it: what its
// drop-downs show and the texts that follow the form.
struct PLOCKTORN_EXPORT SaleMarketSection {
    Q_GADGET
    QML_VALUE_TYPE(saleMarketSection)
    Q_PROPERTY(bool tested MEMBER tested)
    Q_PROPERTY(int listingTypeIndex MEMBER listingTypeIndex)
    Q_PROPERTY(bool auction MEMBER auction)
    Q_PROPERTY(int durationIndex MEMBER durationIndex)
    Q_PROPERTY(QString priceLine MEMBER priceLine)
    Q_PROPERTY(bool buyItNow MEMBER buyItNow)
    Q_PROPERTY(QString categoryHint MEMBER categoryHint)
    Q_PROPERTY(QString categoryButton MEMBER categoryButton)
    Q_PROPERTY(QString lastTest MEMBER lastTest)
public:
    // The last test went through: the chip "Testad – ej publicerad".
    bool tested = false;
    // In the order of `SaleMarketSection::listingTypes()`.
    int listingTypeIndex = 0;
    bool auction = true;
    // In the order of `SaleMarketSection::durations()`.
    int durationIndex = 4;
    QString priceLine;
    bool buyItNow = false;
    QString categoryHint;
    QString categoryButton;
    // "Senaste test: …", empty before the first test.
    QString lastTest;

    // "auction", "fixed", as the drop-down offers them.
    static const QStringList &listingTypes();
    static QStringList listingTypeLabels();
    // "3" … "14".
    static const QStringList &durations();
    static QStringList durationLabels();

    friend bool operator==(const SaleMarketSection &, const SaleMarketSection &) = default;
};

// A category the search found and the user picked.
struct TraderaCategory {
    qint64 id = 0;
    // Its path in the category tree, or its name when there is no path.
    QString name;
};

// "Sök Tradera-kategori": the query, the last results, whether a search runs and the last
// search's failure. The latest search started is the one shown; a failure keeps the
// results of the one before.
class PLOCKTORN_EXPORT TraderaCategorySearch : public DialogController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the sale draft editor")
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    Q_PROPERTY(RowModel *results READ results CONSTANT)
    Q_PROPERTY(bool searching READ searching NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
public:
    TraderaCategorySearch(Screen *screen, WorkspacePtr workspace);

    QString query() const { return m_query; }
    void setQuery(const QString &value) { update(m_query, value); }
    RowModel *results() { return &m_rows; }
    bool searching() const { return m_request.running(); }
    QString errorText() const;
    // What the empty list says: how to begin, or that the search found nothing.
    QString emptyText() const;
    const std::optional<TraderaCategory> &chosen() const { return m_chosen; }

    // "Sök" and Enter in the field. Nothing waits for the answer: the dialog may close first.
    Q_INVOKABLE void runSearch() { start(); }
    // A tapped row: true when it can be taken (its id is a number), and then remembered.
    Q_INVOKABLE bool choose(int row);

    // Searches for the trimmed query of two characters or more; nothing otherwise.
    QCoro::Task<> _runSearch();

private:
    // Starts the search of the trimmed query; false when it is too short.
    bool start();
    void redraw();

    QPointer<Screen> m_screen;
    WorkspacePtr m_workspace;
    QString m_query;
    ListRequest<QList<QJsonObject>> m_request{ListRequestBase::OnFailure::Keep};
    RowModel m_rows{{"name", "path"}};
    std::optional<TraderaCategory> m_chosen;
};

namespace salemarketplace {

// The values of the category's condition attribute ("skick" or "condition" in its name
// or key), untrimmed, without blank ones; empty when the category has none.
PLOCKTORN_EXPORT QStringList conditionValues(const QJsonObject &listingOptions);

// The dialog "SaleTestDialog" after a test that went through: the title (its check mark
// drawn as an icon), the bold first line, one line per detail of the answer and, after a
// gap, the server's message. `categoryName` and `shippingLabel` as the form holds them.
PLOCKTORN_EXPORT QVariantMap testPassedDialog(const QJsonObject &result, const QString &categoryName,
                                              const std::optional<QString> &shippingLabel);
// The same dialog after a failed test: the error's text, selectable.
PLOCKTORN_EXPORT QVariantMap testStoppedDialog(const QString &error);

} // namespace salemarketplace
