/*
 * Checks that RowModel turns a whole new list of rows into the signals a view needs, and no more.
 * setRows() gets the wanted list and matches it by key with the rows shown: keys that come or go
 * give inserts and removals, a new order gives moves, and changed values give dataChanged. Test
 * rows mostly come from a string with one character per key, so lists can be written and compared
 * as strings. Mirror follows the signals as a view would, while QAbstractItemModelTester watches
 * the general rules for item models.
 */
#include "TestEnv.h"
#include "views/RowModel.h"

#include <QAbstractItemModelTester>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

using Rows = std::vector<RowModel::Row>;

// Rows "a", "b", … whose title is the key in capitals and whose flag is off.
Rows rows(const QString &keys)
{
    // Values stand in the order of the names given to the model: title at index 0, selected at
    // index 1. "ab" gives a row a with "A" and a row b with "B".
    Rows result;
    for (const QChar key : keys)
        result.push_back({QString(key), {QString(key.toUpper()), false}});
    return result;
}

// Position i in the result is row i as long as each key is one character; longer keys would run
// together.
QString keysOf(const RowModel &model)
{
    QString result;
    for (int i = 0; i < model.count(); ++i)
        result += model.keyAt(i);
    return result;
}

// What a view sees: a copy of the keys kept up to date from the model's signals alone.
// After each signal it also reads the whole model back, as a view may at that moment:
// every row must show its own key and, for rows made by rows(), its own title.
class Mirror {
public:
    // Takes the present keys as its start, so rows set before this do not count as inserts. The
    // connections belong to the model and not to the mirror, so the mirror must be alive whenever
    // the model changes later on.
    explicit Mirror(RowModel &model) : m_model(model), m_keys(keysOf(model))
    {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model,
                         [this](const QModelIndex &, int first, int last) {
                             // first and last are places in the list after the insert. Going
                             // upwards, all keys before i are in place when i is put in.
                             for (int i = first; i <= last; ++i)
                                 m_keys.insert(i, m_model.keyAt(i));
                             ++inserts;
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &model,
                         [this](const QModelIndex &, int first, int last) {
                             // last is included in the range, hence the + 1.
                             m_keys.remove(first, last - first + 1);
                             ++removes;
                         });
        // Qt gives the destination as a place in the list before the move. Going down, the moved
        // rows have left a gap above it, so their number is taken off: "abcde" with a moved to 5
        // becomes "bcde", and a goes in at 5 - 1 = 4, giving "bcdea". Going up, the place holds as
        // it is.
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, &model,
                         [this](const QModelIndex &, int first, int last, const QModelIndex &, int destination) {
                             const QString moving = m_keys.mid(first, last - first + 1);
                             m_keys.remove(first, moving.size());
                             m_keys.insert(destination > first ? destination - moving.size() : destination, moving);
                             ++moves;
                         });
        // A reset says nothing of what changed, so the keys are read afresh. Tests count resets
        // because a view loses its delegates and indexes on one.
        QObject::connect(&model, &QAbstractItemModel::modelReset, &model, [this] {
            m_keys = keysOf(m_model);
            ++resets;
        });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &model,
                         [this](const QModelIndex &top, const QModelIndex &bottom, const QList<int> &roles) {
                             // Counts rows, not signals: one signal for rows 2 to 4 adds 3.
                             // changedRoles keeps the roles of the latest signal only.
                             changedRows += bottom.row() - top.row() + 1;
                             changedRoles = roles;
                         });
        // Connected last: checked once the copy above has taken the signal in.
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            QObject::connect(&model, signal, &model, [this] { checkReadBack(); });
        // Kept out of the loop above because rowsMoved has other parameters, so its pointer is of
        // another type.
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, &model, [this] { checkReadBack(); });
    }
    QString keys() const { return m_keys; }
    int inserts = 0, removes = 0, moves = 0, resets = 0, changedRows = 0;
    // Signals after which the model read back differently from the view's copy.
    int wrongReadBacks = 0;
    QList<int> changedRoles;

private:
    // Compares the model with the copy in the middle of a setRows(), after each single insert,
    // removal or move. The title must be the key in capitals, so a mirror fits only tests that
    // leave the titles alone; a changed flag does no harm.
    void checkReadBack()
    {
        const int title = m_model.role("title");
        bool right = keysOf(m_model) == m_keys && m_model.rowCount() == m_keys.size();
        // Stops at the first wrong row, so one signal adds at most 1 to wrongReadBacks.
        for (int i = 0; right && i < m_model.count(); ++i)
            right = m_model.data(m_model.index(i), title) == QVariant(m_model.keyAt(i).toUpper());
        wrongReadBacks += right ? 0 : 1;
    }

    RowModel &m_model;
    QString m_keys;
};

} // namespace

class TestRowModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rolesAndData()
    {
        RowModel model({"title", "selected"});
        model.setRows(rows(QStringLiteral("ab")));
        const QHash<int, QByteArray> names = model.roleNames();
        // Two names give three roles: the key always has Qt::UserRole, and the named ones come
        // besides it.
        QCOMPARE(names.size(), 3);
        QCOMPARE(names.value(Qt::UserRole), QByteArray("key"));
        const int title = model.role("title");
        QCOMPARE(names.value(title), QByteArray("title"));
        QCOMPARE(model.role("missing"), -1);
        QCOMPARE(model.data(model.index(1), title), QVariant(QStringLiteral("B")));
        QCOMPARE(model.data(model.index(1), Qt::UserRole), QVariant(QStringLiteral("b")));
        QCOMPARE(model.data(model.index(1), model.role("selected")), QVariant(false));
        QCOMPARE(model.indexOfKey(QStringLiteral("b")), 1);
        QCOMPARE(model.indexOfKey(QStringLiteral("z")), -1);
        // A row past the end gives an empty key, and an unknown key or role name gives -1.
        QCOMPARE(model.keyAt(5), QString());
    }

    // Each step's signals, applied by a view, give the new list; the model stays valid
    // throughout; the number of signals is the least the change needs.
    void diffs_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("inserts");
        QTest::addColumn<int>("removes");
        QTest::addColumn<int>("moves");
        QTest::newRow("same") << "abcd"
                              << "abcd" << 0 << 0 << 0;
        // Neighbouring rows go in one signal, so three new rows are a single insert.
        QTest::newRow("fill empty") << ""
                                    << "abc" << 1 << 0 << 0;
        QTest::newRow("clear") << "abc"
                               << "" << 0 << 1 << 0;
        // c goes and x and y come in its place: one removal and one insert, as rows with different
        // keys are never treated as the same row.
        QTest::newRow("insert in the middle") << "abcd"
                                              << "abxyd" << 1 << 1 << 0;
        QTest::newRow("two separate inserts") << "abc"
                                              << "xabyc" << 2 << 0 << 0;
        QTest::newRow("two separate removals") << "abcde"
                                               << "bd" << 0 << 3 << 0;
        QTest::newRow("append") << "ab"
                                << "abcd" << 1 << 0 << 0;
        // Moving e alone is enough; moving a, b, c and d past it would take more.
        QTest::newRow("last to first") << "abcde"
                                       << "eabcd" << 0 << 0 << 1;
        QTest::newRow("first to last") << "abcde"
                                       << "bcdea" << 0 << 0 << 1;
        // a, e and one of b, c and d can stay in place, so the other two have to move.
        QTest::newRow("swap two") << "abcde"
                                  << "adcbe" << 0 << 0 << 2;
        // In a reversed list no two rows keep their order, so only one can stay and 5 - 1 = 4
        // move.
        QTest::newRow("reverse") << "abcde"
                                 << "edcba" << 0 << 0 << 4;
        // a goes alone and d with e, two removals; x and y come apart, two inserts; b, c, f
        // becomes f, c, b, where one row stays and two move.
        QTest::newRow("everything") << "abcdef"
                                    << "xfcyb" << 2 << 2 << 2;
        QTest::newRow("all new") << "abc"
                                 << "xyz" << 1 << 1 << 0;
        // Many runs, so rows pass the gap left behind by earlier runs.
        QTest::newRow("every other goes") << "abcdefghij"
                                          << "bdfhj" << 0 << 5 << 0;
        QTest::newRow("every other comes back") << "bdfhj"
                                                << "abcdefghij" << 5 << 0 << 0;
        QTest::newRow("both ends go") << "abcdefgh"
                                      << "cdef" << 0 << 2 << 0;
        QTest::newRow("both ends come") << "cdef"
                                        << "abcdefgh" << 2 << 0 << 0;
        // a, c, e and the pair gh go, four removals, while x, y and z each come between or after
        // rows that stay, three inserts.
        QTest::newRow("runs go and come in one step") << "abcdefgh"
                                                      << "bxdyfz" << 3 << 4 << 0;
    }
    void diffs()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        RowModel model({"title", "selected"});
        // Made before the first setRows(), so the filling is watched as well. Broken model rules
        // are reported as failures of this test.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRows(rows(before));
        // The mirror and the spy start after the filling, so they count the second setRows()
        // alone.
        Mirror mirror(model);
        QSignalSpy counts(&model, &RowModel::countChanged);
        model.setRows(rows(after));
        QCOMPARE(keysOf(model), after);
        QCOMPARE(mirror.keys(), after);
        QCOMPARE(mirror.resets, 0);
        QCOMPARE(mirror.wrongReadBacks, 0);
        // rows() gives a key the same values in both lists, so rows that stay or move have nothing
        // to report.
        QCOMPARE(mirror.changedRows, 0);
        QTEST(mirror.inserts, "inserts");
        QTEST(mirror.removes, "removes");
        QTEST(mirror.moves, "moves");
        // Sent once for the whole step, and only if the number of rows differs. "everything" goes
        // from 6 rows to 5 through four inserts and removals, yet gives one signal; "all new" ends
        // on 3 as it began and gives none.
        QCOMPARE(counts.size(), before.size() == after.size() ? 0 : 1);
    }

    // Many random changes: the view's copy always matches, the tester never objects.
    void randomChanges()
    {
        RowModel model({"title", "selected"});
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        Mirror mirror(model);
        // A fixed seed, so a failing round comes back in the next run.
        QRandomGenerator random(20260501);
        const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
        for (int round = 0; round < 300; ++round) {
            QString next = alphabet;
            std::shuffle(next.begin(), next.end(), random);
            // bounded() leaves out its upper limit, so the length is 0 to 26, from an empty list
            // to the full alphabet.
            next.truncate(int(random.bounded(alphabet.size() + 1)));
            Rows nextRows = rows(next);
            // Flags change in the same step as the order, so values have to be compared with the
            // right row after it has moved.
            for (RowModel::Row &row : nextRows)
                row.values[1] = random.bounded(2) == 1;
            model.setRows(nextRows);
            QCOMPARE(mirror.keys(), next);
            QCOMPARE(mirror.wrongReadBacks, 0);
            for (int i = 0; i < model.count(); ++i)
                QCOMPARE(model.data(model.index(i), model.role("selected")), nextRows[size_t(i)].values[1]);
            // The tester records its failures without leaving this function, so the loop has to
            // look for them itself.
            if (QTest::currentTestFailed())
                return;
        }
        QCOMPARE(mirror.resets, 0);
    }

    // A long list narrowed to scattered rows and widened again (as a search does): one
    // signal per run of neighbouring rows, and every row reads right after each of them.
    void longListLosesAndRegainsScatteredRuns()
    {
        QString all;
        for (int i = 0; i < 3000; ++i)
            all += QChar(0x4E00 + i); // one character per key, so the copy stays a string
        QString some;
        int runs = 0;
        // Starts as true so that a run beginning at the very first row is counted. With go, go,
        // stay, go the count is 2.
        bool previousStays = true;
        QRandomGenerator random(7);
        for (const QChar key : all) {
            const bool stays = random.bounded(3) == 0;
            if (stays)
                some += key;
            else if (previousStays)
                ++runs;
            previousStays = stays;
        }
        RowModel model({"title", "selected"});
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRows(rows(all));
        Mirror mirror(model);
        model.setRows(rows(some));
        QCOMPARE(mirror.keys(), some);
        // One removal per run of neighbours, not per row.
        QCOMPARE(mirror.removes, runs);
        model.setRows(rows(all));
        QCOMPARE(mirror.keys(), all);
        // The rows come back into the same gaps, so widening takes as many inserts as narrowing
        // took removals.
        QCOMPARE(mirror.inserts, runs);
        QCOMPARE(mirror.wrongReadBacks, 0);
        QCOMPARE(mirror.moves + mirror.resets + mirror.changedRows, 0);
    }

    // Rows handed in again from the caller's own copies (their values shared with the
    // shown ones) signal nothing; a copy changed since signals that row alone.
    void rowsSharedWithTheCallersCopies()
    {
        RowModel model({"title", "selected"});
        Rows cache = rows(QStringLiteral("abcd"));
        model.setRows(cache);
        Mirror mirror(model);
        model.setRows(cache);
        QCOMPARE(mirror.changedRows, 0);
        // This write must not reach the row the model shows. If it did, the next setRows() would
        // find both alike and signal nothing, and the view would keep the old flag.
        cache[1].values[1] = true;
        model.setRows(cache);
        QCOMPARE(mirror.changedRows, 1);
        // The title of the row is unchanged, so only the role of the flag may be named.
        QCOMPARE(mirror.changedRoles, QList<int>{model.role("selected")});
        QCOMPARE(model.data(model.index(1), model.role("selected")), QVariant(true));
        QCOMPARE(model.data(model.index(2), model.role("selected")), QVariant(false));
    }

    void oneChangedRowSignalsOnlyThatRowAndRole()
    {
        RowModel model({"title", "selected"});
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRows(rows(QStringLiteral("abcd")));
        Mirror mirror(model);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        Rows next = rows(QStringLiteral("abcd"));
        next[2].values[1] = true;
        model.setRows(next);
        QCOMPARE(changes.size(), 1);
        // The first two arguments of the signal are the top and bottom index; both on row 2 means
        // that no neighbour was included.
        QCOMPARE(changes[0][0].toModelIndex().row(), 2);
        QCOMPARE(changes[0][1].toModelIndex().row(), 2);
        QCOMPARE(mirror.changedRoles, QList<int>{model.role("selected")});
        QCOMPARE(mirror.inserts + mirror.removes + mirror.moves + mirror.resets, 0);
        QCOMPARE(model.data(model.index(2), model.role("selected")), QVariant(true));
    }

    // Moved rows keep their persistent indexes (what views use to keep their delegates),
    // and a moved row whose texts changed is reported at its new place.
    void reorderKeepsPersistentIndexes()
    {
        RowModel model({"title", "selected"});
        model.setRows(rows(QStringLiteral("abcde")));
        const QPersistentModelIndex b(model.index(1));
        const QPersistentModelIndex e(model.index(4));
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        Rows next = rows(QStringLiteral("ebdca"));
        next[1].values[0] = QStringLiteral("B2");
        model.setRows(next);
        // In "abcde" b is row 1 and e is row 4; in "ebdca" they are rows 1 and 0. An index that
        // held on to its number would show a in place of e.
        QCOMPARE(b.row(), 1);
        QCOMPARE(e.row(), 0);
        QCOMPARE(b.data(model.role("title")), QVariant(QStringLiteral("B2")));
        QCOMPARE(changes.size(), 1);
        // The row number is that of the new list, where a view looks it up when the signal comes.
        QCOMPARE(changes[0][0].toModelIndex().row(), 1);
    }

    void repeatedKeysRebuild()
    {
        RowModel model({"title", "selected"});
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRows(rows(QStringLiteral("ab")));
        Mirror mirror(model);
        // Must stand before the call that warns. Qt Test also fails the test if this exact message
        // never comes.
        QTest::ignoreMessage(QtWarningMsg, "RowModel: rows with the same key; the view is rebuilt");
        // With a in two places a key no longer points out one row, so the rows cannot be matched
        // and the model resets.
        model.setRows(rows(QStringLiteral("abca")));
        QCOMPARE(mirror.resets, 1);
        QCOMPARE(keysOf(model), QStringLiteral("abca"));
        // Going on from a list with repeated keys must work too; whether by reset or by single
        // signals is left open here.
        model.setRows(rows(QStringLiteral("cb")));
        QCOMPARE(mirror.keys(), QStringLiteral("cb"));
    }

    void typedItems()
    {
        struct Item {
            int id;
            double price;
        };
        RowModel model({"price"});
        const QList<Item> items{{7, 12.5}, {3, 1.0}};
        // This form of setRows() takes the caller's items and a function that makes a row of each.
        // The order of the items is kept, so the keys read "73", not sorted.
        model.setRows(items, [](const Item &item) { return RowModel::Row{QString::number(item.id), {item.price}}; });
        QCOMPARE(keysOf(model), QStringLiteral("73"));
        QCOMPARE(model.data(model.index(0), model.role("price")), QVariant(12.5));
        model.clear();
        QCOMPARE(model.count(), 0);
    }

    // A real ListView: after a reorder and a change of one row's text, the rows on
    // screen are still drawn by the delegates they had, showing the new text.
    void listViewKeepsDelegates()
    {
        // Declared before the engine and the window, so it is destroyed after them and the view
        // never outlives its model.
        RowModel model({"title", "selected"});
        model.setRows(rows(QStringLiteral("abcdef")));
        QQmlEngine engine;
        // The delegate's required properties are filled from the roles of the same names, key and
        // title. Six rows of 20 make 120 of the window's 400 in height, so each row has room on
        // screen and a delegate to compare.
        const std::unique_ptr<QQuickWindow> window = showQmlWindow(engine, R"(
            import QtQuick
            Window {
                width: 200; height: 400; visible: true
                property alias list: list
                ListView {
                    id: list
                    anchors.fill: parent
                    delegate: Text {
                        required property string key
                        required property string title
                        height: 20
                        text: title
                    }
                }
            })");
        QVERIFY(window);
        auto *list = window->property("list").value<QQuickItem *>();
        list->setProperty("model", QVariant::fromValue(&model));
        QTRY_VERIFY(list->property("count").toInt() == 6);

        // Calls the view's itemAtIndex by name through the meta-object, as ListView has no public
        // C++ class. The result stays null for a row without a delegate.
        auto delegateAt = [list](int row) {
            QQuickItem *item = nullptr;
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, row));
            return item;
        };
        // Guarded: a rebuilt view deletes the old delegates.
        const QPointer<QQuickItem> a = delegateAt(0);
        // d goes from row 3 to row 0 and a from row 0 to row 5 in "dbcfea", so both have to be
        // found at new places.
        const QPointer<QQuickItem> d = delegateAt(3);
        QVERIFY(a && d);

        Rows next = rows(QStringLiteral("dbcfea"));
        next[0].values[0] = QStringLiteral("Dee");
        model.setRows(next);
        // The view may lay its rows out later than the signals, so this is retried. Comparing
        // pointers shows that the item was moved and not made again with the same text.
        QTRY_VERIFY(d && delegateAt(0) == d);
        QVERIFY(a && delegateAt(5) == a);
        QTRY_COMPARE(d->property("text").toString(), QStringLiteral("Dee"));
    }
};

// QTEST_MAIN and not the guiless form, because the ListView test opens a window and needs a GUI
// application.
QTEST_MAIN(TestRowModel)
#include "test_row_model.moc"
