#pragma once

#include "Export.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <vector>

// A list model whose rows are computed in C++: each row has a key and one value per
// role (display texts, flags, sizes), so a QML delegate only binds. setRows() compares
// the new rows with the shown ones by key and reports only the difference (removals,
// moves, insertions, changed roles of changed rows), so a view keeps its scroll
// position and reuses the delegates of rows that stay.
//
// Declare the roles once, in the order the values of a row follow:
//     RowModel m_rows{{"title", "subtitle", "favourite"}};
//     m_rows.setRows(finds, [](const FindItem &f) {
//         return RowModel::Row{f.publicId, {titleOf(f), subtitleOf(f), f.isFavorite}};
//     });
// Every row also has the role "key".
class PLOCKTORN_EXPORT RowModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Row models are made by C++")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    struct Row {
        QString key;
        QVariantList values; // one per role, in the order the roles were declared
    };

    explicit RowModel(QList<QByteArray> roles, QObject *parent = nullptr);

    // Replaces the rows. Keys must be unique; with a repeated key the model is reset.
    void setRows(std::vector<Row> rows);
    template<typename Items, typename ToRow>
    void setRows(const Items &items, ToRow toRow)
    {
        std::vector<Row> rows;
        rows.reserve(std::size(items));
        for (const auto &item : items)
            rows.push_back(toRow(item));
        setRows(std::move(rows));
    }
    void clear() { setRows(std::vector<Row>{}); }

    int count() const { return int(m_rows.size() - m_gapSize); }
    const Row &rowAt(int row) const { return m_rows.at(physical(row)); }
    Q_INVOKABLE QString keyAt(int row) const;
    // The row of a key, or -1.
    Q_INVOKABLE int indexOfKey(const QString &key) const;
    // The role number of a declared role name, or -1.
    int role(const QByteArray &name) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    void removeMissing(const QHash<QString, int> &targets);
    void reorderKept(const QHash<QString, int> &targets);
    void insertNew(std::vector<Row> &rows);
    void updateChanged(std::vector<Row> &rows);
    void moveRow(int from, int destination);
    // The row a view sees at `row`, past the gap.
    const Row &shown(int row) const { return m_rows[physical(row)]; }
    Row &shown(int row) { return m_rows[physical(row)]; }
    size_t physical(int row) const { return size_t(row) + (size_t(row) >= m_gapAt ? m_gapSize : 0); }

    QList<QByteArray> m_roles;
    std::vector<Row> m_rows;
    // While rows go out or come in, the vector keeps a gap of unused slots at m_gapAt
    // that moves along with the work, so each run of rows costs only its own length
    // instead of shifting every row behind it. Empty between changes.
    size_t m_gapAt = 0;
    size_t m_gapSize = 0;
};
