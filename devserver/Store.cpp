#include "Store.h"

#include "Json.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <cstdio>

namespace plocktorn::devserver {

namespace {

const char *const kSchema[] = {
    "CREATE TABLE users (id INTEGER PRIMARY KEY, username TEXT UNIQUE NOT NULL, display_name TEXT NOT NULL,"
    " role TEXT NOT NULL, is_active INTEGER NOT NULL DEFAULT 1, password_hash TEXT, simple_mode INTEGER NOT NULL "
    "DEFAULT 0,"
    " electronics_enabled INTEGER NOT NULL DEFAULT 0, ai_credit_limit_sek REAL, created_at TEXT NOT NULL, activated_at "
    "TEXT)",
    "CREATE TABLE tokens (token_hash TEXT PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users(id), kind TEXT NOT "
    "NULL,"
    " expires_at INTEGER NOT NULL, revoked INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL)",
    "CREATE TABLE activation_codes (id INTEGER PRIMARY KEY, code_hash TEXT UNIQUE NOT NULL, user_id INTEGER NOT NULL "
    "REFERENCES users(id),"
    " expires_at TEXT NOT NULL, used_at TEXT, created_at TEXT NOT NULL)",
    "CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
    "CREATE TABLE finds (id INTEGER PRIMARY KEY, public_id TEXT UNIQUE NOT NULL, owner_id INTEGER NOT NULL REFERENCES "
    "users(id),"
    " kind TEXT NOT NULL, status TEXT NOT NULL, created_at TEXT NOT NULL, deleted_at TEXT, data TEXT NOT NULL DEFAULT "
    "'{}')",
    "CREATE TABLE images (id INTEGER PRIMARY KEY, find_id INTEGER NOT NULL REFERENCES finds(id) ON DELETE CASCADE,"
    " candidate_id INTEGER, file_name TEXT NOT NULL, content_type TEXT NOT NULL, width INTEGER NOT NULL, height "
    "INTEGER NOT NULL,"
    " bytes BLOB NOT NULL, created_at TEXT NOT NULL)",
    "CREATE TABLE candidates (id INTEGER PRIMARY KEY, find_id INTEGER NOT NULL REFERENCES finds(id) ON DELETE CASCADE,"
    " object_number INTEGER NOT NULL, decision TEXT NOT NULL DEFAULT 'undecided', derived_find_id INTEGER, data TEXT "
    "NOT NULL DEFAULT '{}')",
    "CREATE TABLE components (id INTEGER PRIMARY KEY, find_id INTEGER NOT NULL REFERENCES finds(id) ON DELETE CASCADE,"
    " data TEXT NOT NULL DEFAULT '{}')",
    "CREATE TABLE jobs (id INTEGER PRIMARY KEY, find_id INTEGER NOT NULL REFERENCES finds(id) ON DELETE CASCADE,"
    " kind TEXT NOT NULL, status TEXT NOT NULL, candidate_id INTEGER, rerun_requested INTEGER NOT NULL DEFAULT 0, "
    "error TEXT,"
    " requested_by INTEGER, created_at TEXT NOT NULL, started_at TEXT, finished_at TEXT)",
    "CREATE TABLE ai_runs (id INTEGER PRIMARY KEY, find_id INTEGER REFERENCES finds(id) ON DELETE SET NULL, user_id "
    "INTEGER NOT NULL,"
    " app TEXT NOT NULL DEFAULT 'plocktorn', kind TEXT NOT NULL, model_requested TEXT, model_reported TEXT,"
    " estimated_cost_sek REAL NOT NULL, web_search_calls INTEGER NOT NULL DEFAULT 0, completed_at TEXT NOT NULL, "
    "snapshot TEXT)",
    "CREATE TABLE book_entries (id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users(id), title TEXT NOT "
    "NULL,"
    " author TEXT, list_type TEXT NOT NULL, created_at TEXT NOT NULL)",
    "CREATE TABLE sale_drafts (id INTEGER PRIMARY KEY, find_id INTEGER UNIQUE NOT NULL REFERENCES finds(id) ON DELETE "
    "CASCADE,"
    " status TEXT NOT NULL DEFAULT 'draft', created_at TEXT NOT NULL, updated_at TEXT NOT NULL, sold_at TEXT, data "
    "TEXT NOT NULL DEFAULT '{}')",
    "CREATE TABLE sale_images (sale_id INTEGER NOT NULL REFERENCES sale_drafts(id) ON DELETE CASCADE,"
    " image_id INTEGER NOT NULL REFERENCES images(id) ON DELETE CASCADE, position INTEGER NOT NULL, PRIMARY KEY "
    "(sale_id, image_id))",
};

// Tables added after the first release; made on every start so older databases gain them.
const char *const kLaterTables[] = {
    "CREATE TABLE IF NOT EXISTS idempotency_keys (user_id INTEGER NOT NULL REFERENCES users(id),"
    " key TEXT NOT NULL, find_id INTEGER NOT NULL REFERENCES finds(id) ON DELETE CASCADE, created_at TEXT NOT NULL,"
    " PRIMARY KEY (user_id, key))",
};

} // namespace

Store::Store() : m_connection(QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

Store::~Store()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

bool Store::open(const QString &path, QString *error, bool *created)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(path.isEmpty() ? QStringLiteral(":memory:") : path);
    if (!db.open()) {
        *error = db.lastError().text();
        return false;
    }
    exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    const bool fresh = !db.tables().contains(QStringLiteral("users"));
    *created = fresh;
    if (fresh && !createSchema()) {
        *error = QStringLiteral("schema could not be created");
        return false;
    }
    for (const char *sql : kLaterTables) {
        QSqlQuery query(db);
        if (!query.exec(QString::fromLatin1(sql))) {
            *error = query.lastError().text();
            return false;
        }
    }
    return true;
}

bool Store::createSchema()
{
    QSqlDatabase db = QSqlDatabase::database(m_connection);
    db.transaction();
    for (const char *sql : kSchema) {
        QSqlQuery query(db);
        if (!query.exec(QString::fromLatin1(sql))) {
            std::fprintf(stderr, "schema: %s\n", qPrintable(query.lastError().text()));
            db.rollback();
            return false;
        }
    }
    return db.commit();
}

static bool runQuery(QSqlQuery &query, const QString &sql, const QVariantList &binds)
{
    if (!query.prepare(sql)) {
        std::fprintf(stderr, "sql prepare failed: %s\n", qPrintable(query.lastError().text()));
        return false;
    }
    for (const QVariant &value : binds)
        query.addBindValue(value);
    if (!query.exec()) {
        std::fprintf(stderr, "sql failed: %s\n", qPrintable(query.lastError().text()));
        return false;
    }
    return true;
}

QList<QVariantMap> Store::all(const QString &sql, const QVariantList &binds)
{
    QSqlQuery query(QSqlDatabase::database(m_connection));
    QList<QVariantMap> rows;
    if (!runQuery(query, sql, binds))
        return rows;
    while (query.next()) {
        const QSqlRecord record = query.record();
        QVariantMap row;
        for (int i = 0; i < record.count(); ++i)
            row.insert(record.fieldName(i), record.value(i));
        rows.append(row);
    }
    return rows;
}

std::optional<QVariantMap> Store::one(const QString &sql, const QVariantList &binds)
{
    const QList<QVariantMap> rows = all(sql, binds);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

QVariant Store::scalar(const QString &sql, const QVariantList &binds)
{
    QSqlQuery query(QSqlDatabase::database(m_connection));
    if (!runQuery(query, sql, binds) || !query.next())
        return {};
    return query.value(0);
}

qint64 Store::exec(const QString &sql, const QVariantList &binds, int *rowsAffected)
{
    QSqlQuery query(QSqlDatabase::database(m_connection));
    if (!runQuery(query, sql, binds))
        return -1;
    if (rowsAffected)
        *rowsAffected = query.numRowsAffected();
    return query.lastInsertId().toLongLong();
}

bool Store::transaction()
{
    return QSqlDatabase::database(m_connection).transaction();
}
bool Store::commit()
{
    return QSqlDatabase::database(m_connection).commit();
}

QString Store::setting(const QString &key, const QString &fallback)
{
    const QVariant value = scalar(QStringLiteral("SELECT value FROM settings WHERE key = ?"), {key});
    return value.isValid() ? value.toString() : fallback;
}

void Store::setSetting(const QString &key, const QString &value)
{
    // An empty value means "not set"; the driver would bind it as NULL anyway.
    if (value.isEmpty()) {
        exec(QStringLiteral("DELETE FROM settings WHERE key = ?"), {key});
        return;
    }
    exec(QStringLiteral(
             "INSERT INTO settings (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
         {key, value});
}

QJsonObject Store::dataOf(const QVariantMap &row)
{
    return parseObject(row.value(QStringLiteral("data")).toString().toUtf8());
}

} // namespace plocktorn::devserver
