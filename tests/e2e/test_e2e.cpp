// The real ApiService against the real reference server process over loopback HTTP:
// sessions and token renewal, finds and photos, sales and the marketplace, roles and
// refusals, and the recovery channel.

#include "ReferenceServer.h"
#include "TestEnv.h"

#include "models/Errors.h"
#include "platform/SecretStore.h"
#include "services/ApiService.h"
#include "services/SessionService.h"

#include <QColor>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// One signed-in user of the household: a client with a token store of its own.
struct Client {
    // api is built on a SessionService over secrets, so secrets has to be declared before it:
    // members are initialised in declaration order whatever the initialiser list says, and
    // destroyed in reverse, so the store outlives its user.
    explicit Client(const QString &baseUrl) : api(baseUrl, SessionService(secrets)) {}
    MemorySecretStore secrets;
    ApiService api;
    // Filled in by signIn() only; a Client constructed directly keeps a default profile, so its id
    // must not be used.
    UserProfile profile;

    // Read straight from the store rather than through the api, so a test sees what was really
    // saved. A key that is absent gives an empty string, which the tests take as "no session".
    QString refreshToken() const { return secrets.values.value(SessionService::refreshTokenKey); }
    QString accessToken() const { return secrets.values.value(SessionService::accessTokenKey); }
};

// Pairs of user name and password for the accounts that signIn() can use: agneta signs in as
// owner, bertil as admin and cilla as member.
const QString kPasswords[][2] = {
    {QStringLiteral("agneta"), QStringLiteral("agneta-losen-1")},
    {QStringLiteral("bertil"), QStringLiteral("bertil-losen-1")},
    {QStringLiteral("cilla"), QStringLiteral("cilla-losen-1")},
};

// Linear search by exact name; a name outside the table gives a null string, which signIn() would
// pass on to login as the password.
QString passwordOf(const QString &username)
{
    for (const auto &entry : kPasswords)
        if (entry[0] == username)
            return entry[1];
    return QString();
}

// Logs in with a fresh, empty token store and keeps the returned profile, whose id many calls
// need. The client lives on the heap, so the store that its api was built on keeps its address
// when the pointer is handed over. Note the argument order of login: password first, then user
// name.
std::unique_ptr<Client> signIn(const QString &baseUrl, const QString &username)
{
    auto client = std::make_unique<Client>(baseUrl);
    client->profile = runTask(client->api.login(passwordOf(username), username));
    return client;
}

// Access tokens live one second on this server: after this wait the stored one has
// expired, and the renewed one has a whole second for the repeat.
void waitPastAccessExpiry()
{
    // 200 ms beyond the one-second lifetime. qWait keeps the event loop running meanwhile, which a
    // plain sleep would not.
    QTest::qWait(1200);
}

bool isJpeg(const QByteArray &bytes)
{
    // FF D8 is the start-of-image marker that opens a JPEG stream. Only these two bytes are looked
    // at; whether the picture decodes is a matter for QImage.
    return bytes.startsWith("\xFF\xD8");
}

// Keeps the order of the finds; the callers only ask whether a given id is among them.
QStringList idsOf(const QList<FindItem> &finds)
{
    QStringList ids;
    for (const FindItem &find : finds)
        ids.append(find.publicId);
    return ids;
}

// Keeps the order of the array, which the ad photo checks rely on. A value that is not an array
// gives an empty list, and an entry without an id gives 0.
QList<qint64> imageIdsOf(const QJsonValue &images)
{
    QList<qint64> ids;
    for (const QJsonValue &image : images.toArray())
        ids.append(image.toObject().value(QStringLiteral("id")).toInteger());
    return ids;
}

// A find whose quick check is not made to fail on purpose (asking price ending in 13).
std::optional<FindItem> analysableFind(const QList<FindItem> &finds, const QSet<QString> &excluded = {})
{
    // Takes the first match in list order. The price is cut to whole kronor before the remainder
    // is taken, so 13, 113 and 213 are passed over while 130 is accepted, as is a find with no
    // asking price. Ids in excluded are skipped as well, which the sale test uses to avoid finds
    // that already have a draft.
    for (const FindItem &find : finds)
        if (!excluded.contains(find.publicId) && !(find.askingPrice && qint64(*find.askingPrice) % 100 == 13))
            return find;
    return std::nullopt;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and init() and cleanup() surround
// every test function and every data row. Most tests talk to one shared server whose data lives on
// between them, so a test either measures changes against a reading of its own, or puts back what
// later tests depend on. Tests that need short-lived tokens or take the services down start a
// server of their own.
class TestE2e : public QObject {
    Q_OBJECT
    TestEnv *env = nullptr;
    // Holds the generated photos; the directory and its contents are removed together with this
    // object.
    QTemporaryDir files;
    // Index 0 is the shared server, started in initTestCase(); those added by a single test come
    // after it. stopServers() depends on that order.
    std::vector<std::unique_ptr<ReferenceServer>> servers;
    QString shared; // the server of the tests that need no special start-up

    // Starts a server on a free loopback port; empty when it never listened.
    QString startServer(const QStringList &extra = {})
    {
        // Put in the list before it is started, so that cleanup() gets hold of it even when the
        // caller's QVERIFY on the returned address fails and leaves the test early.
        servers.push_back(std::make_unique<ReferenceServer>());
        return servers.back()->start(extra);
    }

    // Drops servers from the back until keep remain: with the shared server and one extra, 1
    // removes just the extra and 0 removes both. The cast avoids comparing a signed with an
    // unsigned number.
    void stopServers(qsizetype keep)
    {
        while (qsizetype(servers.size()) > keep)
            servers.pop_back();
    }

    // Draws a plain background with a blue rectangle in the middle, half as wide and high as the
    // picture: for 320 × 240 it starts at (80, 60) and measures 160 × 120. Returns the full path,
    // or an empty string when saving failed, which callers check before uploading.
    QString drawnJpeg(const QString &name, int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(200, 120, 40));
        QPainter painter(&image);
        painter.fillRect(width / 4, height / 4, width / 2, height / 2, QColor(30, 60, 150));
        // The painter must let go of the image before it is saved, so that all drawing is
        // finished.
        painter.end();
        const QString path = files.filePath(name);
        return image.save(path, "JPEG") ? path : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A failed check in initTestCase() makes Qt Test skip the test functions, so none of them
        // runs without a directory for its files or a shared server.
        QVERIFY(files.isValid());
        shared = startServer();
        QVERIFY2(!shared.isEmpty(), "the reference server did not start");
    }
    void cleanupTestCase() { stopServers(0); }
    void init() { env = new TestEnv; }
    void cleanup()
    {
        // Also runs after a failed test, since a failing QVERIFY merely returns from the function.
        // The test's local clients are already destroyed by then; extra servers go next and the
        // environment last.
        stopServers(1); // the shared server stays for the next test
        delete env;
    }

    // An empty signedInAs sends the row down the refusal branch, where failure is compared; the
    // other rows leave failure empty and compare name and role.
    void signInAsEachRole_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("signedInAs"); // empty when refused
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("failure");
        QTest::newRow("owner") << "agneta"
                               << "agneta-losen-1"
                               << "agneta"
                               << "owner"
                               << "";
        QTest::newRow("admin") << "bertil"
                               << "bertil-losen-1"
                               << "bertil"
                               << "admin"
                               << "";
        QTest::newRow("member") << "cilla"
                                << "cilla-losen-1"
                                << "cilla"
                                << "member"
                                << "";
        // The profile must come back with the plain name "cilla", so both the surrounding spaces
        // and the capital letter have to be levelled out on the way.
        QTest::newRow("name in other case, with spaces") << "  Cilla "
                                                         << "cilla-losen-1"
                                                         << "cilla"
                                                         << "member"
                                                         << "";
        // A password that exists but belongs to another account, so the match must be made per
        // user.
        QTest::newRow("wrong password") << "cilla"
                                        << "agneta-losen-1"
                                        << ""
                                        << ""
                                        << "Exception: Fel användarnamn eller lösenord";
        // The same words as for a wrong password: the answer does not tell that the account exists
        // and is waiting for activation.
        QTest::newRow("not yet activated") << "dagny"
                                           << "dagny-losen-1"
                                           << ""
                                           << ""
                                           << "Exception: Fel användarnamn eller lösenord";
    }
    void signInAsEachRole()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(QString, signedInAs);
        QFETCH(QString, role);
        QFETCH(QString, failure);
        Client client(shared);
        if (signedInAs.isEmpty()) {
            VERIFY_THROWS_TEXT(client.api.login(password, username), failure);
            // A refused login must leave nothing behind in the store, neither a token nor any
            // other value.
            QVERIFY(client.secrets.values.isEmpty());
            return;
        }
        const UserProfile profile = runTask(client.api.login(password, username));
        QCOMPARE(profile.username, signedInAs);
        QCOMPARE(profile.role, role);
        QVERIFY(!client.accessToken().isEmpty());
        QVERIFY(!client.refreshToken().isEmpty());
        // Would catch one token being saved under both keys, which the two checks for non-empty
        // values let through.
        QVERIFY(client.accessToken() != client.refreshToken());
        // A second request, which has to get by on the stored tokens, must describe the same user
        // as the login answer did.
        const UserProfile me = runTask(client.api.me());
        QCOMPARE(me.id, profile.id);
        QCOMPARE(me.username, signedInAs);
        QCOMPARE(me.displayName, profile.displayName);
        QCOMPARE(me.role, role);
    }

    void expiredAccessTokenIsRenewedOnceForParallelCalls()
    {
        // A server of its own, because the lifetime of access tokens is set at start-up and the
        // other tests should not have theirs expire after a second.
        const QString base = startServer({QStringLiteral("--access-token-seconds"), QStringLiteral("1")});
        QVERIFY(!base.isEmpty());
        const auto cilla = signIn(base, QStringLiteral("cilla"));
        const QString firstAccess = cilla->accessToken();
        const QString firstRefresh = cilla->refreshToken();

        waitPastAccessExpiry();
        // The stored access token is refused by now, so this call succeeds only if the client
        // renews it and repeats the request without the caller noticing. The checks below then
        // show that both tokens were replaced.
        QCOMPARE(runTask(cilla->api.me()).username, QStringLiteral("cilla"));
        const QString secondRefresh = cilla->refreshToken();
        QVERIFY(cilla->accessToken() != firstAccess);
        QVERIFY(!secondRefresh.isEmpty());
        QVERIFY(secondRefresh != firstRefresh); // rotated

        // All expire together; a second refresh with the spent token would be refused
        // and end the session, so every call succeeding means one shared refresh.
        waitPastAccessExpiry();
        // All five tasks are created before the first one is run to its end. Awaited one at a
        // time, the first would renew the token and the others would find a fresh one, and nothing
        // would be shown about a shared refresh.
        auto profile = cilla->api.me();
        auto finds = cilla->api.listFinds(cilla->profile.id);
        auto credit = cilla->api.myAiCreditStatus();
        auto budget = cilla->api.aiBudgetStatus();
        auto drafts = cilla->api.listSaleDrafts();
        QCOMPARE(runTask(std::move(profile)).username, QStringLiteral("cilla"));
        QVERIFY(!runTask(std::move(finds)).isEmpty());
        QCOMPARE(runTask(std::move(credit)).value(QStringLiteral("user_id")).toInteger(), cilla->profile.id);
        QVERIFY(runTask(std::move(budget)).contains(QStringLiteral("monthly_budget_sek")));
        // Only has to complete; the list of drafts may be empty, so its content is not checked.
        runTask(std::move(drafts));
        const QString thirdRefresh = cilla->refreshToken();
        QVERIFY(!thirdRefresh.isEmpty());
        QVERIFY(thirdRefresh != secondRefresh);

        // The spent refresh token is refused, and the client then forgets the session.
        Client stale(base);
        // This client has no access token, just the refresh token that the parallel round used up.
        // It must therefore try to renew before it can answer me(), and that renewal is what gets
        // refused.
        stale.secrets.values.insert(SessionService::refreshTokenKey, secondRefresh);
        VERIFY_THROWS_TEXT(stale.api.me(), QStringLiteral("Exception: Inloggning krävs"));
        QVERIFY(stale.refreshToken().isEmpty());
        QCOMPARE(runTask(cilla->api.me()).username, QStringLiteral("cilla")); // still signed in
    }

    void findsPhotosAnalysisAndTrash()
    {
        const auto cilla = signIn(shared, QStringLiteral("cilla"));
        const QList<FindItem> finds = runTask(cilla->api.listFinds(cilla->profile.id));
        // The test needs several seeded finds to choose from, and it runs before the tests that
        // sell or otherwise change the shared data.
        QVERIFY(finds.size() >= 5);
        const std::optional<FindItem> chosen = analysableFind(finds);
        QVERIFY(chosen);
        const QString pid = chosen->publicId;

        const FindItem read = runTask(cilla->api.getFind(pid));
        QCOMPARE(read.publicId, pid);
        QCOMPARE(read.kind, chosen->kind);
        // The new value is derived from the current one, so the update is a real change whichever
        // way the find was seeded.
        const bool favourite = read.isFavorite;
        const FindItem toggled
            = runTask(cilla->api.updateFind(pid, Json::object({{QStringLiteral("is_favorite"), !favourite}})));
        QCOMPARE(toggled.isFavorite, !favourite);
        // The answer to the update could merely echo the request; a separate read shows that the
        // value was stored.
        QCOMPARE(runTask(cilla->api.getFind(pid)).isFavorite, !favourite);
        // An unknown field is refused by name instead of being silently dropped, so a misspelt key
        // cannot pass for a saved change.
        VERIFY_THROWS_TEXT(cilla->api.updateFind(pid, Json::object({{QStringLiteral("colour"), "blå"}})),
                           QStringLiteral("Exception: Okänt fält: colour"));

        const QList<QJsonObject> images = runTask(cilla->api.listImages(pid));
        QVERIFY(!images.isEmpty());
        const qint64 imageId = images.first().value(QStringLiteral("id")).toInteger();
        const QByteArray original = runTask(cilla->api.imageBytes(pid, imageId));
        QVERIFY(isJpeg(original));
        // The size in the listing and the number of bytes received must agree, which rules out a
        // cut-off or re-encoded download.
        QCOMPARE(qint64(original.size()), images.first().value(QStringLiteral("size_bytes")).toInteger());
        const QByteArray thumbnail = runTask(cilla->api.imageThumbnail(pid, imageId));
        QVERIFY(isJpeg(thumbnail));
        const QImage thumbnailImage = QImage::fromData(thumbnail);
        QVERIFY(qMax(thumbnailImage.width(), thumbnailImage.height()) <= 720);
        // Asked for by find rather than by image, and the result is optional: a find without
        // photos gives an empty value, as the end of this test shows.
        const std::optional<QByteArray> findThumbnail = runTask(cilla->api.findThumbnail(pid));
        QVERIFY(findThumbnail);
        QVERIFY(isJpeg(*findThumbnail));
        const QImage findThumbnailImage = QImage::fromData(*findThumbnail);
        // A null QImage reports width and height 0 and would slip under the size limit, so
        // decoding is checked first.
        QVERIFY(!findThumbnailImage.isNull());
        // The limit concerns the longer side, and for the thumbnail of a find it is half of the
        // 720 allowed for a single image.
        QVERIFY(qMax(findThumbnailImage.width(), findThumbnailImage.height()) <= 360);

        // A new photo starts a quick check that the simulated worker finishes.
        const QString photo = drawnJpeg(QStringLiteral("foto.jpg"), 320, 240);
        QVERIFY(!photo.isEmpty());
        runTask(cilla->api.uploadImage(pid, photo));
        const QList<QJsonObject> after = runTask(cilla->api.listImages(pid));
        // Counted against the earlier listing, since the find has seeded photos. The new one is
        // expected last, and the sale test also relies on that position.
        QCOMPARE(after.size(), images.size() + 1);
        QCOMPARE(after.last().value(QStringLiteral("width")).toInt(), 320);
        QCOMPARE(after.last().value(QStringLiteral("height")).toInt(), 240);
        // The stored copy has as many bytes as the file on disk, so neither client nor server
        // scaled or recompressed it.
        QCOMPARE(
            qint64(runTask(cilla->api.imageBytes(pid, after.last().value(QStringLiteral("id")).toInteger())).size()),
            QFile(photo).size());
        QString status;
        QElapsedTimer waited;
        waited.start();
        // Polls every 200 ms for at most 15 seconds. "failed" ends the wait too, so a failed check
        // is reported at once with its status instead of after the full time; on a timeout the
        // last status seen is what the comparison below prints.
        while (waited.elapsed() < 15000) {
            const std::optional<QJsonObject> job = runTask(cilla->api.analysisJobStatus(pid));
            QVERIFY(job);
            status = job->value(QStringLiteral("status")).toString();
            if (status == QLatin1String("done") || status == QLatin1String("failed"))
                break;
            QTest::qWait(200);
        }
        // This is why the find came from analysableFind(): a price ending in 13 would make the
        // check fail on purpose.
        QCOMPARE(status, QStringLiteral("done"));

        // The name ends in .jpg but the content is plain text, so the refusal has to come from
        // looking at the bytes and not at the extension.
        QFile notAnImage(files.filePath(QStringLiteral("lista.jpg")));
        QVERIFY(notAnImage.open(QIODevice::WriteOnly));
        notAnImage.write("inte en bild");
        notAnImage.close();
        const QString refused = failureOf(cilla->api.uploadImage(pid, notAnImage.fileName(), std::nullopt, false));
        // Only the beginning is compared: the client's own words and the HTTP status. The rest of
        // the message is printed on failure but not held to a wording.
        QVERIFY2(refused.startsWith(QLatin1String("Exception: Bilduppladdning misslyckades: 400")),
                 qPrintable(refused));

        // A find without photos has neither thumbnail nor job.
        const FindItem fresh = runTask(cilla->api.createFind(cilla->profile.id, QStringLiteral("book"), 25.0, 59.3293,
                                                             18.0686, QStringLiteral("unknown")));
        QVERIFY(!fresh.publicId.isEmpty());
        // Absence comes back as an empty optional and not as an exception, both here and for the
        // job below.
        QVERIFY(!runTask(cilla->api.findThumbnail(fresh.publicId)));
        QVERIFY(!runTask(cilla->api.analysisJobStatus(fresh.publicId)));

        // Trashing moves the find from one list to the other, so both lists are read each time;
        // checking one alone would miss a find that shows up in both or in neither.
        runTask(cilla->api.trashFind(pid));
        QVERIFY(idsOf(runTask(cilla->api.listTrash())).contains(pid));
        QVERIFY(!idsOf(runTask(cilla->api.listFinds(cilla->profile.id))).contains(pid));
        VERIFY_THROWS_TEXT(cilla->api.trashFind(pid), QStringLiteral("Exception: Fyndet ligger redan i papperskorgen"));
        // Restoring also gives the find back to the tests that follow on the shared server.
        runTask(cilla->api.restoreFind(pid));
        QVERIFY(!idsOf(runTask(cilla->api.listTrash())).contains(pid));
        QVERIFY(idsOf(runTask(cilla->api.listFinds(cilla->profile.id))).contains(pid));
    }

    void saleDraftToSoldAndMarketplace()
    {
        const auto agneta = signIn(shared, QStringLiteral("agneta"));
        // Finds that already have a draft are collected first. createSaleDraft hands back an
        // existing draft when there is one, so picking such a find could return a draft in another
        // status than the one expected below.
        QSet<QString> withDraft;
        for (const QJsonObject &draft : runTask(agneta->api.listSaleDrafts()))
            withDraft.insert(draft.value(QStringLiteral("public_id")).toString());
        const std::optional<FindItem> find
            = analysableFind(runTask(agneta->api.listFinds(agneta->profile.id)), withDraft);
        QVERIFY(find);
        const QString pid = find->publicId;

        const QJsonObject created = runTask(agneta->api.createSaleDraft(pid));
        const qint64 saleId = created.value(QStringLiteral("id")).toInteger();
        QCOMPARE(created.value(QStringLiteral("public_id")).toString(), pid);
        QCOMPARE(created.value(QStringLiteral("status")).toString(), QStringLiteral("draft"));
        // Asking again for the same find gives the same draft instead of a second one.
        QCOMPARE(runTask(agneta->api.createSaleDraft(pid)).value(QStringLiteral("id")).toInteger(), saleId);
        // The draft starts out with the photos of the find; their order is kept here to build a
        // different one later.
        const QList<qint64> findPhotos = imageIdsOf(created.value(QStringLiteral("images")));
        QVERIFY(!findPhotos.isEmpty());
        // Taken after the draft is created and before the sale, so the differences computed at the
        // end come from the sale alone.
        const QJsonObject before = runTask(agneta->api.salesStatistics());

        const Json changes = Json::object({
            {QStringLiteral("title"), "Porslinsvas från Gustavsberg"},
            {QStringLiteral("description"), "Blå glasyr, 24 cm hög.\nInga nagg."},
            {QStringLiteral("condition_text"), "Mycket gott skick"},
            {QStringLiteral("category_hint"), "Porslin"},
            {QStringLiteral("suggested_price"), 349.0},
            {QStringLiteral("listing_type"), "auction"},
            {QStringLiteral("tradera_category_id"), 302571},
            {QStringLiteral("tradera_category_name"), "Porslin"},
            {QStringLiteral("tradera_duration"), 7},
            {QStringLiteral("tradera_buy_it_now_price"), 500.0},
            {QStringLiteral("tradera_payment_option_id"), 4},
            {QStringLiteral("tradera_shipping_provider_id"), 1},
            {QStringLiteral("tradera_shipping_product_id"), 104},
            {QStringLiteral("tradera_shipping_cost"), 99.0},
            {QStringLiteral("tradera_shipping_label"), "PostNord Skicka Hem – 99 kr"},
            {QStringLiteral("tradera_package_weight_g"), 1500.0},
            {QStringLiteral("tradera_package_length_cm"), 30.0},
            {QStringLiteral("tradera_package_width_cm"), 20.0},
            {QStringLiteral("tradera_package_height_cm"), 10.5},
            {QStringLiteral("tradera_condition_term"), "Mycket gott skick"},
            {QStringLiteral("status"), "ready"},
        });
        // The same changes as plain Qt JSON, so each sent field can be compared with what the
        // server returns.
        const QJsonObject sent = changes.toQJson().toObject();
        const QJsonObject updated = runTask(agneta->api.updateSaleDraft(saleId, changes));
        const QJsonObject reread = runTask(agneta->api.getSaleDraft(saleId));
        // Goes through whatever was sent, so a field added to changes is checked without further
        // work. Each value must be right both in the answer to the update and in a fresh read,
        // with Swedish letters, line break and decimals intact.
        for (auto it = sent.begin(); it != sent.end(); ++it) {
            QCOMPARE(updated.value(it.key()), it.value());
            QCOMPARE(reread.value(it.key()), it.value());
        }

        // A photo added later joins the ad only when chosen, first here.
        const QString photo = drawnJpeg(QStringLiteral("annons.jpg"), 400, 300);
        QVERIFY(!photo.isEmpty());
        runTask(agneta->api.uploadImage(pid, photo, std::nullopt, false));
        const QList<QJsonObject> images = runTask(agneta->api.listImages(pid));
        // The new photo goes first and the old ones follow in reverse. If the find had photos 11
        // and 12 and the new one is 20, the order becomes 20, 12, 11, which neither the order of
        // upload nor that order with the new photo in front would give by chance.
        QList<qint64> order{images.last().value(QStringLiteral("id")).toInteger()};
        for (auto it = findPhotos.crbegin(); it != findPhotos.crend(); ++it)
            order.append(*it);
        QCOMPARE(imageIdsOf(runTask(agneta->api.updateSaleImages(saleId, order)).value(QStringLiteral("images"))),
                 order);
        // Read again from the server, to show that the order was saved and not just repeated in
        // the answer.
        QCOMPARE(imageIdsOf(runTask(agneta->api.getSaleDraft(saleId)).value(QStringLiteral("images"))), order);

        const QByteArray package = runTask(agneta->api.salePackage(saleId));
        // PK 03 04 is the signature of the first entry in a ZIP file.
        QVERIFY(package.startsWith("PK\x03\x04"));
        // File names stand uncompressed in a ZIP, so they can be searched for in the raw bytes.
        QVERIFY(package.contains("annons.txt"));
        // The ad text and photos only: the draft's record (costs, ids) stays on the server.
        QVERIFY(!package.contains("annons.json"));
        // Finds the title as UTF-8 in the raw package, which works only as long as the text entry
        // is stored without compression.
        QVERIFY(package.contains(QStringLiteral("Porslinsvas från Gustavsberg").toUtf8()));
        // Photos are numbered from the length of the order, padded to two digits: with three
        // photos 03_annonsbild.jpg must be there and 04_annonsbild.jpg must not, so none is
        // missing at the end and none is added.
        QVERIFY(package.contains(
            QStringLiteral("%1_annonsbild.jpg").arg(order.size(), 2, 10, QLatin1Char('0')).toLatin1()));
        QVERIFY(!package.contains(
            QStringLiteral("%1_annonsbild.jpg").arg(order.size() + 1, 2, 10, QLatin1Char('0')).toLatin1()));

        // Marketplace look-ups; non-ASCII and spaces must reach the server intact.
        const QList<std::pair<QString, QList<qint64>>> searches{
            {QStringLiteral("Fälgar & Däck"), {340130}},
            {QStringLiteral("teak & trä"), {302580}},
            {QStringLiteral("Antikt & Design > Glas"), {302572}},
            {QStringLiteral("på loppis"), {}},
        };
        // Each search must give exactly the listed categories in the listed order; the last one
        // expects no hit at all. The ampersands matter because in a URL query an unescaped one
        // would begin a new parameter and cut the text short.
        for (const auto &[query, expected] : searches) {
            QList<qint64> found;
            for (const QJsonObject &category : runTask(agneta->api.searchTraderaCategories(query)))
                found.append(category.value(QStringLiteral("id")).toInteger());
            QVERIFY2(found == expected, qPrintable(query));
        }
        // The same category that was saved on the draft above; the options must allow the auction
        // and the 7 days chosen there.
        const QJsonObject options = runTask(agneta->api.traderaListingOptions(302571));
        QCOMPARE(options.value(QStringLiteral("category_name")).toString(), QStringLiteral("Porslin"));
        QVERIFY(options.value(QStringLiteral("listing_types")).toArray().contains(QStringLiteral("auction")));
        QVERIFY(options.value(QStringLiteral("durations")).toArray().contains(7));
        VERIFY_THROWS_TEXT(agneta->api.traderaListingOptions(4242),
                           QStringLiteral("Exception: Okänd Tradera-kategori"));
        // After the category the arguments are height, length, weight and width, not the usual
        // length, width, height. The message checked below puts them back as 30 × 20 × 10.5 cm, so
        // two swapped values would show.
        const QJsonObject shipping = runTask(agneta->api.traderaShippingSuggestions(302571, 10.5, 30.0, 1500.0, 20.0));
        QCOMPARE(shipping.value(QStringLiteral("package_class")).toObject().value(QStringLiteral("label")).toString(),
                 QStringLiteral("Small"));
        QVERIFY2(shipping.value(QStringLiteral("message"))
                     .toString()
                     .contains(QStringLiteral("1500 g och 30 × 20 × 10.5 cm")),
                 qPrintable(shipping.value(QStringLiteral("message")).toString()));
        QVERIFY(!shipping.contains(QStringLiteral("fallback_without_category")));
        QVERIFY(!shipping.value(QStringLiteral("items")).toArray().isEmpty());

        // Refused, not answered with a failed outcome: the editor counts every answer as a pass.
        VERIFY_THROWS_TEXT(agneta->api.testTraderaDraft(saleId),
                           QStringLiteral("Exception: Inget Tradera-konto är kopplat. Koppla kontot under "
                                          "Inställningar → Tradera."));
        // The sign-in happens in the browser: the login page on loopback finishes the link.
        const QUrl login(runTask(agneta->api.startTraderaAuth()));
        QCOMPARE(login.host(), QStringLiteral("127.0.0.1"));
        // Asking for the login address does not link the account; verification is refused until
        // the page has been visited.
        VERIFY_THROWS_TEXT(agneta->api.verifyTradera(),
                           QStringLiteral("Exception: Inget Tradera-konto är kopplat. Logga in hos Tradera först."));
        // Plays the part of the browser: visiting the page completes the link on the server, and
        // 200 is the HTTP status of that visit.
        QCOMPARE(browse(login), 200);
        QCOMPARE(runTask(agneta->api.verifyTradera()).value(QStringLiteral("connected")).toBool(), true);
        const QJsonObject tested = runTask(agneta->api.testTraderaDraft(saleId));
        QVERIFY2(tested.value(QStringLiteral("ok")).toBool(),
                 qPrintable(tested.value(QStringLiteral("message")).toString()));
        // The item id of a test listing is built from the sale: sale 12 would give 600000012. It
        // shows that the right draft was tested.
        QCOMPARE(tested.value(QStringLiteral("item_id")).toInteger(), 600000000 + saleId);
        // All photos of the chosen order must be part of what would be sent, including the one
        // added later.
        QCOMPARE(
            tested.value(QStringLiteral("payload_summary")).toObject().value(QStringLiteral("image_count")).toInteger(),
            qint64(order.size()));
        // Removes the link again, leaving the shared server unlinked as this test found it.
        runTask(agneta->api.disconnectTradera());

        // Sold for 450 with a platform fee of 35; the seller's shipping cost is left out on
        // purpose for the check below.
        const QJsonObject sold = runTask(agneta->api.markSaleSold(saleId, 450.0, 35.0));
        QCOMPARE(sold.value(QStringLiteral("status")).toString(), QStringLiteral("sold"));
        QVERIFY(!sold.value(QStringLiteral("sold_at")).toString().isEmpty());
        QCOMPARE(sold.value(QStringLiteral("platform_fee")).toDouble(), 35.0);
        // A cost that was not given stays null. It becomes neither 0 nor the 99 kr of shipping
        // that the draft carries.
        QVERIFY(sold.value(QStringLiteral("seller_shipping_cost")).isNull());
        const QJsonObject after = runTask(agneta->api.salesStatistics());
        // Compares by difference, because the shared server may have earlier sales. A key missing
        // from both readings would give 0 and so fail the checks below, all of which expect a
        // change.
        auto delta = [&](const char *key) {
            return after.value(QLatin1String(key)).toDouble() - before.value(QLatin1String(key)).toDouble();
        };
        QCOMPARE(delta("sold_count"), 1.0);
        QCOMPARE(delta("month_sold_count"), 1.0);
        // The sold object leaves the inventory, hence minus one.
        QCOMPARE(delta("inventory_count"), -1.0);
        QCOMPARE(delta("revenue_total"), 450.0);
        const QJsonValue purchase = sold.value(QStringLiteral("source_purchase_price"));
        // The purchase price may be unknown, and then there is no profit to compute. Otherwise it
        // is price less purchase less fee: bought for 100, the profit grows by 450 - 100 - 35 =
        // 315. The comparison of doubles allows for rounding.
        if (purchase.isDouble())
            QCOMPARE(delta("net_profit_known"), 450.0 - purchase.toDouble() - 35.0);
        // The sale is written back to the find as well, not only to the draft.
        QCOMPARE(runTask(agneta->api.getFind(pid)).salePrice, std::optional<double>(450.0));
        // Sold is final: neither a second sale at another price nor an edit of the text gets
        // through.
        VERIFY_THROWS_TEXT(agneta->api.markSaleSold(saleId, 500.0),
                           QStringLiteral("Exception: Objektet är redan markerat som sålt"));
        VERIFY_THROWS_TEXT(agneta->api.updateSaleDraft(saleId, Json::object({{QStringLiteral("title"), "Ny"}})),
                           QStringLiteral("Exception: En såld annons kan inte ändras"));
    }

    // The operation is named by a string, because the calls differ in arguments and result type;
    // the test function turns the name into a call. A new row with a new name needs a branch there
    // too.
    void refusalsCarryTheServersWords_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("failure");
        // Two wordings for two levels: the first for members, the second for administrators who
        // attempt what only the owner may do. The recovery rows have words of their own.
        const QString adminsOnly = QStringLiteral("Exception: Endast ägare och administratörer får göra detta");
        const QString ownerOnly = QStringLiteral("Exception: Endast ägarkontot får göra detta");
        QTest::newRow("member lists users") << "cilla"
                                            << "adminListUsers" << adminsOnly;
        QTest::newRow("member creates a member") << "cilla"
                                                 << "adminCreateMember" << adminsOnly;
        QTest::newRow("member reads server status") << "cilla"
                                                    << "systemStatus" << adminsOnly;
        QTest::newRow("admin changes the AI budget") << "bertil"
                                                     << "updateAiMonthlyBudget" << ownerOnly;
        QTest::newRow("admin shuts the server down") << "bertil"
                                                     << "shutdownServer" << ownerOnly;
        QTest::newRow("member restarts the services")
            << "cilla"
            << "recoveryRestart"
            << "Exception: Endast ägare och administratörer får starta om tjänsterna";
        QTest::newRow("admin reboots the computer")
            << "bertil"
            << "recoveryReboot"
            << "Exception: Endast ägarkontot får starta om eller stänga av serverdatorn";
    }
    // The calls go to the shared server, and some of them would shut it down or reboot if they
    // were accepted. Every row must therefore use an account whose role is refused.
    void refusalsCarryTheServersWords()
    {
        QFETCH(QString, username);
        QFETCH(QString, operation);
        QFETCH(QString, failure);
        const auto client = signIn(shared, username);
        ApiService &api = client->api;
        QString text;
        if (operation == QLatin1String("adminListUsers"))
            text = failureOf(api.adminListUsers());
        else if (operation == QLatin1String("adminCreateMember"))
            text = failureOf(api.adminCreateMember(QStringLiteral("olle"), QStringLiteral("Olle"), false, false));
        else if (operation == QLatin1String("systemStatus"))
            text = failureOf(api.systemStatus());
        else if (operation == QLatin1String("updateAiMonthlyBudget"))
            text = failureOf(api.updateAiMonthlyBudget(500.0));
        else if (operation == QLatin1String("shutdownServer"))
            text = failureOf(api.shutdownServer(true));
        else if (operation == QLatin1String("recoveryRestart"))
            text = failureOf(api.recoveryRestart());
        else if (operation == QLatin1String("recoveryReboot"))
            text = failureOf(api.recoveryReboot());
        else
            QFAIL("unknown operation");
        // Compares the whole text, so the server's explanation must reach the caller unchanged
        // behind the "Exception: " prefix.
        QCOMPARE(text, failure);
    }

    // Follows one account from creation through a replaced code to activation and an ordinary
    // login.
    void newMemberActivatesOnce()
    {
        const auto agneta = signIn(shared, QStringLiteral("agneta"));
        const QJsonObject created = runTask(
            agneta->api.adminCreateMember(QStringLiteral("nils.e2e"), QStringLiteral("Nils Lind"), true, false));
        const QJsonObject user = created.value(QStringLiteral("user")).toObject();
        QCOMPARE(user.value(QStringLiteral("role")).toString(), QStringLiteral("member"));
        QCOMPARE(user.value(QStringLiteral("simple_mode")).toBool(), true);
        const qint64 userId = user.value(QStringLiteral("id")).toInteger();
        const QString firstCode = created.value(QStringLiteral("activation_token")).toString();
        QVERIFY(!firstCode.isEmpty());
        // The name is taken from the moment the account is created, even though it has not been
        // activated.
        VERIFY_THROWS_TEXT(
            agneta->api.adminCreateMember(QStringLiteral("nils.e2e"), QStringLiteral("Nils"), false, false),
            QStringLiteral("Exception: Användarnamnet är upptaget"));
        // Set only by an entry that has both the right id and a pending activation; two different
        // entries with one property each would not do.
        bool listed = false;
        for (const QJsonObject &entry : runTask(agneta->api.adminListUsers()))
            listed |= entry.value(QStringLiteral("id")).toInteger() == userId
                && entry.value(QStringLiteral("activation_pending")).toBool();
        QVERIFY(listed);

        // A new code replaces the first one.
        const QString code
            = runTask(agneta->api.adminIssueActivation(userId)).value(QStringLiteral("activation_token")).toString();
        QVERIFY(!code.isEmpty());
        QVERIFY(code != firstCode);
        Client nils(shared);
        const QString spent = QStringLiteral("Exception: Aktiveringskoden är ogiltig eller redan använd");
        // The first code was never used, yet it is refused in the same words as a used one,
        // because a newer code has been issued.
        VERIFY_THROWS_TEXT(nils.api.activateAccount(firstCode, QStringLiteral("nils-losen-12")), spent);
        // Four characters where ten are required. The refusal must not use up the code, since the
        // next call activates with it.
        VERIFY_THROWS_TEXT(nils.api.activateAccount(code, QStringLiteral("kort")),
                           QStringLiteral("Exception: Lösenordet måste ha minst 10 tecken"));
        // The code is sent in lower case to show that case does not matter when a person types it
        // in.
        const UserProfile activated
            = runTask(nils.api.activateAccount(code.toLower(), QStringLiteral("nils-losen-12")));
        QCOMPARE(activated.id, userId);
        QCOMPARE(activated.username, QStringLiteral("nils.e2e"));
        // Activation signs the user in as well, with no separate login.
        QVERIFY(!nils.refreshToken().isEmpty());
        QCOMPARE(runTask(nils.api.me()).displayName, QStringLiteral("Nils Lind"));
        VERIFY_THROWS_TEXT(nils.api.activateAccount(code, QStringLiteral("nils-losen-13")), spent);
        // A client with an empty store, so the login depends entirely on the password chosen at
        // activation.
        Client again(shared);
        QCOMPARE(runTask(again.api.login(QStringLiteral("nils-losen-12"), QStringLiteral("nils.e2e"))).id, userId);
    }

    void aiBudgetAndCredit()
    {
        const auto agneta = signIn(shared, QStringLiteral("agneta"));
        const auto cilla = signIn(shared, QStringLiteral("cilla"));
        // Read first so that it can be put back at the end; the budget is common to the household
        // and the server is shared. A member may read it, although only the owner may change it.
        const double budget
            = runTask(cilla->api.aiBudgetStatus()).value(QStringLiteral("monthly_budget_sek")).toDouble();
        QVERIFY(budget > 0);
        QCOMPARE(
            runTask(agneta->api.updateAiMonthlyBudget(450.5)).value(QStringLiteral("monthly_budget_sek")).toDouble(),
            450.5);
        // Read through another account than the one that made the change, so the value must come
        // from the server and not from the client that set it.
        QCOMPARE(runTask(cilla->api.aiBudgetStatus()).value(QStringLiteral("monthly_budget_sek")).toDouble(), 450.5);
        // 1500 lies above the upper limit of 1 000 kr, so even the owner is refused.
        VERIFY_THROWS_TEXT(agneta->api.updateAiMonthlyBudget(1500.0),
                           QStringLiteral("Exception: Månadsgränsen måste vara 5–1 000 kr"));
        runTask(agneta->api.updateAiMonthlyBudget(budget));

        // The credit is personal, unlike the budget: the member has a limit of 40 kr, while the
        // owner has none.
        const QJsonObject limited = runTask(cilla->api.myAiCreditStatus());
        QCOMPARE(limited.value(QStringLiteral("user_id")).toInteger(), cilla->profile.id);
        QCOMPARE(limited.value(QStringLiteral("limited")).toBool(), true);
        QCOMPARE(limited.value(QStringLiteral("limit_sek")).toDouble(), 40.0);
        const QJsonObject unlimited = runTask(agneta->api.myAiCreditStatus());
        QCOMPARE(unlimited.value(QStringLiteral("limited")).toBool(), false);
        // Without a limit the remainder is null and not 0, which would read as credit used up.
        QVERIFY(unlimited.value(QStringLiteral("remaining_sek")).isNull());
    }

    void plannedShutdownAndCancel()
    {
        const auto agneta = signIn(shared, QStringLiteral("agneta"));
        const auto bertil = signIn(shared, QStringLiteral("bertil"));
        // An administrator may read the status, and no shutdown may be planned beforehand, or the
        // checks below would prove nothing.
        const QJsonObject status = runTask(bertil->api.systemStatus());
        QCOMPARE(status.value(QStringLiteral("status")).toString(), QStringLiteral("ok"));
        QCOMPARE(status.value(QStringLiteral("shutdown_scheduled")).toBool(), false);

        // The argument true yields the mode "when_idle". The plan is then read through the other
        // account, which shows that it is kept on the server.
        const QJsonObject planned = runTask(agneta->api.shutdownServer(true));
        QCOMPARE(planned.value(QStringLiteral("shutdown_mode")).toString(), QStringLiteral("when_idle"));
        const QJsonObject seen = runTask(bertil->api.systemStatus());
        QCOMPARE(seen.value(QStringLiteral("shutdown_scheduled")).toBool(), true);
        QCOMPARE(seen.value(QStringLiteral("shutdown_mode")).toString(), QStringLiteral("when_idle"));

        // Has to be withdrawn here, since the tests that follow use the same server.
        const QJsonObject cancelled = runTask(agneta->api.cancelServerShutdown());
        QCOMPARE(cancelled.value(QStringLiteral("shutdown_scheduled")).toBool(), false);
        QVERIFY(cancelled.value(QStringLiteral("shutdown_mode")).isNull());
        QCOMPARE(runTask(bertil->api.systemStatus()).value(QStringLiteral("shutdown_scheduled")).toBool(), false);
        // With the plan gone a second cancellation is refused, so cancelling is not something that
        // can be repeated freely.
        VERIFY_THROWS_TEXT(agneta->api.cancelServerShutdown(),
                           QStringLiteral("Exception: Ingen avstängning är planerad"));
    }

    void restartThroughTheRecoveryChannel()
    {
        // The services go down during this test, so it gets a server of its own and leaves the
        // shared one alone.
        const QString base = startServer();
        QVERIFY(!base.isEmpty());
        const auto bertil = signIn(base, QStringLiteral("bertil"));
        QVERIFY(runTask(bertil->api.healthCheck()));
        const QJsonObject up = runTask(bertil->api.recoveryStatus());
        QCOMPARE(up.value(QStringLiteral("ok")).toBool(), true);
        QCOMPARE(up.value(QStringLiteral("main_api")).toBool(), true);

        // Started before the request is sent, so the time measured covers the entire down time and
        // the lower limit at the end cannot fail because of a slow answer.
        QElapsedTimer since;
        since.start();
        const QJsonObject restart = runTask(bertil->api.recoveryRestart());
        QCOMPARE(restart.value(QStringLiteral("action")).toString(), QStringLiteral("restart"));
        QCOMPARE(restart.value(QStringLiteral("expected_downtime_seconds")).toInt(), 5);
        // The health check answers false while the services are down instead of throwing, which
        // lets the waiting loop below call it freely; me() fails with a message meant for the
        // user.
        QVERIFY(!runTask(bertil->api.healthCheck()));
        VERIFY_THROWS_TEXT(bertil->api.me(),
                           QStringLiteral("Exception: Plocktorn startar om. Försök igen om en stund."));
        // The recovery channel still answers during the restart, and reports that the main API is
        // down.
        QCOMPARE(runTask(bertil->api.recoveryStatus()).value(QStringLiteral("main_api")).toBool(), false);

        bool healthy = false;
        // Asks every 250 ms until the services answer, for at most 12 seconds counted from before
        // the restart, well beyond the announced 5.
        while (!healthy && since.elapsed() < 12000) {
            QTest::qWait(250);
            healthy = runTask(bertil->api.healthCheck());
        }
        QVERIFY(healthy);
        // Accepts anything from 3.5 seconds, some way under the announced 5, but not an immediate
        // return, which would mean that the services never really went down.
        QVERIFY2(since.elapsed() >= 3500, "the services came back before the announced down time");
        QCOMPARE(runTask(bertil->api.me()).username, QStringLiteral("bertil")); // the session survived
        QCOMPARE(runTask(bertil->api.recoveryStatus()).value(QStringLiteral("main_api")).toBool(), true);
    }
};

// Runs with a QCoreApplication and so needs no display. Filling rectangles on a QImage works that
// way, whereas drawing text would need a GUI application. The moc file is included below because
// the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestE2e)
#include "test_e2e.moc"
