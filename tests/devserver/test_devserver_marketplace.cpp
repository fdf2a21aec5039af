// The simulated marketplace over HTTP against the real server process: the account
// link finished by the login page, refused listing tests and the category search.

#include "ServerProcess.h"

#include <QUrlQuery>

// Drives the linking of a marketplace account over HTTP: an API call hands out a login address,
// opening that address without a token completes the link, and the status call shows the result.
// One server process and the tokens of two accounts are shared by every slot, so what one test
// leaves behind is seen by the next. Qt Test runs the slots in declaration order, and the listing
// test counts on the owner being unlinked when it begins. The category searches need no link and
// run once per data row.
class TestDevserverMarketplace : public QObject {
    Q_OBJECT

private:
    ServerProcess m_server;
    QString m_owner, m_member;

    // Opens a login address as the browser does: no token.
    Answer browse(const QString &address)
    {
        // An address on another host sends no request and yields a default Answer. Otherwise only
        // path and query are passed on, so the request goes to the server under test, and the
        // empty token shows that the state in the query alone identifies the sign-in.
        const QUrl url(address);
        if (url.host() != QLatin1String("127.0.0.1"))
            return {};
        return m_server.get(url.path(), {}, QUrlQuery(url));
    }

    QJsonObject status(const QString &token)
    {
        return m_server.get(QStringLiteral("/api/tradera/status"), token).object();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_server.start(), m_server.stderrText());
        m_owner = m_server.login(QStringLiteral("agneta"), QStringLiteral("agneta-losen-1"));
        m_member = m_server.login(QStringLiteral("cilla"), QStringLiteral("cilla-losen-1"));
        QVERIFY(!m_owner.isEmpty() && !m_member.isEmpty());
    }

    void loginPageFinishesTheLink()
    {
        // The default given to toBool is the opposite of the expected value, so a missing
        // "connected" key fails here instead of passing as false.
        QCOMPARE(status(m_member).value("connected").toBool(true), false);
        // Verifying without a link is a conflict, 409, and must come with a text to show.
        const Answer early = m_server.send("POST", QStringLiteral("/api/tradera/verify"), m_member);
        QCOMPARE(early.status, 409);
        QVERIFY(!early.detail().isEmpty());

        const QString first = m_server.send("POST", QStringLiteral("/api/tradera/auth/start"), m_member)
                                  .object()
                                  .value("login_url")
                                  .toString();
        // Second start for the same member while the first is still pending; both addresses are
        // kept so that the first can be shown to be dead.
        const QString login = m_server.send("POST", QStringLiteral("/api/tradera/auth/start"), m_member)
                                  .object()
                                  .value("login_url")
                                  .toString();
        QVERIFY2(login.startsWith(m_server.base() + QStringLiteral("/tradera/login?state=")), qPrintable(login));
        QCOMPARE(status(m_member).value("login_pending").toBool(), true);
        // Starting again replaces the earlier sign-in; a made-up state links nothing.
        QCOMPARE(browse(first).status, 404);
        QCOMPARE(browse(m_server.base() + QStringLiteral("/tradera/login?state=gissad")).status, 404);
        // An address with no state at all gets the same 404 as a wrong one.
        QCOMPARE(browse(m_server.base() + QStringLiteral("/tradera/login")).status, 404);
        // The failed visits must not have linked the account, although a sign-in is still pending.
        QCOMPARE(status(m_member).value("connected").toBool(true), false);

        // This single GET completes the link; no further call is made before the status is read.
        const Answer page = browse(login);
        QCOMPARE(page.status, 200);
        QVERIFY(page.contentType.startsWith("text/html"));
        QVERIFY(QString::fromUtf8(page.body).contains(QStringLiteral("Tradera-kontot är kopplat")));
        const QJsonObject linked = status(m_member);
        QCOMPARE(linked.value("connected").toBool(), true);
        QCOMPARE(linked.value("alias").toString(), QStringLiteral("cilla_loppis"));
        // Finishing the login also ends the pending state. The default of true makes a missing key
        // fail.
        QCOMPARE(linked.value("login_pending").toBool(true), false);
        // The link belongs to the member who started it.
        QCOMPARE(status(m_owner).value("connected").toBool(true), false);
        // A login address works once.
        QCOMPARE(browse(login).status, 404);

        // The same call that gave 409 before now succeeds, which also shows that the repeated
        // visit to the used address did not break the link.
        const Answer verified = m_server.send("POST", QStringLiteral("/api/tradera/verify"), m_member);
        QCOMPARE(verified.status, 200);
        QCOMPARE(verified.object().value("connected").toBool(), true);
        QVERIFY(!verified.object().value("verified_at").toString().isEmpty());

        // Takes the member back to the unlinked state that the test began with.
        QCOMPARE(m_server.send("POST", QStringLiteral("/api/tradera/disconnect"), m_member).status, 200);
        QCOMPARE(status(m_member).value("connected").toBool(true), false);
    }

    void listingTestRefusalsCarryADetail()
    {
        // Ends up with the last sale that isn't sold, as each match overwrites the one before. A
        // missing id reads as 0, so the check for a value above 0 catches both no match and no id.
        qint64 saleId = 0;
        for (const QJsonValue &sale : m_server.get(QStringLiteral("/api/sales"), m_owner).array())
            if (sale.toObject().value("status").toString() != QLatin1String("sold"))
                saleId = sale.toObject().value("id").toInteger();
        QVERIFY(saleId > 0);
        const QString path = QStringLiteral("/api/tradera/drafts/%1/test").arg(saleId);
        // The earlier value is saved and compared at the end, rather than expected to be empty, so
        // the test also holds for a draft that already has a test time.
        const QString before = m_server.get(QStringLiteral("/api/sales/%1").arg(saleId), m_owner)
                                   .object()
                                   .value("tradera_tested_at")
                                   .toString();

        // The owner is still unlinked here, as the login test linked only the other member. A
        // missing link answers 409, while a draft that the marketplace turns down answers 422
        // further down.
        const Answer unlinked = m_server.send("POST", path, m_owner);
        QCOMPARE(unlinked.status, 409);
        QVERIFY2(unlinked.detail().startsWith(QStringLiteral("Inget Tradera-konto är kopplat")), unlinked.body);

        // Links the owner so that the next attempt gets past the 409 and reaches the checks of the
        // draft itself.
        const QString login = m_server.send("POST", QStringLiteral("/api/tradera/auth/start"), m_owner)
                                  .object()
                                  .value("login_url")
                                  .toString();
        QCOMPARE(browse(login).status, 200);
        // A default QJsonValue is JSON null, so the category is sent as an explicit null. This
        // makes the refusal below certain whatever category the draft had.
        QVERIFY(m_server
                    .send("PATCH", QStringLiteral("/api/sales/%1").arg(saleId), m_owner,
                          QJsonObject{{"tradera_category_id", QJsonValue()}})
                    .status
                == 200);
        const Answer refused = m_server.send("POST", path, m_owner);
        QCOMPARE(refused.status, 422);
        QVERIFY(refused.isJson());
        QVERIFY2(refused.detail().startsWith(QStringLiteral("Tradera avvisade testet: ")), refused.body);
        QVERIFY2(refused.detail().contains(QStringLiteral("Välj en Tradera-kategori")), refused.body);
        // A refusal is told by status and detail alone; an "ok" key would make it look like a test
        // result.
        QVERIFY(!refused.object().contains("ok"));
        // A refused test is no test result of the draft.
        QCOMPARE(m_server.get(QStringLiteral("/api/sales/%1").arg(saleId), m_owner)
                     .object()
                     .value("tradera_tested_at")
                     .toString(),
                 before);
        m_server.send("POST", QStringLiteral("/api/tradera/disconnect"), m_owner);
    }

    void categorySearch_data()
    {
        // Column names and types must match the QFETCH calls in categorySearch. The ids are listed
        // in the order the answer must have them.
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<qint64>>("ids");
        const QList<qint64> mugs{302575};
        QTest::newRow("maker and object") << QStringLiteral("Rörstrand mugg") << mugs;
        QTest::newRow("other order") << QStringLiteral("mugg Rörstrand") << mugs;
        QTest::newRow("upper case") << QStringLiteral("RÖRSTRAND MUGG") << mugs;
        // Here ö is written as o followed by the combining mark U+0308. It differs from the
        // precomposed letter in code points but must find the same category.
        QTest::newRow("decomposed ö") << QStringLiteral("Ro\u0308rstrand mugg") << mugs;
        // None of these words is "mugg", yet the mug category is the one expected.
        QTest::newRow("find title") << QStringLiteral("Kaffekopp Gustavsberg Berså") << mugs;
        // A full path must bring up that one category and no other.
        QTest::newRow("path finds its own category")
            << QStringLiteral("Antikt & Design > Porslin & Keramik > Porslin") << QList<qint64>{302571};
        QTest::newRow("path from the analysis") << QStringLiteral("Ljud & Bild > Förstärkare") << QList<qint64>{200410};
        QTest::newRow("top level of the analysis")
            << QStringLiteral("Hem & Hushåll") << QList<qint64>{400110, 400120, 400130, 400140};
        QTest::newRow("å and ä in lower case") << QStringLiteral("fälgar & däck") << QList<qint64>{340130};
        // As in the finds search: a plain letter also matches its accented forms.
        QTest::newRow("without diacritics") << QStringLiteral("rorstrand") << QList<qint64>{302571, 302575};
        // The second word narrows the result: "rorstrand" alone gives 302571 and 302575, and with
        // "mugg" only 302575 is left.
        QTest::newRow("maker and object without diacritics") << QStringLiteral("RORSTRAND mugg") << mugs;
        QTest::newRow("path without diacritics")
            << QStringLiteral("Ljud & Bild > Forstarkare") << QList<qint64>{200410};
        QTest::newRow("top level without diacritics")
            << QStringLiteral("hem & hushall") << QList<qint64>{400110, 400120, 400130, 400140};
        // Folding goes one way: a typed a finds ä, but a typed ä doesn't find a plain a.
        QTest::newRow("a letter typed with a diacritic matches only itself")
            << QStringLiteral("käross") << QList<qint64>{};
        QTest::newRow("nothing matches") << QStringLiteral("på loppis") << QList<qint64>{};
        // A word that is too short gives an empty list, unlike an empty query, which lists the
        // categories.
        QTest::newRow("one letter is no word") << QStringLiteral("ö") << QList<qint64>{};
    }

    void categorySearch()
    {
        QFETCH(QString, query);
        QFETCH(QList<qint64>, ids);
        const Answer answer
            = m_server.get(QStringLiteral("/api/tradera/categories/search"), m_member, QUrlQuery{{"q", query}});
        // A search without matches is still a 200, with an empty list.
        QCOMPARE(answer.status, 200);
        QList<qint64> found;
        for (const QJsonValue &item : answer.object().value("items").toArray()) {
            found.append(item.toObject().value("id").toInteger());
            QVERIFY(!item.toObject().value("path").toString().isEmpty());
        }
        // Comparing whole lists checks the order too, and fails on extra or repeated ids.
        QCOMPARE(found, ids);
    }

    void emptySearchListsEveryCategory()
    {
        const Answer answer
            = m_server.get(QStringLiteral("/api/tradera/categories/search"), m_member, QUrlQuery{{"q", QString()}});
        QCOMPARE(answer.status, 200);
        // A lower bound, so categories can be added without touching the test.
        QVERIFY(answer.object().value("items").toArray().size() > 20);
    }
};

// A QCoreApplication is enough, as nothing here uses Qt Gui. The .moc include that follows is
// needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestDevserverMarketplace)
#include "test_devserver_marketplace.moc"
