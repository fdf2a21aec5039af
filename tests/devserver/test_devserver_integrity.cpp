// What the server stores when requests repeat or fail, against the real server
// process on a database file.

#include "ServerProcess.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

const QString kFinds = QStringLiteral("/api/finds");

QJsonObject newFind(int ownerId)
{
    return QJsonObject{{"owner_id", ownerId},
                       {"kind", "second_hand"},
                       {"asking_price", 40.0},
                       {"captured_latitude", QJsonValue()},
                       {"captured_longitude", QJsonValue()},
                       {"purchase_state", "unknown"}};
}

QList<QPair<QByteArray, QByteArray>> keyed(const QByteArray &key)
{
    return {qMakePair(QByteArray("Idempotency-Key"), key)};
}

// A second connection to the server's database file, as another process would hold it.
class OtherConnection {
public:
    explicit OtherConnection(const QString &path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kName);
        db.setDatabaseName(path);
        m_open = db.open();
    }
    ~OtherConnection()
    {
        QSqlDatabase::database(kName).close();
        QSqlDatabase::removeDatabase(kName);
    }
    bool run(const QString &sql)
    {
        QSqlQuery query(QSqlDatabase::database(kName));
        if (!query.exec(sql))
            qWarning() << query.lastError().text();
        return m_open && query.isActive();
    }

private:
    static inline const QString kName = QStringLiteral("other");
    bool m_open = false;
};

} // namespace

class TestDevserverIntegrity : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_db;
    ServerProcess m_server;
    QString m_owner, m_member;
    int m_memberId = 0;

    bool startServer()
    {
        // A short wait for locks, so a locked database fails fast.
        if (!m_server.start({QStringLiteral("--db"), m_db, QStringLiteral("--db-busy-ms"), QStringLiteral("150")}))
            return false;
        m_owner = m_server.login(QStringLiteral("agneta"), QStringLiteral("agneta-losen-1"));
        const QString memberToken = m_server.login(QStringLiteral("cilla"), QStringLiteral("cilla-losen-1"));
        m_member = memberToken;
        m_memberId = m_server.get(QStringLiteral("/api/auth/me"), m_member).object().value("id").toInt();
        return !m_owner.isEmpty() && !m_member.isEmpty() && m_memberId > 0;
    }

    int bookCount(int userId)
    {
        return int(
            m_server.get(QStringLiteral("/api/booklists"), m_owner, QUrlQuery{{"user_id", QString::number(userId)}})
                .array()
                .size());
    }

    QString createdFind()
    {
        return m_server.send("POST", kFinds, m_member, newFind(m_memberId)).object().value("public_id").toString();
    }

    int findCount(const QString &token, int ownerId)
    {
        return int(m_server.get(kFinds, token, QUrlQuery{{"owner_id", QString::number(ownerId)}}).array().size());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_db = m_dir.filePath(QStringLiteral("hushall.sqlite"));
        QVERIFY2(startServer(), m_server.stderrText());
    }

    void repeatedCreateWithKeyMakesOneFind()
    {
        const int before = findCount(m_member, m_memberId);
        const Answer first = m_server.send("POST", kFinds, m_member, newFind(m_memberId), {}, keyed("kö-1"));
        QCOMPARE(first.status, 200);
        const Answer again = m_server.send("POST", kFinds, m_member, newFind(m_memberId), {}, keyed("kö-1"));
        QCOMPARE(again.status, 200);
        QVERIFY(again.isJson());
        QCOMPARE(again.object(), first.object());
        QCOMPARE(findCount(m_member, m_memberId), before + 1);

        // Another key, or none, is another find.
        const Answer other = m_server.send("POST", kFinds, m_member, newFind(m_memberId), {}, keyed("kö-2"));
        QVERIFY(other.object().value("public_id") != first.object().value("public_id"));
        const Answer plain1 = m_server.send("POST", kFinds, m_member, newFind(m_memberId));
        const Answer plain2 = m_server.send("POST", kFinds, m_member, newFind(m_memberId));
        QCOMPARE(plain1.status, 200);
        QVERIFY(plain1.object().value("public_id") != plain2.object().value("public_id"));
        QCOMPARE(findCount(m_member, m_memberId), before + 4);
    }

    void keysBelongToOneUser()
    {
        const Answer mine = m_server.send("POST", kFinds, m_member, newFind(m_memberId), {}, keyed("delad-nyckel"));
        const Answer theirs = m_server.send("POST", kFinds, m_owner, newFind(1), {}, keyed("delad-nyckel"));
        QCOMPARE(theirs.status, 200);
        QVERIFY(theirs.object().value("public_id") != mine.object().value("public_id"));
        QCOMPARE(theirs.object().value("owner_id").toInt(), 1);
    }

    void overlongKeyIsRefused()
    {
        const int before = findCount(m_member, m_memberId);
        const Answer answer
            = m_server.send("POST", kFinds, m_member, newFind(m_memberId), {}, keyed(QByteArray(300, 'k')));
        QCOMPARE(answer.status, 400);
        QVERIFY(!answer.detail().isEmpty());
        QCOMPARE(findCount(m_member, m_memberId), before);
    }

    void keySurvivesARestart()
    {
        const Answer first = m_server.send("POST", kFinds, m_member, newFind(m_memberId), {}, keyed("före-omstart"));
        QCOMPARE(first.status, 200);
        m_server.stop();
        QVERIFY2(startServer(), m_server.stderrText());
        const int before = findCount(m_member, m_memberId);
        const Answer again = m_server.send("POST", kFinds, m_member, newFind(m_memberId), {}, keyed("före-omstart"));
        QCOMPARE(again.status, 200);
        QCOMPARE(again.object().value("public_id"), first.object().value("public_id"));
        QCOMPARE(findCount(m_member, m_memberId), before);
    }

    void bookEntryForUnknownUserIsRefused()
    {
        const Answer answer = m_server.send(
            "POST", QStringLiteral("/api/booklists"), m_owner,
            QJsonObject{
                {"user_id", 99999}, {"title", "Röda rummet"}, {"author", QJsonValue()}, {"list_type", "owned"}});
        QCOMPARE(answer.status, 404);
        QVERIFY(answer.isJson());
        QVERIFY(!answer.detail().isEmpty());
        QCOMPARE(bookCount(99999), 0);
    }

    // Another process holds the write lock: every change fails with a server error and stores nothing.
    void writesUnderAForeignLockFailWhole_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");
        QTest::newRow("change a find") << QByteArray("PATCH") << "/api/finds/{pid}"
                                       << QJsonObject{{"is_favorite", true}, {"title", "Låst"}};
        QTest::newRow("trash a find") << QByteArray("POST") << "/api/finds/{pid}/trash" << QJsonObject();
        QTest::newRow("book entry") << QByteArray("POST") << "/api/booklists"
                                    << QJsonObject{{"user_id", 0}, {"title", "Låst bok"}, {"list_type", "wishlist"}};
        QTest::newRow("create a find") << QByteArray("POST") << "/api/finds" << newFind(0);
        QTest::newRow("sale draft") << QByteArray("POST") << "/api/sales/finds/{pid}" << QJsonObject();
    }

    void writesUnderAForeignLockFailWhole()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        const QString publicId = createdFind();
        QVERIFY(!publicId.isEmpty());
        for (const char *key : {"user_id", "owner_id"})
            if (body.contains(QLatin1String(key)))
                body.insert(QLatin1String(key), m_memberId);
        const QJsonObject findBefore = m_server.get(kFinds + QLatin1Char('/') + publicId, m_member).object();
        const int findsBefore = findCount(m_member, m_memberId);
        const int booksBefore = bookCount(m_memberId);
        const int salesBefore = int(m_server.get(QStringLiteral("/api/sales"), m_member).array().size());

        OtherConnection other(m_db);
        QVERIFY(other.run(QStringLiteral("BEGIN IMMEDIATE")));
        const Answer answer
            = m_server.send(method, QString(path).replace(QStringLiteral("{pid}"), publicId), m_member, body);
        QVERIFY(other.run(QStringLiteral("ROLLBACK")));

        QVERIFY2(answer.status >= 500 && answer.status < 600, answer.body);
        QVERIFY(answer.isJson());
        QVERIFY(!answer.detail().isEmpty());
        QCOMPARE(m_server.get(kFinds + QLatin1Char('/') + publicId, m_member).object(), findBefore);
        QCOMPARE(findCount(m_member, m_memberId), findsBefore);
        QCOMPARE(bookCount(m_memberId), booksBefore);
        QCOMPARE(int(m_server.get(QStringLiteral("/api/sales"), m_member).array().size()), salesBefore);
    }

    // A statement failing after others succeeded leaves none of them behind.
    void laterFailureUndoesEarlierSteps()
    {
        OtherConnection other(m_db);
        QVERIFY(other.run(QStringLiteral("CREATE TRIGGER refuse_key BEFORE INSERT ON idempotency_keys"
                                         " BEGIN SELECT RAISE(ABORT, 'refused by test'); END")));
        const int before = findCount(m_member, m_memberId);
        const Answer answer = m_server.send("POST", kFinds, m_member, newFind(m_memberId), {}, keyed("utan-spar"));
        QVERIFY(other.run(QStringLiteral("DROP TRIGGER refuse_key")));
        QVERIFY2(answer.status >= 400 && answer.status != 401, answer.body);
        QVERIFY(answer.isJson());
        QVERIFY(!answer.detail().isEmpty());
        QCOMPARE(findCount(m_member, m_memberId), before);
    }
    // A database that cannot be read is the server's failure, never a reason to sign the user out.
    void unreadableDatabaseIsNoAuthenticationAnswer_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::newRow("who am I") << QByteArray("GET") << "/api/auth/me";
        QTest::newRow("list finds") << QByteArray("GET") << "/api/finds";
        QTest::newRow("renew session") << QByteArray("POST") << "/api/auth/refresh";
    }

    void unreadableDatabaseIsNoAuthenticationAnswer()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QString refresh;
        const QString access = m_server.login(QStringLiteral("cilla"), QStringLiteral("cilla-losen-1"), &refresh);
        QVERIFY(!access.isEmpty());
        const QJsonValue body = method == "POST" ? QJsonValue(QJsonObject{{"refresh_token", refresh}})
                                                 : QJsonValue(QJsonValue::Undefined);
        OtherConnection other(m_db);
        QVERIFY(other.run(QStringLiteral("BEGIN EXCLUSIVE")));
        const Answer locked = m_server.send(method, path, access, body);
        QVERIFY(other.run(QStringLiteral("ROLLBACK")));
        QVERIFY2(locked.status >= 500 && locked.status < 600, locked.body);
        QVERIFY(locked.isJson());
        QVERIFY(!locked.detail().isEmpty());
        // The session is untouched: the same tokens work once the database is free.
        QCOMPARE(m_server.send(method, path, access, body).status, 200);
    }
};

QTEST_GUILESS_MAIN(TestDevserverIntegrity)
#include "test_devserver_integrity.moc"
