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

class Store {
public:
    Store();
    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    // Empty path: a fresh database in memory. Returns true when the schema was
    // just created, so the caller seeds it.
    bool open(const QString &path, QString *error, bool *created);

    // One statement with positional binds; failures are fatal programming errors
    // for constant SQL, so they are reported on stderr and give an empty result.
    QList<QVariantMap> all(const QString &sql, const QVariantList &binds = {});
    std::optional<QVariantMap> one(const QString &sql, const QVariantList &binds = {});
    QVariant scalar(const QString &sql, const QVariantList &binds = {});
    // Returns the last insert id (or the number of rows affected for updates, as the second).
    qint64 exec(const QString &sql, const QVariantList &binds = {}, int *rowsAffected = nullptr);

    bool transaction();
    bool commit();

    QString setting(const QString &key, const QString &fallback = {});
    void setSetting(const QString &key, const QString &value);

    static QJsonObject dataOf(const QVariantMap &row); // the row's "data" column as an object

private:
    bool createSchema();
    QString m_connection;
};

} // namespace plocktorn::devserver
