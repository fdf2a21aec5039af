#include "views/RowModel.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

constexpr int keyRole = Qt::UserRole;
constexpr int firstValueRole = Qt::UserRole + 1;

// Positions (into `sequence`) of one longest strictly increasing subsequence.
std::vector<int> longestIncreasing(const std::vector<int> &sequence)
{
    std::vector<int> tails; // position of the smallest tail of each length
    std::vector<int> previous(sequence.size(), -1);
    for (int i = 0; i < int(sequence.size()); ++i) {
        const auto at = std::lower_bound(tails.begin(), tails.end(), sequence[size_t(i)],
                                         [&](int position, int value) { return sequence[size_t(position)] < value; });
        if (at != tails.begin())
            previous[size_t(i)] = *(at - 1);
        if (at == tails.end())
            tails.push_back(i);
        else
            *at = i;
    }
    std::vector<int> result;
    for (int i = tails.empty() ? -1 : tails.back(); i >= 0; i = previous[size_t(i)])
        result.push_back(i);
    std::reverse(result.begin(), result.end());
    return result;
}

} // namespace

RowModel::RowModel(QList<QByteArray> roles, QObject *parent) : QAbstractListModel(parent), m_roles(std::move(roles)) {}

QString RowModel::keyAt(int row) const
{
    return row >= 0 && row < count() ? shown(row).key : QString();
}

int RowModel::indexOfKey(const QString &key) const
{
    for (int i = 0; i < count(); ++i) {
        if (shown(i).key == key)
            return i;
    }
    return -1;
}

int RowModel::role(const QByteArray &name) const
{
    const qsizetype at = m_roles.indexOf(name);
    return at < 0 ? -1 : firstValueRole + int(at);
}

int RowModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant RowModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = shown(index.row());
    if (role == keyRole)
        return row.key;
    const int value = role - firstValueRole;
    if (value < 0 || value >= row.values.size())
        return {};
    return row.values[value];
}

QHash<int, QByteArray> RowModel::roleNames() const
{
    QHash<int, QByteArray> names{{keyRole, "key"}};
    for (int i = 0; i < m_roles.size(); ++i)
        names.insert(firstValueRole + i, m_roles[i]);
    return names;
}

void RowModel::setRows(std::vector<Row> rows)
{
    const int before = count();
    for (Row &row : rows) {
        Q_ASSERT_X(row.values.size() == m_roles.size(), "RowModel::setRows", "one value per role");
        // Only when needed: resizing a list shared with the caller's copy detaches it.
        if (row.values.size() != m_roles.size())
            row.values.resize(m_roles.size());
    }
    QHash<QString, int> targets;
    targets.reserve(qsizetype(rows.size()));
    for (int i = 0; i < int(rows.size()); ++i)
        targets.insert(rows[size_t(i)].key, i);

    if (targets.size() != qsizetype(rows.size())) {
        qWarning("RowModel: rows with the same key; the view is rebuilt");
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    } else {
        removeMissing(targets);
        reorderKept(targets);
        insertNew(rows);
        updateChanged(rows);
    }
    if (count() != before)
        Q_EMIT countChanged();
}

void RowModel::removeMissing(const QHash<QString, int> &targets)
{
    // From the end, one signal per run of neighbouring rows. The rows passed so far wait
    // behind the gap, which grows by each run taken out; one shift at the end closes it.
    m_gapAt = m_rows.size();
    m_gapSize = 0;
    int last = count() - 1;
    while (last >= 0) {
        if (targets.contains(m_rows[size_t(last)].key)) {
            if (m_gapSize > 0)
                m_rows[size_t(last) + m_gapSize] = std::move(m_rows[size_t(last)]);
            m_gapAt = size_t(last);
            --last;
            continue;
        }
        int first = last;
        while (first > 0 && !targets.contains(m_rows[size_t(first - 1)].key))
            --first;
        beginRemoveRows({}, first, last);
        m_gapAt = size_t(first);
        m_gapSize += size_t(last - first + 1);
        endRemoveRows();
        last = first - 1;
    }
    m_rows.erase(m_rows.begin(), m_rows.begin() + qsizetype(m_gapSize));
    m_gapAt = m_gapSize = 0;
}

void RowModel::moveRow(int from, int destination)
{
    beginMoveRows({}, from, from, {}, destination);
    Row row = std::move(m_rows[size_t(from)]);
    m_rows.erase(m_rows.begin() + from);
    m_rows.insert(m_rows.begin() + (destination > from ? destination - 1 : destination), std::move(row));
    endMoveRows();
}

void RowModel::reorderKept(const QHash<QString, int> &targets)
{
    // Every row left is also in the new list. The most rows that already stand in the new
    // order (a longest increasing subsequence) stay put; each other row moves, in new
    // order, to just behind the row that precedes it there, so the fewest rows move.
    std::vector<int> order;
    order.reserve(m_rows.size());
    for (const Row &row : m_rows)
        order.push_back(targets.value(row.key));
    if (std::is_sorted(order.begin(), order.end()))
        return; // the usual case (rows only left or came): nothing moves
    const std::vector<int> stayPositions = longestIncreasing(order);
    QSet<int> staying;
    for (int position : stayPositions)
        staying.insert(order[size_t(position)]);

    std::vector<int> toMove;
    for (int target : order) {
        if (!staying.contains(target))
            toMove.push_back(target);
    }
    std::sort(toMove.begin(), toMove.end());

    for (int target : toMove) {
        // Every row that comes before it in the new order is in place by now; the
        // row goes just behind the last of them.
        int anchor = -1;
        int anchorTarget = -1;
        int from = -1;
        for (int i = 0; i < count(); ++i) {
            const int t = targets.value(m_rows[size_t(i)].key);
            if (t == target) {
                from = i;
            } else if (t < target && t > anchorTarget) {
                anchor = i;
                anchorTarget = t;
            }
        }
        const int destination = anchor + 1;
        if (destination != from && destination != from + 1)
            moveRow(from, destination);
    }
}

void RowModel::insertNew(std::vector<Row> &rows)
{
    // The rows left now stand in the new order, so each run of new rows goes in at its
    // own position: up to the next row that is already shown. The rows left move to the
    // back first; the gap in front of them is filled run by run from the front.
    const size_t kept = m_rows.size();
    if (rows.size() == kept)
        return; // every new row is shown already
    m_rows.resize(rows.size());
    std::move_backward(m_rows.begin(), m_rows.begin() + qsizetype(kept), m_rows.end());
    m_gapAt = 0;
    m_gapSize = rows.size() - kept;
    int i = 0;
    while (m_gapSize > 0) {
        const bool shownFollows = i < count();
        if (shownFollows && shown(i).key == rows[size_t(i)].key) {
            m_rows[size_t(i)] = std::move(m_rows[size_t(i) + m_gapSize]);
            m_gapAt = size_t(++i);
            continue;
        }
        int end = i + 1;
        while (end < int(rows.size()) && !(shownFollows && shown(i).key == rows[size_t(end)].key))
            ++end;
        beginInsertRows({}, i, end - 1);
        std::copy(rows.begin() + i, rows.begin() + end, m_rows.begin() + i);
        m_gapAt = size_t(end);
        m_gapSize -= size_t(end - i);
        endInsertRows();
        i = end;
    }
    m_gapAt = 0;
}

void RowModel::updateChanged(std::vector<Row> &rows)
{
    for (int i = 0; i < count(); ++i) {
        Row &current = m_rows[size_t(i)];
        Row &next = rows[size_t(i)];
        if (current.values.constData() == next.values.constData())
            continue; // the same shared values: unchanged without comparing
        QList<int> changed;
        for (int v = 0; v < current.values.size(); ++v) {
            if (current.values[v] != next.values[v])
                changed.append(firstValueRole + v);
        }
        if (changed.isEmpty())
            continue;
        current.values = std::move(next.values);
        const QModelIndex at = index(i);
        Q_EMIT dataChanged(at, at, changed);
    }
}
