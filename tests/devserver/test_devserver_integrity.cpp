// What the server stores when requests repeat or fail, against the real server
// process on a database file.

#include "ServerProcess.h"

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
        if (!m_server.start({QStringLiteral("--db"), m_db}))
            return false;
        m_owner = m_server.login(QStringLiteral("agneta"), QStringLiteral("agneta-losen-1"));
        const QString memberToken = m_server.login(QStringLiteral("cilla"), QStringLiteral("cilla-losen-1"));
        m_member = memberToken;
        m_memberId = m_server.get(QStringLiteral("/api/auth/me"), m_member).object().value("id").toInt();
        return !m_owner.isEmpty() && !m_member.isEmpty() && m_memberId > 0;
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
};

QTEST_GUILESS_MAIN(TestDevserverIntegrity)
#include "test_devserver_integrity.moc"
