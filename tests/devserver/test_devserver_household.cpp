// The household's state changes over HTTP against the real server process:
// who may do what, analysis jobs, the trash, sales, administration and the
// server's shutdown and recovery.

#include "ServerProcess.h"

#include <QBuffer>
#include <QImage>

namespace {

// Encodes a single-coloured JPEG of the given size in memory. The fill is needed because a new
// QImage leaves its pixels uninitialised. The size is exact, so a test can work out from it what
// the server's scaled copy must measure.
QByteArray jpeg(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// A wait of the server's simulated clock, in real milliseconds.
int scaled(int ms)
{
    // The cast drops the fraction, so a lower bound made here is never stricter than the exact
    // product. With a scale of 0.5, for instance, 250 ms would become 125 ms.
    return int(ms * ReferenceServer::kTestTimeScale);
}

} // namespace

// One server process serves most of the tests, and Qt Test runs the slots in the order they are
// declared, so finds, jobs and the budget carry over from one test to the next. Tests therefore
// compare with a value read beforehand, make their own find or account, or put back what they
// changed. Tests that switch the computer off start a process of their own, and the restart of the
// shared one comes at the end, because it takes the API away from everyone.
class TestDevserverHousehold : public QObject {
    Q_OBJECT

private:
    // Shared by the slots and started once in initTestCase. What a test leaves in it, such as a
    // queued job, is still there for the next one.
    ServerProcess m_server;
    // Access tokens of three seeded accounts with different roles. The tests rely on the owner
    // having user id 1 and the member user id 3.
    QString m_owner, m_admin, m_member;
    // The recovery channel takes a refresh token in the request body instead of an access token,
    // which is why these are kept for the whole run.
    QString m_ownerRefresh, m_adminRefresh, m_memberRefresh;

    // Registers a find over HTTP and returns the public id the server gave it. The asking price is
    // a parameter because it can steer the simulated AI: 113.0 makes the analysis fail, while
    // 250.0 lets it finish.
    QString createFind(const QString &token, int ownerId, double askingPrice)
    {
        const Answer created = m_server.send("POST", QStringLiteral("/api/finds"), token,
                                             QJsonObject{{"owner_id", ownerId},
                                                         {"kind", "second_hand"},
                                                         {"asking_price", askingPrice},
                                                         {"captured_latitude", 59.3163},
                                                         {"captured_longitude", 18.0322},
                                                         {"purchase_state", "unknown"}});
        // QVERIFY leaves a function with a bare return and so does not fit one that has a result.
        // An empty id tells the caller that the find was not created.
        if (created.status != 200)
            return {};
        return created.object().value("public_id").toString();
    }

    // A member made and activated here, so a test needs no account another test made; its id.
    int activatedMember(const QString &username, const QString &password)
    {
        // The administrator creates the account without a password and gets a one-time code back.
        // The activation that follows carries no access token, since the new member cannot log in
        // before it has set the password.
        const Answer created = m_server.send("POST", QStringLiteral("/api/admin/users"), m_admin,
                                             QJsonObject{{"username", username}, {"display_name", username}});
        const QString code = created.object().value("activation_token").toString();
        const Answer activated = m_server.send("POST", QStringLiteral("/api/auth/activate"), {},
                                               QJsonObject{{"activation_token", code}, {"password", password}});
        // Returns 0 when the activation is refused, and also when the answer holds no id, because
        // toInt falls back to 0. The caller has to check for a positive id.
        return activated.status == 200 ? created.object().value("user").toObject().value("id").toInt() : 0;
    }

    // Reads the job as the member, so it suits only finds she may open. The HTTP status is
    // dropped; a test that expects 404 for a missing job makes the request itself.
    QJsonObject job(const QString &publicId)
    {
        return m_server.get(QStringLiteral("/api/finds/%1/analysis-job").arg(publicId), m_member).object();
    }

private slots:
    void initTestCase()
    {
        // The down time of 1500 ms belongs to the restart test at the end, which requires more
        // than 1000 ms of it. A failure here or in the logins below makes Qt Test skip all the
        // other tests.
        QVERIFY2(m_server.start({QStringLiteral("--restart-down-ms"), QStringLiteral("1500")}), m_server.stderrText());
        m_owner = m_server.login(QStringLiteral("agneta"), QStringLiteral("agneta-losen-1"), &m_ownerRefresh);
        m_admin = m_server.login(QStringLiteral("bertil"), QStringLiteral("bertil-losen-1"), &m_adminRefresh);
        m_member = m_server.login(QStringLiteral("cilla"), QStringLiteral("cilla-losen-1"), &m_memberRefresh);
        QVERIFY(!m_owner.isEmpty() && !m_admin.isEmpty() && !m_member.isEmpty());
    }

    // Each row is one request with the status that must refuse it: 403 when the role or the
    // ownership is not enough, 400 when the content is not accepted, and 404 when the find does
    // not exist. Rows that expect 400 or 404 are sent as the owner, so that a missing right cannot
    // be what stops them.
    void refusals_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("member lists users")
            << "member" << QByteArray("GET") << "/api/admin/users" << QJsonObject() << 403;
        QTest::newRow("member creates user") << "member" << QByteArray("POST") << "/api/admin/users"
                                             << QJsonObject{{"username", "erik"}, {"display_name", "Erik"}} << 403;
        QTest::newRow("admin changes budget")
            << "admin" << QByteArray("PATCH") << "/api/ai/budget" << QJsonObject{{"monthly_budget_sek", 100.0}} << 403;
        QTest::newRow("admin shuts down")
            << "admin" << QByteArray("POST") << "/api/system/shutdown" << QJsonObject{{"mode", "now"}} << 403;
        QTest::newRow("member reads status")
            << "member" << QByteArray("GET") << "/api/system/status" << QJsonObject() << 403;
        // User id 1 is the owner, so the member is asking for someone else's list. The query is
        // written into the path here and split off again in refusals().
        QTest::newRow("member lists owner's finds")
            << "member" << QByteArray("GET") << "/api/finds?owner_id=1" << QJsonObject() << 403;
        QTest::newRow("member opens owner's find")
            << "member" << QByteArray("GET") << "/api/finds/fynd-demo-1" << QJsonObject() << 403;
        QTest::newRow("member trashes owner's find")
            << "member" << QByteArray("POST") << "/api/finds/fynd-demo-1/trash" << QJsonObject() << 403;
        QTest::newRow("admin blocks owner")
            << "admin" << QByteArray("PATCH") << "/api/admin/users/1" << QJsonObject{{"is_active", false}} << 403;
        QTest::newRow("bad verdict of candidate")
            << "owner" << QByteArray("PATCH") << "/api/finds/fynd-demo-4/candidates/2"
            << QJsonObject{{"decision", "maybe"}} << 400;
        // The owner may change the budget, so here it is the amount that is refused. The row where
        // the administrator tries the same path gets 403 instead.
        QTest::newRow("budget out of range")
            << "owner" << QByteArray("PATCH") << "/api/ai/budget" << QJsonObject{{"monthly_budget_sek", 2000.0}} << 400;
        QTest::newRow("unknown find member")
            << "owner" << QByteArray("PATCH") << "/api/finds/fynd-demo-1" << QJsonObject{{"colour", "blå"}} << 400;
        QTest::newRow("unknown shutdown mode")
            << "owner" << QByteArray("POST") << "/api/system/shutdown" << QJsonObject{{"mode", "later"}} << 400;
        // Even the owner cannot create an account that is an administrator from the start. The
        // role is refused as bad content, not as a missing right.
        QTest::newRow("member with admin role")
            << "owner" << QByteArray("POST") << "/api/admin/users"
            << QJsonObject{{"username", "erik"}, {"display_name", "Erik"}, {"role", "admin"}} << 400;
        QTest::newRow("missing find") << "owner" << QByteArray("GET") << "/api/finds/fynd-finns-inte" << QJsonObject()
                                      << 404;
    }

    void refusals()
    {
        QFETCH(QString, who);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        QFETCH(int, status);
        // A name other than owner or admin gets the member's token, so a misspelt role in a row
        // would silently run as the member.
        const QString token = who == QLatin1String("owner") ? m_owner
            : who == QLatin1String("admin")                 ? m_admin
                                                            : m_member;
        // Splits at the question mark: "/api/finds?owner_id=1" gives the path "/api/finds" and the
        // query "owner_id=1". A path without a question mark is kept whole and gives an empty
        // query.
        const QString plainPath = path.section(QLatin1Char('?'), 0, 0);
        const QUrlQuery query(path.section(QLatin1Char('?'), 1));
        // An empty object in a GET row means no body at all, which Undefined stands for. In a POST
        // row, such as the one for the trash, the same empty object is passed on as a real body.
        const Answer answer = m_server.send(
            method, plainPath, token,
            body.isEmpty() && method == "GET" ? QJsonValue(QJsonValue::Undefined) : QJsonValue(body), query);
        QCOMPARE(answer.status, status);
        QVERIFY(answer.isJson());
        QVERIFY(!answer.detail().isEmpty());
        // A refused change leaves the data as it was.
        QCOMPARE(m_server.get(QStringLiteral("/api/finds/fynd-demo-1"), m_owner).object().value("deleted_at").isNull(),
                 true);
        // 300 is the budget the server starts with. The check holds in this place because the rows
        // run before budgetWarningsFollowTheLimit changes the limit, and that test sets it back to
        // 300 when it is done.
        QCOMPARE(
            m_server.get(QStringLiteral("/api/ai/budget"), m_owner).object().value("monthly_budget_sek").toDouble(),
            300.0);
    }

    void ownerMayListAnyonesFinds()
    {
        const QJsonArray cillas
            = m_server.get(QStringLiteral("/api/finds"), m_owner, QUrlQuery(QStringLiteral("owner_id=3"))).array();
        // Without this check an empty list would let the loop below pass without having compared
        // anything.
        QVERIFY(!cillas.isEmpty());
        for (const QJsonValue &find : cillas)
            QCOMPARE(find.toObject().value("owner_id").toInt(), 3);
        // Without owner_id a member gets her own finds, never the trashed ones.
        const QJsonArray own = m_server.get(QStringLiteral("/api/finds"), m_member).array();
        // The owner's view of user 3 and the member's own view must be equally long. Nothing is
        // created or trashed between the two requests, so the counts can be compared directly.
        QCOMPARE(own.size(), cillas.size());
        for (const QJsonValue &find : own)
            QVERIFY(find.toObject().value("deleted_at").isNull());
    }

    // Follows one find from creation through queued and running to done, then checks what the
    // finished job left behind on the find, in its AI history and as a thumbnail.
    void uploadStartsQuickCheckThatRunsToDone()
    {
        const QString publicId = createFind(m_member, 3, 250.0);
        QVERIFY(!publicId.isEmpty());
        // Creating a find queues nothing. It is the first photo that starts the quick check, so
        // until then there is no job to read.
        QCOMPARE(m_server.get(QStringLiteral("/api/finds/%1/analysis-job").arg(publicId), m_member).status, 404);

        const Answer upload
            = m_server.upload(QStringLiteral("/api/finds/%1/images").arg(publicId), m_member, jpeg(1200, 900));
        QCOMPARE(upload.status, 200);
        QCOMPARE(job(publicId).value("status").toString(), QStringLiteral("queued"));
        // The poll stops at any status but queued, and the comparison after it demands running. A
        // job that failed straight away is therefore reported at once instead of being waited for
        // until the time runs out.
        const Answer running = m_server.pollUntil(
            [&] { return m_server.get(QStringLiteral("/api/finds/%1/analysis-job").arg(publicId), m_member); },
            [](const Answer &a) { return a.object().value("status") != QLatin1String("queued"); });
        QCOMPARE(running.object().value("status").toString(), QStringLiteral("running"));
        // Stops at whatever follows running, so a failed job also ends the wait and is caught by
        // the comparison with done.
        const Answer done = m_server.pollUntil(
            [&] { return m_server.get(QStringLiteral("/api/finds/%1/analysis-job").arg(publicId), m_member); },
            [](const Answer &a) { return a.object().value("status") != QLatin1String("running"); });
        QCOMPARE(done.object().value("status").toString(), QStringLiteral("done"));

        const QJsonObject find = m_server.get(QStringLiteral("/api/finds/%1").arg(publicId), m_member).object();
        QVERIFY(!find.value("verdict").toString().isEmpty());
        QVERIFY(!find.value("quick_summary").toString().isEmpty());
        QVERIFY(find.value("estimated_value_low").toDouble() <= find.value("estimated_value_high").toDouble());
        const QJsonArray history
            = m_server.get(QStringLiteral("/api/finds/%1/ai-history").arg(publicId), m_member).array();
        // One upload must give exactly one AI run. A second entry would mean that the same photo
        // had been analysed, and paid for, twice.
        QCOMPARE(history.size(), 1);
        QCOMPARE(history[0].toObject().value("kind").toString(), QStringLiteral("quick"));
        QVERIFY(history[0].toObject().value("estimated_cost_sek").toDouble() > 0);

        // The thumbnail follows the requested longest side.
        const Answer thumb = m_server.get(QStringLiteral("/api/finds/%1/thumbnail").arg(publicId), m_member,
                                          QUrlQuery(QStringLiteral("size=300")));
        QCOMPARE(thumb.status, 200);
        QCOMPARE(thumb.contentType, QByteArray("image/jpeg"));
        // The longest side goes from 1200 to 300, a factor of 0.25, and the height follows: 900 ×
        // 0.25 = 225.
        QCOMPARE(QImage::fromData(thumb.body).size(), QSize(300, 225));
    }

    void uploadWithoutQuickCheckAndFailures()
    {
        const QString publicId = createFind(m_member, 3, 113.0); // a price ending in 13 kr makes the simulated AI fail
        // With trigger_quick=false the photo is stored but no job is queued. The quick check is
        // held back here so that the failing analysis further down starts only when it is asked
        // for.
        QCOMPARE(m_server
                     .upload(QStringLiteral("/api/finds/%1/images").arg(publicId), m_member, jpeg(200, 100),
                             QUrlQuery(QStringLiteral("trigger_quick=false")))
                     .status,
                 200);
        // A missing job right after the upload could just mean that it had not been made yet. Only
        // after the wait does the 404 show that none is coming.
        QTest::qWait(scaled(1200));
        QCOMPARE(m_server.get(QStringLiteral("/api/finds/%1/analysis-job").arg(publicId), m_member).status, 404);

        QCOMPARE(
            m_server.upload(QStringLiteral("/api/finds/%1/images").arg(publicId), m_member, QByteArray("inte en bild"))
                .status,
            400);
        // 13 MiB of the letter x is neither small enough nor an image. The answer 413 instead of
        // 400 shows that the size is judged before the content.
        const Answer tooBig = m_server.upload(QStringLiteral("/api/finds/%1/images").arg(publicId), m_member,
                                              QByteArray(13 * 1024 * 1024, 'x'));
        QCOMPARE(tooBig.status, 413);
        // Only the first upload counts. The two refused ones must leave no image entry behind on
        // the find.
        QCOMPARE(m_server.get(QStringLiteral("/api/finds/%1/images").arg(publicId), m_member).array().size(), 1);

        // The request itself succeeds, because it only queues the job. The failure that the price
        // of 113 causes shows up later, in the job's status and error text.
        QCOMPARE(m_server.send("POST", QStringLiteral("/api/finds/%1/analyze").arg(publicId), m_member).status, 200);
        const Answer failed = m_server.pollUntil(
            [&] { return m_server.get(QStringLiteral("/api/finds/%1/analysis-job").arg(publicId), m_member); },
            [](const Answer &a) { return a.object().value("status") == QLatin1String("failed"); });
        QCOMPARE(failed.object().value("status").toString(), QStringLiteral("failed"));
        QVERIFY(!failed.object().value("error").toString().isEmpty());
    }

    void deepAnalysisKeepsFinishedResultUnlessForced()
    {
        const QString path = QStringLiteral("/api/finds/fynd-demo-2/deep-analysis");
        // There is no deep analysis of this find yet. The check depends on no earlier test having
        // asked for one on fynd-demo-2.
        QCOMPARE(m_server.get(path, m_admin).status, 404);
        // The same path starts the analysis with POST and reads its state with GET. The force
        // parameter matters only once a result exists, so the first call queues a job even with
        // force=false.
        const Answer queued
            = m_server.send("POST", path, m_admin, QJsonValue::Undefined, QUrlQuery(QStringLiteral("force=false")));
        QCOMPARE(queued.status, 200);
        QCOMPARE(queued.object().value("status").toString(), QStringLiteral("queued"));
        // The last argument gives the poll up to 20 seconds for the deep analysis.
        const Answer done = m_server.pollUntil(
            [&] { return m_server.get(path, m_admin); },
            [](const Answer &a) { return a.object().value("status") == QLatin1String("done"); }, 20000);
        QCOMPARE(done.object().value("status").toString(), QStringLiteral("done"));
        QVERIFY(!m_server.get(QStringLiteral("/api/finds/fynd-demo-2"), m_admin)
                     .object()
                     .value("full_analysis")
                     .toString()
                     .isEmpty());

        // The job is identified by its id. With force=false the finished one is handed back, so
        // asking twice does not pay for a second analysis.
        QCOMPARE(m_server.send("POST", path, m_admin, QJsonValue::Undefined, QUrlQuery(QStringLiteral("force=false")))
                     .object()
                     .value("id"),
                 done.object().value("id"));
        // With force=true a new job with a new id is made although a result exists. The test does
        // not wait for it, so it may still be queued or running when later tests start.
        const Answer forced
            = m_server.send("POST", path, m_admin, QJsonValue::Undefined, QUrlQuery(QStringLiteral("force=true")));
        QVERIFY(forced.object().value("id") != done.object().value("id"));
        // An overview photo of many objects gets no deep analysis.
        QCOMPARE(m_server
                     .send("POST", QStringLiteral("/api/finds/fynd-demo-4/deep-analysis"), m_owner,
                           QJsonValue::Undefined, QUrlQuery(QStringLiteral("force=false")))
                     .status,
                 409);
    }

    void trashRestoreAndPermanentDelete()
    {
        const QString publicId = createFind(m_member, 3, 40.0);
        const QString path = QStringLiteral("/api/finds/%1").arg(publicId);
        // Fetches the list anew at every call, so the same helper can be used before and after
        // each change. It looks for the find's public id, since other tests leave finds of the
        // member's in the same lists.
        auto inList = [&](const QString &listPath) {
            for (const QJsonValue &find : m_server.get(listPath, m_member).array())
                if (find.toObject().value("public_id") == publicId)
                    return true;
            return false;
        };
        // Deleting for good and restoring both require that the find is in the trash. For a find
        // in normal use they are refused with 409 and change nothing, so the steps below start
        // from an untouched find.
        QCOMPARE(m_server.send("DELETE", path + QStringLiteral("/permanent"), m_member).status, 409);
        QCOMPARE(m_server.send("POST", path + QStringLiteral("/restore"), m_member).status, 409);

        QCOMPARE(m_server.send("POST", path + QStringLiteral("/trash"), m_member).status, 200);
        QVERIFY(!inList(QStringLiteral("/api/finds")));
        QVERIFY(inList(QStringLiteral("/api/finds/trash")));
        QVERIFY(!m_server.get(path, m_member).object().value("deleted_at").isNull());

        QCOMPARE(m_server.send("POST", path + QStringLiteral("/restore"), m_member).status, 200);
        QVERIFY(inList(QStringLiteral("/api/finds")));
        QVERIFY(!inList(QStringLiteral("/api/finds/trash")));

        // The restored find has to go through the trash again before it can be deleted for good.
        // After that it is gone from the trash as well, and its own address answers 404.
        QCOMPARE(m_server.send("POST", path + QStringLiteral("/trash"), m_member).status, 200);
        QCOMPARE(m_server.send("DELETE", path + QStringLiteral("/permanent"), m_member).status, 200);
        QVERIFY(!inList(QStringLiteral("/api/finds/trash")));
        QCOMPARE(m_server.get(path, m_member).status, 404);
    }

    // Takes a find through purchase, sales draft and sale, and measures the statistics as
    // differences from the values at the start, because other tests also leave finds and the
    // seeded data may hold sales.
    void saleMarkedSoldShowsInStatistics()
    {
        const QJsonObject before = m_server.get(QStringLiteral("/api/sales/statistics"), m_member).object();
        const QString publicId = createFind(m_member, 3, 100.0);
        // The purchase price has to be known before the sale. The profit checked at the end
        // subtracts these 60 kr.
        QCOMPARE(m_server
                     .send("PATCH", QStringLiteral("/api/finds/%1").arg(publicId), m_member,
                           QJsonObject{{"purchase_price", 60.0}})
                     .status,
                 200);
        const Answer draft = m_server.send("POST", QStringLiteral("/api/sales/finds/%1").arg(publicId), m_member);
        QCOMPARE(draft.status, 200);
        const int saleId = draft.object().value("id").toInt();
        // Opening the sale again gives the same draft.
        QCOMPARE(m_server.send("POST", QStringLiteral("/api/sales/finds/%1").arg(publicId), m_member)
                     .object()
                     .value("id")
                     .toInt(),
                 saleId);

        // The statistics are read while the sale is still a draft. The find counts both in the
        // inventory and in the queue, each one higher than before, although the sale was opened
        // twice.
        const QJsonObject queued = m_server.get(QStringLiteral("/api/sales/statistics"), m_member).object();
        QCOMPARE(queued.value("inventory_count").toInt(), before.value("inventory_count").toInt() + 1);
        QCOMPARE(queued.value("queue_count").toInt(), before.value("queue_count").toInt() + 1);

        // A price in words is refused, and the sale must still be open afterwards, since the next
        // request sells it with a proper price.
        QCOMPARE(m_server
                     .send("POST", QStringLiteral("/api/sales/%1/sold").arg(saleId), m_member,
                           QJsonObject{{"sale_price", "mycket"}})
                     .status,
                 400);
        // The shipping cost is sent as null, meaning not known or none. It must not stop the sale,
        // and it takes nothing from the profit.
        const Answer sold = m_server.send("POST", QStringLiteral("/api/sales/%1/sold").arg(saleId), m_member,
                                          QJsonObject{{"sale_price", 250.0},
                                                      {"platform_fee", 25.0},
                                                      {"seller_shipping_cost", QJsonValue()},
                                                      {"other_costs", 5.0}});
        QCOMPARE(sold.status, 200);
        QCOMPARE(sold.object().value("status").toString(), QStringLiteral("sold"));
        // A sold sale is closed for editing. Even a change of title is refused with 409.
        QCOMPARE(
            m_server.send("PATCH", QStringLiteral("/api/sales/%1").arg(saleId), m_member, QJsonObject{{"title", "Ny"}})
                .status,
            409);

        const QJsonObject after = m_server.get(QStringLiteral("/api/sales/statistics"), m_member).object();
        // The find added one to the inventory and the sale took it away again, so the count is
        // back where it began, while the sold counts below have gone up by one.
        QCOMPARE(after.value("inventory_count").toInt(), before.value("inventory_count").toInt());
        QCOMPARE(after.value("sold_count").toInt(), before.value("sold_count").toInt() + 1);
        QCOMPARE(after.value("month_sold_count").toInt(), before.value("month_sold_count").toInt() + 1);
        QCOMPARE(after.value("revenue_total").toDouble(), before.value("revenue_total").toDouble() + 250.0);
        QCOMPARE(after.value("net_profit_known").toDouble(),
                 before.value("net_profit_known").toDouble() + 160.0); // 250 − 60 − 25 − 5
        QCOMPARE(after.value("profit_basis_count").toInt(), before.value("profit_basis_count").toInt() + 1);
        // Selling through the sale also writes the price to the find itself, so the two views of
        // the same object agree.
        QCOMPARE(m_server.get(QStringLiteral("/api/finds/%1").arg(publicId), m_member)
                     .object()
                     .value("sale_price")
                     .toDouble(),
                 250.0);
    }

    void salePackageIsAZip()
    {
        const QJsonArray drafts = m_server.get(QStringLiteral("/api/sales"), m_owner).array();
        QVERIFY(!drafts.isEmpty());
        const QJsonObject draft = drafts.first().toObject();
        const Answer package
            = m_server.get(QStringLiteral("/api/sales/%1/package").arg(draft.value("id").toInt()), m_owner);
        QCOMPARE(package.status, 200);
        QCOMPARE(package.contentType, QByteArray("application/zip"));
        // A ZIP archive with content begins with these four bytes, the signature of its first
        // local file header.
        QVERIFY(package.body.startsWith("PK\x03\x04"));
        // File names are stored as plain text in a ZIP, so the entry can be found without
        // unpacking. Finding the title the same way, in the next check, relies on the text being
        // stored uncompressed; a server that began to compress it would need another check here.
        QVERIFY(package.body.contains("annons.txt"));
        QVERIFY(package.body.contains(draft.value("title").toString().toUtf8()));
    }

    // Follows an account from creation to first login. The code is the only thing the new member
    // gets, so the test checks that it works, that a newer one cancels it, and that a username is
    // taken even before activation.
    void activationCodeFromAdministration()
    {
        const Answer created = m_server.send("POST", QStringLiteral("/api/admin/users"), m_admin,
                                             QJsonObject{{"username", "frida"},
                                                         {"display_name", "Frida Lind"},
                                                         {"simple_mode", true},
                                                         {"electronics_enabled", false},
                                                         {"role", "member"}});
        QCOMPARE(created.status, 200);
        const QJsonObject user = created.object().value("user").toObject();
        QCOMPARE(user.value("role").toString(), QStringLiteral("member"));
        // Not in use until activated: nothing to block yet.
        QCOMPARE(user.value("is_active").toBool(), false);
        const QString code = created.object().value("activation_token").toString();
        QVERIFY(!code.isEmpty());
        QVERIFY(!created.object().value("activation_expires_at").toString().isEmpty());
        // The name is reserved from the moment the account is created. The first frida is not
        // activated yet, but a second one is still refused with 409.
        QCOMPARE(m_server
                     .send("POST", QStringLiteral("/api/admin/users"), m_admin,
                           QJsonObject{{"username", "frida"}, {"display_name", "Frida igen"}})
                     .status,
                 409);

        // A newer code replaces the first one.
        const Answer reissued = m_server.send(
            "POST", QStringLiteral("/api/admin/users/%1/activation").arg(user.value("id").toInt()), m_admin);
        QCOMPARE(reissued.status, 200);
        const QString code2 = reissued.object().value("activation_token").toString();
        // The old and the new code are sent with the same password, so only the code can explain
        // why the first attempt gets 400 and the second 200.
        QCOMPARE(m_server
                     .send("POST", QStringLiteral("/api/auth/activate"), {},
                           QJsonObject{{"activation_token", code}, {"password", "fridas-losen-1"}})
                     .status,
                 400);
        QCOMPARE(m_server
                     .send("POST", QStringLiteral("/api/auth/activate"), {},
                           QJsonObject{{"activation_token", code2}, {"password", "fridas-losen-1"}})
                     .status,
                 200);
        QVERIFY(!m_server.login(QStringLiteral("frida"), QStringLiteral("fridas-losen-1")).isEmpty());
        // The account was listed as inactive when it was created. Activation alone must have
        // turned it on, as no administrator has changed it since.
        for (const QJsonValue &listed : m_server.get(QStringLiteral("/api/admin/users"), m_admin).array()) {
            const QJsonObject account = listed.toObject();
            if (account.value("username") == QLatin1String("frida"))
                QCOMPARE(account.value("is_active").toBool(), true);
        }
    }

    // Blocks a member who has a live session and checks every way in: the access token, the
    // refresh token and a new login. The account is made for this test, so the sessions the other
    // tests share are not touched.
    void blockedUserLosesAccess()
    {
        const int gretaId = activatedMember(QStringLiteral("greta"), QStringLiteral("gretas-losen-1"));
        QVERIFY(gretaId > 0);
        QString refresh;
        const QString access = m_server.login(QStringLiteral("greta"), QStringLiteral("gretas-losen-1"), &refresh);
        QVERIFY(!access.isEmpty());

        QCOMPARE(m_server
                     .send("PATCH", QStringLiteral("/api/admin/users/%1").arg(gretaId), m_admin,
                           QJsonObject{{"is_active", false}})
                     .status,
                 200);
        // The access token was issued before the block and is still refused at once. The block
        // does not wait for the token to run out.
        QCOMPARE(m_server.get(QStringLiteral("/api/auth/me"), access).status, 401);
        QCOMPARE(m_server.send("POST", QStringLiteral("/api/auth/refresh"), {}, QJsonObject{{"refresh_token", refresh}})
                     .status,
                 401);
        QVERIFY(m_server.login(QStringLiteral("greta"), QStringLiteral("gretas-losen-1")).isEmpty());

        QCOMPARE(m_server
                     .send("PATCH", QStringLiteral("/api/admin/users/%1").arg(gretaId), m_admin,
                           QJsonObject{{"is_active", true}})
                     .status,
                 200);
        // Unblocking gives the account back with its old password; no new activation is needed.
        QVERIFY(!m_server.login(QStringLiteral("greta"), QStringLiteral("gretas-losen-1")).isEmpty());
        for (const QJsonValue &listed : m_server.get(QStringLiteral("/api/admin/users"), m_admin).array()) {
            const QJsonObject account = listed.toObject();
            if (account.value("username") == QLatin1String("greta"))
                QCOMPARE(account.value("is_active").toBool(), true);
        }
    }

    // The test cannot set how much has been spent, so it moves the limit instead: it picks the
    // limit that makes the committed sum the wanted share of it, then reads the warnings from the
    // answer.
    void budgetWarningsFollowTheLimit()
    {
        const double committed
            = m_server.get(QStringLiteral("/api/ai/budget"), m_owner).object().value("committed_sek").toDouble();
        // The limit below is cut to two decimals, which makes it less than 0.01 kr too low. With
        // more than 10 kr committed that shifts the share by about a thousandth at most, too
        // little to carry 0.92 or 0.99 past another threshold.
        QVERIFY(committed > 10);
        // The share is the committed sum divided by the limit. The warnings come at 75 and 90 per
        // cent, and the safety stop lies somewhere above 92 but not above 99 per cent, so AI work
        // stops before the limit is reached.
        struct Case {
            double share;
            bool warn75;
            bool warn90;
            bool blocked;
        };
        for (const Case &c : {Case{0.5, false, false, false}, Case{0.8, true, false, false},
                              Case{0.92, true, true, false}, Case{0.99, true, true, true}}) {
            // With 100 kr committed and a share of 0.92, 100 / 0.92 = 108.695… is cut to 108.69.
            // Cutting downwards keeps the real share at or just above the wanted one.
            const Answer changed
                = m_server.send("PATCH", QStringLiteral("/api/ai/budget"), m_owner,
                                QJsonObject{{"monthly_budget_sek", std::floor(committed / c.share * 100) / 100}});
            QCOMPARE(changed.status, 200);
            const QJsonObject status = changed.object();
            QCOMPARE(status.value("warning_75").toBool(), c.warn75);
            QCOMPARE(status.value("warning_90").toBool(), c.warn90);
            QCOMPARE(status.value("blocked").toBool(), c.blocked);
        }
        // Over the safety stop no new AI work is accepted.
        QCOMPARE(m_server.send("POST", QStringLiteral("/api/finds/fynd-demo-2/analyze"), m_admin).status, 409);
        // The limit has to go back to 300. The last case left the server blocked, and later tests
        // that start an analysis would get 409.
        QCOMPARE(
            m_server
                .send("PATCH", QStringLiteral("/api/ai/budget"), m_owner, QJsonObject{{"monthly_budget_sek", 300.0}})
                .status,
            200);
        // The same request that was refused above is accepted now. The block follows from the
        // present limit and is not remembered.
        QCOMPARE(m_server.send("POST", QStringLiteral("/api/finds/fynd-demo-2/analyze"), m_admin).status, 200);
    }

    // The lack of photos is not noticed when the job is asked for but when it runs. A caller gets
    // 200 and a queued job, and must read the job to learn that it failed.
    void analysisOfAFindWithoutPhotosIsQueuedAndFails()
    {
        const QString publicId = createFind(m_member, 3, 90.0);
        const Answer queued = m_server.send("POST", QStringLiteral("/api/finds/%1/analyze").arg(publicId), m_member);
        QCOMPARE(queued.status, 200);
        QCOMPARE(queued.object().value("status").toString(), QStringLiteral("queued"));
        const Answer ended = m_server.pollUntil(
            [&] { return m_server.get(QStringLiteral("/api/finds/%1/analysis-job").arg(publicId), m_member); },
            [](const Answer &a) { return a.object().value("status") == QLatin1String("failed"); });
        // The text is compared word for word, so a change of the server's wording has to be made
        // here too.
        QCOMPARE(ended.object().value("error").toString(), QStringLiteral("Fyndet har inga bilder att analysera"));
    }

    // A sale price marks the find sold; emptying it makes it unsold again.
    void salePriceSetsAndClearsTheSale()
    {
        const QString path = QStringLiteral("/api/finds/%1").arg(createFind(m_member, 3, 50.0));
        // Sets or clears the sale price and returns the sale date from the answer, so each line
        // below shows what one change of price did to the date. A default-made QJsonValue is null
        // and clears the price.
        const auto soldAt = [&](const QJsonValue &price) {
            return m_server.send("PATCH", path, m_member, QJsonObject{{"sale_price", price}}).object().value("sold_at");
        };
        const QJsonValue sold = soldAt(120.0);
        QVERIFY(sold.isString());
        QCOMPARE(soldAt(130.0), sold); // a changed price keeps the date
        QVERIFY(soldAt(QJsonValue()).isNull());
        // Reads the find again, to show that the cleared date was stored and not just left out of
        // the answer to the change.
        QVERIFY(m_server.get(path, m_member).object().value("sold_at").isNull());
        QVERIFY(soldAt(140.0).isString());
        // Other changes leave the sale as it is.
        QVERIFY(m_server.send("PATCH", path, m_member, QJsonObject{{"is_favorite", true}})
                    .object()
                    .value("sold_at")
                    .isString());
    }

    void shutdownScheduleAndCancel()
    {
        // With no shutdown planned there is nothing to cancel, and the server answers 409. The
        // check also shows that no earlier test left a plan behind.
        QCOMPARE(m_server.send("DELETE", QStringLiteral("/api/system/shutdown"), m_owner).status, 409);
        const Answer planned = m_server.send("POST", QStringLiteral("/api/system/shutdown"), m_owner,
                                             QJsonObject{{"mode", "when_idle"}});
        QCOMPARE(planned.status, 200);
        // Only the type is checked. Jobs from earlier tests may still be waiting, so the number
        // itself is not known here.
        QVERIFY(planned.object().value("analysis_jobs_pending").isDouble());
        QJsonObject status = m_server.get(QStringLiteral("/api/system/status"), m_owner).object();
        QCOMPARE(status.value("shutdown_scheduled").toBool(), true);
        QCOMPARE(status.value("shutdown_mode").toString(), QStringLiteral("when_idle"));

        QCOMPARE(m_server.send("DELETE", QStringLiteral("/api/system/shutdown"), m_owner).status, 200);
        // Read as the administrator this time: planning a shutdown is refused to that role, but
        // seeing the status is not.
        status = m_server.get(QStringLiteral("/api/system/status"), m_admin).object();
        QCOMPARE(status.value("shutdown_scheduled").toBool(), false);
        // Nothing was really shut down.
        QCOMPARE(m_server.get(QStringLiteral("/health")).status, 200);
    }

    // A shutdown takes the computer off (nothing answers, not even the recovery channel)
    // and it comes back later with nothing planned: at once for "now" or an idle queue,
    // otherwise once the queue has stayed empty a while.
    void shutdownTakesTheComputerOffAndBack_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("busy"); // an analysis job waits when the shutdown is asked for
        // The earliest moment the computer may go off, counted from the request in the server's
        // simulated milliseconds. It is scaled before it is compared with real time.
        QTest::addColumn<int>("minOffAfterMs");
        QTest::newRow("now") << "now" << false << 1500;
        QTest::newRow("now while jobs wait") << "now" << true << 1500;
        QTest::newRow("when idle, queue empty") << "when_idle" << false << 1500;
        // The job must first be done, and then the queue must have stayed empty for a while, so
        // this row has to wait four times as long as the others. In mode now a waiting job does
        // not delay anything.
        QTest::newRow("when idle, once the job is done") << "when_idle" << true << 6000;
    }
    void shutdownTakesTheComputerOffAndBack()
    {
        QFETCH(QString, mode);
        QFETCH(bool, busy);
        QFETCH(int, minOffAfterMs);
        // Each row gets a server of its own. Switching off the shared one would break the tests
        // that follow.
        ServerProcess computer;
        QVERIFY(computer.start({QStringLiteral("--shutdown-down-ms"), QStringLiteral("1000")}));
        const QString owner = computer.login(QStringLiteral("agneta"), QStringLiteral("agneta-losen-1"));
        // The job must be queued before the shutdown is asked for, or the queue would count as
        // empty and the computer would go off early.
        if (busy)
            QCOMPARE(computer.send("POST", QStringLiteral("/api/finds/fynd-demo-2/analyze"), owner).status, 200);
        const QString startedAt
            = computer.get(QStringLiteral("/api/system/status"), owner).object().value("started_at").toString();

        // Started before the request, so the measured time includes the whole delay. A slow poll
        // can only make it longer and never causes a false failure of the lower bound.
        QElapsedTimer timer;
        timer.start();
        const Answer asked
            = computer.send("POST", QStringLiteral("/api/system/shutdown"), owner, QJsonObject{{"mode", mode}});
        QCOMPARE(asked.status, 200);
        QCOMPARE(
            computer.get(QStringLiteral("/api/system/status"), owner).object().value("shutdown_scheduled").toBool(),
            true);
        const auto health = [&] { return computer.get(QStringLiteral("/health")); };
        // Status 0 means that no HTTP answer came at all. A restart of the API differs from this:
        // there the server still answers, with 503.
        const Answer off = computer.pollUntil(
            health, [](const Answer &a) { return a.status == 0; }, 20000);
        QCOMPARE(off.status, 0);
        QVERIFY2(timer.elapsed() >= scaled(minOffAfterMs), qPrintable(QString::number(timer.elapsed())));
        // Has to be asked while the computer is still off, which the start option sets to 1000 ms.
        // The recovery channel must be silent too, since the whole computer is down.
        QCOMPARE(computer.get(QStringLiteral("/recovery/health")).status, 0);

        const Answer back = computer.pollUntil(
            health, [](const Answer &a) { return a.status == 200; }, 10000);
        QCOMPARE(back.status, 200);
        const QJsonObject status = computer.get(QStringLiteral("/api/system/status"), owner).object();
        QCOMPARE(status.value("shutdown_scheduled").toBool(), false);
        QVERIFY(status.value("shutdown_mode").isNull());
        // The times are compared as text, which works as long as the server writes them in a form
        // where a later time sorts higher, as ISO 8601 does. A later start shows that the system
        // really came up anew.
        QVERIFY(status.value("started_at").toString() > startedAt);
        // The session outlives the computer's restart.
        QCOMPARE(computer.get(QStringLiteral("/api/auth/me"), owner).status, 200);
    }

    void aCancelledShutdownLeavesTheComputerOn()
    {
        ServerProcess computer;
        QVERIFY(computer.start({QStringLiteral("--shutdown-down-ms"), QStringLiteral("1000")}));
        const QString owner = computer.login(QStringLiteral("agneta"), QStringLiteral("agneta-losen-1"));
        QCOMPARE(
            computer.send("POST", QStringLiteral("/api/system/shutdown"), owner, QJsonObject{{"mode", "now"}}).status,
            200);
        QCOMPARE(computer.send("DELETE", QStringLiteral("/api/system/shutdown"), owner).status, 200);
        QElapsedTimer timer;
        timer.start();
        // An uncancelled shutdown in mode now would come after about 1500 simulated ms. Watching
        // for 3500, with a request about every 250, goes well past that point, and one missed
        // answer is enough to fail.
        while (timer.elapsed() < scaled(3500)) {
            QCOMPARE(computer.get(QStringLiteral("/health")).status, 200);
            QTest::qWait(scaled(250));
        }
    }

    void restartDownTimeFollowsTheOption()
    {
        ServerProcess computer;
        QVERIFY(computer.start({QStringLiteral("--restart-down-ms"), QStringLiteral("1200")}));
        QString refresh;
        QVERIFY(!computer.login(QStringLiteral("bertil"), QStringLiteral("bertil-losen-1"), &refresh).isEmpty());
        QElapsedTimer timer;
        timer.start();
        const Answer restart
            = computer.send("POST", QStringLiteral("/recovery/restart"), {}, QJsonObject{{"refresh_token", refresh}});
        QCOMPARE(restart.status, 202);
        // The option gives 1200 ms, and the answer tells it in whole seconds, rounded up: 1.2
        // becomes 2. A client that waits that long does not come back too early.
        QCOMPARE(restart.object().value("expected_downtime_seconds").toInt(), 2);
        // The server process answers, but says that the API is away. That is how a client can tell
        // a restart from a computer that is off.
        QCOMPARE(computer.get(QStringLiteral("/health")).status, 503);
        const Answer back = computer.pollUntil([&] { return computer.get(QStringLiteral("/health")); },
                                               [](const Answer &a) { return a.status == 200; }, 10000);
        QCOMPARE(back.status, 200);
        // The time is not scaled, because the option is given in real milliseconds. The bound of
        // 1100 leaves 100 ms of slack below the 1200 asked for.
        QVERIFY2(timer.elapsed() >= 1100, qPrintable(QString::number(timer.elapsed())));
    }

    // The rows separate a missing session, 401, from a role that is not enough, 403. Rebooting and
    // powering off are for the owner; an administrator may do no more than restart the API, which
    // other tests here show.
    void recoveryActionsNeedTheRightRole_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("status");
        QTest::newRow("no session") << ""
                                    << "restart" << 401;
        QTest::newRow("member restarts") << "member"
                                         << "restart" << 403;
        QTest::newRow("admin reboots") << "admin"
                                       << "reboot" << 403;
        QTest::newRow("admin powers off") << "admin"
                                          << "shutdown" << 403;
        QTest::newRow("owner reboots") << "owner"
                                       << "reboot" << 202;
        QTest::newRow("owner powers off") << "owner"
                                          << "shutdown" << 202;
    }

    void recoveryActionsNeedTheRightRole()
    {
        QFETCH(QString, who);
        QFETCH(QString, action);
        QFETCH(int, status);
        // The row with an empty name falls through to a token the server never issued, which
        // stands for a caller without a session.
        const QString refresh = who == QLatin1String("owner") ? m_ownerRefresh
            : who == QLatin1String("admin")                   ? m_adminRefresh
            : who == QLatin1String("member")                  ? m_memberRefresh
                                                              : QStringLiteral("ingen-giltig-token");
        const Answer answer
            = m_server.send("POST", QStringLiteral("/recovery/") + action, {}, QJsonObject{{"refresh_token", refresh}});
        QCOMPARE(answer.status, status);
        QVERIFY(answer.isJson());
        if (status != 202)
            QVERIFY(!answer.detail().isEmpty());
        // The shared server must still answer, even just after the owner's accepted reboot and
        // shutdown, or the tests after this one would have nothing to talk to.
        QCOMPARE(m_server.get(QStringLiteral("/health")).status, 200);
    }

    // Last: the restart takes the API away for a few seconds.
    // Seeded overview: candidate 1 is to be investigated, 2 undecided, 3 left behind.
    void closeUpRunsAiOnlyForChosenObjects_data()
    {
        QTest::addColumn<int>("candidate");
        QTest::addColumn<bool>("quickCheck");
        QTest::newRow("investigate") << 1 << true;
        // Candidate 2 is still undecided because the only earlier attempt to change it, the
        // verdict "maybe" in refusals(), was refused.
        QTest::newRow("undecided") << 2 << false;
        QTest::newRow("left") << 3 << false;
    }

    void closeUpRunsAiOnlyForChosenObjects()
    {
        QFETCH(int, candidate);
        QFETCH(bool, quickCheck);
        // The candidate_id ties the close-up to one object in the overview photo, and that
        // object's decision settles whether the upload starts a quick check.
        const Answer upload = m_server.upload(QStringLiteral("/api/finds/fynd-demo-4/images"), m_owner, jpeg(640, 480),
                                              QUrlQuery{{"candidate_id", QString::number(candidate)}});
        QCOMPARE(upload.status, 200);
        // The photo is accepted in all three cases. The answer holds either a job object or, when
        // the check is left out, a reason that can be shown to the user.
        QCOMPARE(upload.object().value("quick_job").isObject(), quickCheck);
        if (!quickCheck)
            QVERIFY(!upload.object().value("quick_skipped").toString().isEmpty());
    }

    void singleObjectChoiceQueuesQuickCheckAndCountsAsOne()
    {
        const QString path = QStringLiteral("/api/finds/fynd-demo-27/single-object-override");
        const QJsonObject before = m_server.get(QStringLiteral("/api/finds/fynd-demo-27"), m_owner).object();
        // The find has to count as several objects at the start, or the change the test is about
        // could not be seen.
        QVERIFY(before.value("is_multi_object").toBool());
        // If the find has no job yet, toInteger gives 0, and any job made later has a higher id.
        const qint64 jobBefore = m_server.get(QStringLiteral("/api/finds/fynd-demo-27/analysis-job"), m_owner)
                                     .object()
                                     .value("id")
                                     .toInteger();

        const Answer on = m_server.send("PATCH", path, m_owner, QJsonObject{{"enabled", true}});
        QCOMPARE(on.status, 200);
        QCOMPARE(on.object().value("single_object_override").toBool(), true);
        QCOMPARE(on.object().value("is_multi_object").toBool(), false);
        // This local value hides the job() helper. The helper would not do here, as it asks as the
        // member and this test works as the owner.
        const QJsonObject job = m_server.get(QStringLiteral("/api/finds/fynd-demo-27/analysis-job"), m_owner).object();
        QVERIFY(job.value("id").toInteger() > jobBefore);
        // The job may already have been picked up when it is read, so both states are right. The
        // higher id above is what proves that it is new.
        QVERIFY(job.value("status") == QLatin1String("queued") || job.value("status") == QLatin1String("running"));

        // Turning the choice off brings back the earlier answer. The choice lies on top of what
        // was found in the photo and does not erase it.
        const Answer off = m_server.send("PATCH", path, m_owner, QJsonObject{{"enabled", false}});
        QCOMPARE(off.object().value("is_multi_object").toBool(), true);
    }

    // The shutdown dialog trusts this count: a running job is still pending.
    void pendingJobsIncludeTheRunningOne()
    {
        auto status = [&] { return m_server.get(QStringLiteral("/api/system/status"), m_owner); };
        // Earlier tests leave jobs behind, such as the forced deep analysis. The counts below are
        // exact, so the queue has to be empty before the test adds its own job.
        const Answer idle = m_server.pollUntil(status, [](const Answer &a) {
            return a.object().value("analysis_jobs_pending").toInt() == 0
                && a.object().value("analysis_jobs_running").toInt() == 0;
        });
        QCOMPARE(idle.object().value("analysis_jobs_pending").toInt(), 0);
        const QString publicId = createFind(m_member, 3, 60.0);
        QCOMPARE(m_server.upload(QStringLiteral("/api/finds/%1/images").arg(publicId), m_member, jpeg(320, 240)).status,
                 200);
        const Answer running = m_server.pollUntil(
            [&] { return status(); },
            [](const Answer &a) { return a.object().value("analysis_jobs_running").toInt() == 1; });
        QCOMPARE(running.object().value("analysis_jobs_running").toInt(), 1);
        // The same job is counted in both numbers, so they must not be added together: one running
        // job gives 1 and 1, not two jobs.
        QCOMPARE(running.object().value("analysis_jobs_pending").toInt(), 1);
    }

    void restartTakesTheApiDownThenBack()
    {
        // An administrator's refresh token is enough for restarting the API, unlike a reboot or a
        // shutdown.
        const Answer restart = m_server.send("POST", QStringLiteral("/recovery/restart"), {},
                                             QJsonObject{{"refresh_token", m_adminRefresh}});
        QCOMPARE(restart.status, 202);
        QCOMPARE(m_server.get(QStringLiteral("/health")).status, 503);
        // The access token is still valid, but the API is away, so the answer is 503. With 401 a
        // client would believe that it had been logged out.
        QCOMPARE(m_server.get(QStringLiteral("/api/auth/me"), m_admin).status, 503);
        // The recovery channel answers during the restart and reports itself well and the main API
        // down, so a client can follow what is going on.
        const QJsonObject recovery = m_server.get(QStringLiteral("/recovery/health")).object();
        QCOMPARE(recovery.value("ok").toBool(), true);
        QCOMPARE(recovery.value("main_api").toBool(), false);

        // The clock starts only after the checks above, so a little of the 1500 ms is already
        // gone. The bound of 1000 allows for that.
        QElapsedTimer timer;
        timer.start();
        const Answer back = m_server.pollUntil([&] { return m_server.get(QStringLiteral("/health")); },
                                               [](const Answer &a) { return a.status == 200; }, 15000);
        QCOMPARE(back.status, 200);
        QVERIFY2(timer.elapsed() > 1000, "the restart ended too early");
        // The refresh token used for recovery was not spent.
        QCOMPARE(
            m_server
                .send("POST", QStringLiteral("/api/auth/refresh"), {}, QJsonObject{{"refresh_token", m_adminRefresh}})
                .status,
            200);
    }
};

// Provides the main function that runs the private slots. The moc file is included after it
// because a class with Q_OBJECT that is declared in a .cpp file needs its generated code in the
// same file.
QTEST_MAIN(TestDevserverHousehold)
#include "test_devserver_household.moc"
