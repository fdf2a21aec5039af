// Accounts against the real server process: sign-in, rotating refresh tokens,
// access-token expiry, one-time activation and persistence in a database file.

#include "ServerProcess.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

// Tests that only sign in and read share m_server. Those that spend an activation code or provoke
// many failures start a process of their own, so that changed passwords and failure counts do not
// leak into other tests. The role tests share m_roles, whose database file is also opened directly
// with SQL.
class TestDevserverAccounts : public QObject {
    Q_OBJECT

private:
    ServerProcess m_server; // short access tokens, so expiry can be observed

    // A household with two administrators, on a database file the test can read.
    QTemporaryDir m_rolesDir;
    ServerProcess m_roles;
    // User ids by name. It is empty until startRolesServer fills it, and
    // activationCodesFollowTheRoles uses that to start the server on its first row only.
    QHash<QString, int> m_roleIds;

    // Creates erik and frans through the API as the owner, activates both, and then raises erik to
    // administrator directly in the database while the server is running. Returns false if the
    // server start, an activation or the SQL update fails.
    bool startRolesServer()
    {
        const QString db = m_rolesDir.filePath(QStringLiteral("roller.sqlite"));
        if (!m_roles.start({QStringLiteral("--db"), db}))
            return false;
        const QString owner = m_roles.login(QStringLiteral("agneta"), QStringLiteral("agneta-losen-1"));
        // Two more accounts: erik becomes a second administrator, frans stays a member.
        for (const char *name : {"erik", "frans"}) {
            // The answer to the creation carries both the one-time code used in the next request
            // and the id stored in m_roleIds.
            const Answer created
                = m_roles.send("POST", QStringLiteral("/api/admin/users"), owner,
                               QJsonObject{{"username", name}, {"display_name", QString::fromLatin1(name)}});
            const Answer activated
                = m_roles.send("POST", QStringLiteral("/api/auth/activate"), {},
                               QJsonObject{{"activation_token", created.object().value("activation_token")},
                                           {"password", QStringLiteral("%1-losen-1").arg(QLatin1String(name))}});
            if (activated.status != 200)
                return false;
            m_roleIds.insert(QString::fromLatin1(name), created.object().value("user").toObject().value("id").toInt());
        }
        {
            // The block ends the life of the connection object before removeDatabase is called
            // below. Qt warns about a connection still in use if a handle to it remains at that
            // point.
            QSqlDatabase sql = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("roles"));
            sql.setDatabaseName(db);
            if (!sql.open()
                || !QSqlQuery(sql).exec(QStringLiteral("UPDATE users SET role = 'admin' WHERE id = %1")
                                            .arg(m_roleIds.value(QStringLiteral("erik")))))
                return false;
            sql.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("roles"));
        // The owner was not created here, so no answer gave her id; it is entered as 1.
        m_roleIds.insert(QStringLiteral("agneta"), 1);
        return true;
    }

    // Counts a user's activation codes straight from the server's database file. It gives -1 if
    // the file cannot be opened or the query fails, which keeps failure apart from a count of
    // zero.
    int codeCount(int userId)
    {
        QSqlDatabase sql = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("codes"));
        sql.setDatabaseName(m_rolesDir.filePath(QStringLiteral("roller.sqlite")));
        int count = -1;
        if (sql.open()) {
            QSqlQuery query(sql);
            if (query.exec(QStringLiteral("SELECT COUNT(*) FROM activation_codes WHERE user_id = %1").arg(userId))
                && query.next())
                count = query.value(0).toInt();
            sql.close();
        }
        // Drops the last handle to the connection so that it can be removed. The name "codes" is
        // then free for the next call.
        sql = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("codes"));
        return count;
    }

private slots:
    void initTestCase()
    {
        // Access tokens live for one second here, so tests on this server must use a token right
        // after getting it.
        QVERIFY2(m_server.start({QStringLiteral("--access-token-seconds"), QStringLiteral("1")}),
                 m_server.stderrText());
    }

    void healthIsJson()
    {
        const Answer answer = m_server.get(QStringLiteral("/health"));
        QCOMPARE(answer.status, 200);
        QVERIFY(answer.isJson());
        QCOMPARE(answer.object().value("status").toString(), QStringLiteral("ok"));
    }

    void login_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("role");
        QTest::newRow("owner") << "agneta"
                               << "agneta-losen-1" << 200 << "owner";
        QTest::newRow("admin") << "bertil"
                               << "bertil-losen-1" << 200 << "admin";
        QTest::newRow("member") << "cilla"
                                << "cilla-losen-1" << 200 << "member";
        // Blanks around the user name are ignored, but a password is taken exactly as sent: the
        // row with a trailing blank is refused.
        QTest::newRow("name with blanks") << "  cilla "
                                          << "cilla-losen-1" << 200 << "member";
        QTest::newRow("wrong password") << "agneta"
                                        << "bertil-losen-1" << 401 << "";
        QTest::newRow("password with blank") << "agneta"
                                             << "agneta-losen-1 " << 401 << "";
        // The name erik exists only on the roles server, so here it stands for an unknown account.
        QTest::newRow("unknown user") << "erik"
                                      << "agneta-losen-1" << 401 << "";
        // This account exists but has no password yet. An empty password must not match that
        // missing one.
        QTest::newRow("not activated yet") << "dagny"
                                           << "" << 401 << "";
    }

    void login()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(int, status);
        QFETCH(QString, role);
        const Answer answer = m_server.send("POST", QStringLiteral("/api/auth/login"), {},
                                            QJsonObject{{"username", username}, {"password", password}});
        QCOMPARE(answer.status, status);
        QVERIFY(answer.isJson());
        if (status != 200) {
            // All refused rows expect the same text, so the answer does not tell an unknown name
            // from a wrong password or an account waiting for activation.
            QCOMPARE(answer.detail(), QStringLiteral("Fel användarnamn eller lösenord"));
            return;
        }
        const QJsonObject body = answer.object();
        QVERIFY(!body.value("access_token").toString().isEmpty());
        QVERIFY(!body.value("refresh_token").toString().isEmpty());
        QVERIFY(body.value("access_token") != body.value("refresh_token"));
        const QJsonObject user = body.value("user").toObject();
        // The name comes back without the blanks, so "  cilla " is answered as "cilla".
        QCOMPARE(user.value("username").toString(), username.trimmed());
        QCOMPARE(user.value("role").toString(), role);
        QVERIFY(user.value("id").isDouble());
        QVERIFY(user.value("display_name").toString().endsWith(QStringLiteral(" Lind")));
    }

    void malformedLoginIsRefused()
    {
        // A missing password and a user name that is a number are errors in the request itself.
        // They give 400, not the 401 of a failed sign-in.
        for (const QJsonObject &body :
             {QJsonObject{{"username", "agneta"}}, QJsonObject{{"username", 1}, {"password", "x"}}}) {
            const Answer answer = m_server.send("POST", QStringLiteral("/api/auth/login"), {}, body);
            QCOMPARE(answer.status, 400);
            QVERIFY(!answer.detail().isEmpty());
        }
    }

    void bearerIsRequired_data()
    {
        QTest::addColumn<QString>("token");
        // With an empty token send leaves the Authorization header out, while the next row sends
        // one with a meaningless value. Both must end in 401.
        QTest::newRow("none") << QString();
        QTest::newRow("garbage") << QStringLiteral("not-a-token");
    }

    void bearerIsRequired()
    {
        QFETCH(QString, token);
        // The paths cover several areas of the API, so an endpoint among them that skipped the
        // token check would show up here.
        for (const QString &path :
             {QStringLiteral("/api/auth/me"), QStringLiteral("/api/finds"), QStringLiteral("/api/sales"),
              QStringLiteral("/api/admin/users"), QStringLiteral("/api/ai/me")}) {
            const Answer answer = m_server.get(path, token);
            QCOMPARE(answer.status, 401);
            QVERIFY(answer.isJson());
            QVERIFY(!answer.detail().isEmpty());
        }
    }

    void refreshRotatesTheToken()
    {
        QString refresh1;
        QVERIFY(!m_server.login(QStringLiteral("cilla"), QStringLiteral("cilla-losen-1"), &refresh1).isEmpty());
        const Answer first
            = m_server.send("POST", QStringLiteral("/api/auth/refresh"), {}, QJsonObject{{"refresh_token", refresh1}});
        QCOMPARE(first.status, 200);
        const QString refresh2 = first.object().value("refresh_token").toString();
        const QString access2 = first.object().value("access_token").toString();
        QVERIFY(!refresh2.isEmpty());
        QVERIFY(refresh2 != refresh1);
        QCOMPARE(m_server.get(QStringLiteral("/api/auth/me"), access2).object().value("username").toString(),
                 QStringLiteral("cilla"));

        // The spent token is refused, the new one still works once.
        const Answer reused
            = m_server.send("POST", QStringLiteral("/api/auth/refresh"), {}, QJsonObject{{"refresh_token", refresh1}});
        QCOMPARE(reused.status, 401);
        QVERIFY(!reused.detail().isEmpty());
        // This also shows that the refused reuse of refresh1 just before did not cancel refresh2,
        // its successor.
        QCOMPARE(
            m_server.send("POST", QStringLiteral("/api/auth/refresh"), {}, QJsonObject{{"refresh_token", refresh2}})
                .status,
            200);
        // The same token again, now spent by the request above.
        QCOMPARE(
            m_server.send("POST", QStringLiteral("/api/auth/refresh"), {}, QJsonObject{{"refresh_token", refresh2}})
                .status,
            401);
    }

    void accessTokenExpires()
    {
        QString refresh;
        const QString access = m_server.login(QStringLiteral("bertil"), QStringLiteral("bertil-losen-1"), &refresh);
        QCOMPARE(m_server.get(QStringLiteral("/api/auth/me"), access).status, 200);
        // 1300 ms is past the one-second lifetime with some margin.
        QTest::qWait(1300);
        const Answer expired = m_server.get(QStringLiteral("/api/auth/me"), access);
        QCOMPARE(expired.status, 401);
        QVERIFY(!expired.detail().isEmpty());
        // The refresh token outlives the access token and gives a working one.
        const Answer renewed
            = m_server.send("POST", QStringLiteral("/api/auth/refresh"), {}, QJsonObject{{"refresh_token", refresh}});
        QCOMPARE(renewed.status, 200);
        QCOMPARE(m_server.get(QStringLiteral("/api/auth/me"), renewed.object().value("access_token").toString()).status,
                 200);
    }

    // Activation and the new password survive a restart on the same database file.
    void activationWorksOnceAndPersists()
    {
        // Declared before both servers, so it is destroyed after them and the database file
        // outlasts the processes that use it.
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("hushall.sqlite"));
        ServerProcess server;
        QVERIFY(server.start({QStringLiteral("--db"), db}));
        const QString code = QStringLiteral("AKTIVERA-DEMO-0001");

        // The code is right but the password has only 9 characters, so the length must be checked
        // before the code is spent.
        const Answer tooShort = server.send("POST", QStringLiteral("/api/auth/activate"), {},
                                            QJsonObject{{"activation_token", code}, {"password", "kort-9tkn"}});
        QCOMPARE(tooShort.status, 400);
        QVERIFY(!tooShort.detail().isEmpty());
        const Answer wrong
            = server.send("POST", QStringLiteral("/api/auth/activate"), {},
                          QJsonObject{{"activation_token", "AKTIVERA-FEL-0000"}, {"password", "dagnys-losen-1"}});
        QCOMPARE(wrong.status, 400);

        // The refused attempts did not spend the code.
        const Answer activated = server.send("POST", QStringLiteral("/api/auth/activate"), {},
                                             QJsonObject{{"activation_token", code}, {"password", "dagnys-losen-1"}});
        QCOMPARE(activated.status, 200);
        QCOMPARE(activated.object().value("user").toObject().value("username").toString(), QStringLiteral("dagny"));
        QCOMPARE(server.get(QStringLiteral("/api/auth/me"), activated.object().value("access_token").toString()).status,
                 200);

        // The code is used a second time with another acceptable password, so only the spent code
        // can cause the refusal.
        const Answer again = server.send("POST", QStringLiteral("/api/auth/activate"), {},
                                         QJsonObject{{"activation_token", code}, {"password", "annat-losen-22"}});
        QCOMPARE(again.status, 400);
        QVERIFY(!again.detail().isEmpty());

        // The first process is stopped before the second one opens the same file, so what the
        // second one sees must have come from disk.
        server.stop();
        ServerProcess reopened;
        QVERIFY(reopened.start({QStringLiteral("--db"), db}));
        QVERIFY(!reopened.login(QStringLiteral("dagny"), QStringLiteral("dagnys-losen-1")).isEmpty());
        // The refused second activation must not have changed the password either.
        QVERIFY(reopened.login(QStringLiteral("dagny"), QStringLiteral("annat-losen-22")).isEmpty());
    }

    // A code sets the account's password: administrators get codes for members only,
    // the owner for every account.
    void activationCodesFollowTheRoles_data()
    {
        QTest::addColumn<QString>("caller");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("status");
        const struct {
            const char *caller, *password;
        } callers[] = {{"agneta", "agneta-losen-1"}, {"bertil", "bertil-losen-1"}, {"cilla", "cilla-losen-1"}};
        // The owner, another administrator, a member.
        const char *targets[] = {"agneta", "erik", "frans"};
        // Rows are callers and columns are targets, both in the order owner, administrator,
        // member. For example, statuses[1][2] is 200: an administrator may issue a code for a
        // member, but statuses[1][1] is 403 for a fellow administrator.
        const int statuses[3][3] = {{200, 200, 200}, {403, 403, 200}, {403, 403, 403}};
        const char *roles[] = {"owner", "admin", "member"};
        for (int c = 0; c < 3; ++c)
            for (int t = 0; t < 3; ++t)
                QTest::addRow("%s for %s", roles[c], roles[t])
                    << callers[c].caller << callers[c].password << targets[t] << statuses[c][t];
    }

    void activationCodesFollowTheRoles()
    {
        QFETCH(QString, caller);
        QFETCH(QString, password);
        QFETCH(QString, target);
        QFETCH(int, status);
        if (m_roleIds.isEmpty())
            QVERIFY2(startRolesServer(), m_roles.stderrText());
        const int targetId = m_roleIds.value(target);
        // The count is compared with its value before the request, not with a fixed number,
        // because earlier rows may already have added codes for the same user.
        const int codesBefore = codeCount(targetId);
        const QString token = m_roles.login(caller, password);
        QVERIFY(!token.isEmpty());
        const Answer answer
            = m_roles.send("POST", QStringLiteral("/api/admin/users/%1/activation").arg(targetId), token);
        QCOMPARE(answer.status, status);
        QVERIFY(answer.isJson());
        if (status == 200) {
            QVERIFY(!answer.object().value("activation_token").toString().isEmpty());
            // An accepted request adds one row to the table. A refused one must leave the count
            // unchanged, which the status alone would not prove.
            QCOMPARE(codeCount(targetId), codesBefore + 1);
        } else {
            QVERIFY(!answer.detail().isEmpty());
            QCOMPARE(codeCount(targetId), codesBefore);
        }
    }

    // A wrong password costs the same whether the account exists or not, so timing does not tell.
    void wrongPasswordTakesAsLongForUnknownAccounts()
    {
        // A process of its own keeps these ten failed sign-ins out of the failure counts of the
        // other tests.
        ServerProcess server;
        QVERIFY(server.start());
        // Times one failed sign-in per name and gives the middle value, so a single slow request
        // does not decide the result. An answer other than 401 gives -1, which the check further
        // down catches.
        auto median = [&server](const QStringList &names) {
            QList<qint64> times;
            for (const QString &name : names) {
                QElapsedTimer timer;
                timer.start();
                const Answer answer = server.send("POST", QStringLiteral("/api/auth/login"), {},
                                                  QJsonObject{{"username", name}, {"password", "fel-losen-1"}});
                times.append(timer.nsecsElapsed());
                if (answer.status != 401)
                    return qint64(-1);
            }
            std::sort(times.begin(), times.end());
            // With five names the sorted index is 5 / 2 = 2, the third of the five times.
            return times.at(times.size() / 2);
        };
        // No name is used more than twice and there are ten tries in all. That stays below the
        // limits of five per account and twenty per address that failedSignInsBackOff shows, so no
        // try is answered with 429.
        const qint64 existing = median({"agneta", "bertil", "cilla", "agneta", "bertil"});
        // This group also holds dagny, whose account exists but is not activated; a sign-in to it
        // must take as long as one to an unknown name.
        const qint64 unknown = median({"erik", "fredrik", "dagny", "gustav", "helga"});
        QVERIFY(existing > 0 && unknown > 0);
        // Hashing dominates both; without it the unknown case is about a hundred times faster.
        QVERIFY2(unknown * 3 > existing, qPrintable(QStringLiteral("%1 ns vs %2 ns").arg(unknown).arg(existing)));
    }

    // After a few failures the next try must wait a little, per account and per address;
    // the right password at once after fewer failures is never held up.
    void failedSignInsBackOff()
    {
        ServerProcess server;
        QVERIFY(server.start());
        // Returns the whole answer, because the test needs the status and ServerProcess::login
        // gives only the token.
        auto login = [&server](const QString &name, const QString &password) {
            return server.send("POST", QStringLiteral("/api/auth/login"), {},
                               QJsonObject{{"username", name}, {"password", password}});
        };
        for (int i = 0; i < 4; ++i)
            QCOMPARE(login("cilla", "fel-losen").status, 401);
        // The success clears the account's count. Without that, the first failure in the next loop
        // would be the fifth and the second would already get 429 instead of 401.
        QCOMPARE(login("cilla", "cilla-losen-1").status, 200);

        // The capital letter makes no difference: these failures count against the same account as
        // "cilla". The fifth one is itself still answered with 401, and only the try after it has
        // to wait.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(login("Cilla", "fel-losen").status, 401);
        // The password is right this time, but the wait applies before it can help.
        const Answer waiting = login("cilla", "cilla-losen-1");
        QCOMPARE(waiting.status, 429);
        QVERIFY(waiting.isJson());
        QVERIFY(!waiting.detail().isEmpty());
        // Others sign in meanwhile; the account itself after a second.
        QCOMPARE(login("agneta", "agneta-losen-1").status, 200);
        QTest::qWait(1100);
        QCOMPARE(login("cilla", "cilla-losen-1").status, 200);

        // Guessing across many names from one address is slowed for that address.
        // cilla's nine failures came from this address too: eleven more reach its twenty.
        int firstRefused = -1;
        for (int i = 0; i < 30 && firstRefused < 0; ++i) {
            // Each name is new, so no account collects more than one failure and only the count
            // per address can cause the 429.
            if (login(QStringLiteral("okand-%1").arg(i), "fel-losen").status == 429)
                firstRefused = i;
        }
        // Tries 0 to 10 are the eleven that bring the address from 9 to 20, so number 11 is the
        // first one refused. This also means that the successful sign-ins did not clear the
        // address's count and that cilla's 429 was not added to it.
        QCOMPARE(firstRefused, 11);
        // While the address has to wait, an account without failures and with the right password
        // is held up too.
        QCOMPARE(login("bertil", "bertil-losen-1").status, 429);
        QTest::qWait(1100);
        QCOMPARE(login("bertil", "bertil-losen-1").status, 200);
    }
};

// Runs the tests under a QCoreApplication, without a display. That is enough here, since the
// network calls and waits need only an event loop.
QTEST_GUILESS_MAIN(TestDevserverAccounts)
#include "test_devserver_accounts.moc"
