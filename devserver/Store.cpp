/*
 * Wraps one SQLite connection, creates its tables and runs the SQL of the rest of the server.
 * open() must succeed before any query is made. The query methods all go through runQuery, which
 * turns a failure into a thrown StoreError, while open() reports through its return value and
 * *error. Transactions nest by counting: begin and end share m_depth and m_innerFailed, and the
 * outermost level alone talks to SQLite. Callers use the Transaction class, which rolls back when
 * it is destroyed without a commit.
 */
#include "Store.h"

#include "Json.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <cstdio>

namespace plocktorn::devserver {

namespace {

// Run only when the database is new, so an edit here does not reach an existing one; a table added
// later belongs in the list below. Deleting a find also removes its images, candidates,
// components, jobs and sale draft, while ai_runs rows remain with find_id set to NULL, which keeps
// their costs.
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
    // user_id: the owner of the find the key made (the sender in databases from before).
    "CREATE TABLE IF NOT EXISTS idempotency_keys (user_id INTEGER NOT NULL REFERENCES users(id),"
    " key TEXT NOT NULL, find_id INTEGER NOT NULL REFERENCES finds(id) ON DELETE CASCADE, created_at TEXT NOT NULL,"
    " PRIMARY KEY (user_id, key))",
    // The answer each keyed photo upload got, per find: a repeat gets it again.
    "CREATE TABLE IF NOT EXISTS image_idempotency_keys (find_id INTEGER NOT NULL REFERENCES finds(id) ON DELETE "
    "CASCADE,"
    " key TEXT NOT NULL, image_id INTEGER NOT NULL REFERENCES images(id) ON DELETE CASCADE, answer TEXT NOT NULL,"
    " created_at TEXT NOT NULL, PRIMARY KEY (find_id, key))",
};

} // namespace

// Qt keeps connections in a global list by name. A random name lets several stores exist in one
// process without taking over each other's connection.
Store::Store() : m_connection(QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

Store::~Store()
{
    {
        // The inner block makes this handle go out of scope before removeDatabase, which warns
        // about a connection still in use if a QSqlDatabase copy remains. The false argument keeps
        // the lookup from opening a closed connection just to close it.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

// An empty path gives an in-memory database that vanishes with the connection. busyMs is how long
// SQLite waits for another connection's lock before a statement fails as busy. *created tells the
// caller whether the tables were new, and it is set only once the connection works.
bool Store::open(const QString &path, QString *error, bool *created, int busyMs)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(path.isEmpty() ? QStringLiteral(":memory:") : path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyMs));
    if (!db.open()) {
        *error = db.lastError().text();
        return false;
    }
    // SQLite leaves foreign keys unenforced unless each connection asks for them. Without this the
    // REFERENCES and ON DELETE CASCADE rules would do nothing, and deleting a find would leave its
    // rows behind.
    QSqlQuery pragma(db);
    if (!pragma.exec(QStringLiteral("PRAGMA foreign_keys = ON"))) {
        *error = pragma.lastError().text();
        return false;
    }
    // The users table stands for the whole schema. That works because createSchema makes its
    // tables in one transaction: they all exist, or none does and the next start tries again.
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

// Returns false after a rollback if a statement fails. The SQLite message goes to stderr here,
// since open() passes on just a general text.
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

// Logs the error and returns it for the caller to throw. The kind lets callers tell a lock that
// may clear on a new try, codes 5 and 6, from a broken rule such as a duplicate key, code 19.
static StoreError storeError(const QSqlError &error)
{
    std::fprintf(stderr, "sql failed: %s\n", qPrintable(error.text()));
    // SQLite's primary result codes: 5 busy, 6 locked, 19 constraint.
    const QString code = error.nativeErrorCode();
    StoreError failure;
    failure.kind = code == QLatin1String("5") || code == QLatin1String("6") ? StoreError::Busy
        : code == QLatin1String("19")                                       ? StoreError::Constraint
                                                                            : StoreError::Other;
    failure.message = error.text();
    return failure;
}

// Binds follow the order of the question marks in the SQL. The query belongs to the caller, who
// can go on to read rows, the insert id or the affected count from it.
static void runQuery(QSqlQuery &query, const QString &sql, const QVariantList &binds)
{
    if (!query.prepare(sql))
        throw storeError(query.lastError());
    for (const QVariant &value : binds)
        query.addBindValue(value);
    if (!query.exec())
        throw storeError(query.lastError());
}

// An empty list means that no row matched, as a failed statement throws instead. Rows are keyed by
// result column name, so an alias decides the key, and of two columns with the same name the later
// one wins.
QList<QVariantMap> Store::all(const QString &sql, const QVariantList &binds)
{
    QSqlQuery query(QSqlDatabase::database(m_connection));
    QList<QVariantMap> rows;
    runQuery(query, sql, binds);
    while (query.next()) {
        const QSqlRecord record = query.record();
        QVariantMap row;
        for (int i = 0; i < record.count(); ++i)
            row.insert(record.fieldName(i), record.value(i));
        rows.append(row);
    }
    return rows;
}

// Reads the full result and keeps the first row, so a query that can match many rows should carry
// its own ORDER BY and LIMIT.
std::optional<QVariantMap> Store::one(const QString &sql, const QVariantList &binds)
{
    const QList<QVariantMap> rows = all(sql, binds);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

// Gives the first column of the first row, or an invalid QVariant when there is no row; setting()
// relies on that to choose its fallback.
QVariant Store::scalar(const QString &sql, const QVariantList &binds)
{
    QSqlQuery query(QSqlDatabase::database(m_connection));
    runQuery(query, sql, binds);
    if (!query.next())
        return {};
    return query.value(0);
}

// The return value has meaning after an INSERT, where it is the new row's id; after an UPDATE or
// DELETE it should be ignored. rowsAffected may be null.
qint64 Store::exec(const QString &sql, const QVariantList &binds, int *rowsAffected)
{
    QSqlQuery query(QSqlDatabase::database(m_connection));
    runQuery(query, sql, binds);
    if (rowsAffected)
        *rowsAffected = query.numRowsAffected();
    return query.lastInsertId().toLongLong();
}

void Store::begin()
{
    // Only the outermost level starts a transaction, since SQLite refuses a BEGIN inside another.
    // Inner levels just raise the count.
    if (m_depth++ > 0)
        return;
    m_innerFailed = false;
    QSqlQuery query(QSqlDatabase::database(m_connection));
    // Take the write lock at once: a request either gets it or fails before it changes anything.
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        // The Transaction constructor throws here, so its destructor never runs and no end() will
        // follow. The depth must be reset by hand, or the next begin() would take itself for an
        // inner level and never send BEGIN.
        m_depth = 0;
        throw storeError(query.lastError());
    }
}

// An inner level cannot undo its own part, so a failure there is remembered and dooms the whole.
// Example: the outer begin gives depth 1 and the inner 2; the inner ends without commit, giving
// depth 1 and m_innerFailed; the outer commit then reaches 0, rolls back and throws.
void Store::end(bool commit)
{
    if (--m_depth > 0) {
        if (!commit)
            m_innerFailed = true;
        return;
    }
    QSqlQuery query(QSqlDatabase::database(m_connection));
    if (commit && !m_innerFailed && query.exec(QStringLiteral("COMMIT")))
        return;
    // A COMMIT that fails, for instance as busy, can leave the transaction open, so ROLLBACK
    // follows to free the connection for the next BEGIN. The error is read first and thrown only
    // if a commit was asked for, because a plain rollback comes from a destructor, which must not
    // throw.
    const QSqlError error = query.lastError();
    QSqlQuery(QSqlDatabase::database(m_connection)).exec(QStringLiteral("ROLLBACK"));
    if (commit)
        throw m_innerFailed ? StoreError{StoreError::Other, QStringLiteral("inner step failed")} : storeError(error);
}

Store::Transaction::Transaction(Store &store) : m_store(store)
{
    m_store.begin();
}

Store::Transaction::~Transaction()
{
    if (!m_done)
        m_store.end(false);
}

void Store::Transaction::commit()
{
    // Set before end(), which may throw: the destructor then sees the transaction as finished and
    // does not lower the depth a second time.
    m_done = true;
    m_store.end(true);
}

// Since setSetting deletes the row for an empty value, a setting saved as empty reads back as the
// fallback.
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

// The row must come from a SELECT that includes the data column, such as SELECT *. The result is a
// copy, so changes to it have to be written back, as updateSaleData does.
QJsonObject Store::dataOf(const QVariantMap &row)
{
    return parseObject(row.value(QStringLiteral("data")).toString().toUtf8());
}

} // namespace plocktorn::devserver
