#pragma once

// The household's data in SQLite. Rows keep the columns the server queries on;
// descriptive members that only travel to the client live in a JSON "data" column.

#include <QJsonObject>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace plocktorn::devserver {

// A statement that failed. It ends whatever the server was doing (a request, a job step);
// the open transaction is rolled back by its guard.
struct StoreError {
    enum Kind { Busy, Constraint, Other };
    Kind kind = Other;
    QString message;
};

class Store {
public:
    Store();
    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    // Empty path: a fresh database in memory. Returns true when the schema was
    // just created, so the caller seeds it. A write lock held elsewhere is waited
    // for at most busyMs before the statement fails.
    bool open(const QString &path, QString *error, bool *created, int busyMs = 2000);

    // One statement with positional binds; a failure is reported on stderr and thrown as StoreError.
    QList<QVariantMap> all(const QString &sql, const QVariantList &binds = {});
    std::optional<QVariantMap> one(const QString &sql, const QVariantList &binds = {});
    QVariant scalar(const QString &sql, const QVariantList &binds = {});
    // Returns the last insert id (or the number of rows affected for updates, as the second).
    qint64 exec(const QString &sql, const QVariantList &binds = {}, int *rowsAffected = nullptr);

    // All or nothing: changes made while a guard lives are kept only when the outermost
    // guard commits. Inner guards join the outer transaction.
    class Transaction {
    public:
        explicit Transaction(Store &store);
        ~Transaction();
        Transaction(const Transaction &) = delete;
        Transaction &operator=(const Transaction &) = delete;
        void commit(); // throws StoreError when the database refuses it

    private:
        Store &m_store;
        bool m_done = false;
    };

    QString setting(const QString &key, const QString &fallback = {});
    void setSetting(const QString &key, const QString &value);

    static QJsonObject dataOf(const QVariantMap &row); // the row's "data" column as an object

private:
    bool createSchema();
    void begin();
    void end(bool commit);
    QString m_connection;
    int m_depth = 0;
    bool m_innerFailed = false;
};

} // namespace plocktorn::devserver
