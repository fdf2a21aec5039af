// The answers kept on disk for reading while the server cannot be reached: what is kept,
// that a damaged or foreign file is ignored, the size cap, the separation of users, and
// the screens' fallback, which a refusal never takes.
#include "FakeServer.h"
#include "ScreenHarness.h"
#include "TestEnv.h"

#include "screens/FindDetailScreen.h"
#include "screens/FindsScreen.h"
#include "screens/HomeScreen.h"
#include "services/ApiService.h"
#include "services/OfflineCache.h"
#include "services/WakeOnLan.h"
#include "services/Workspace.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#endif

namespace {

// Builds a request address from path and query, with a fixed host and port. The cache is handed
// such an address even where the workspace uses another one, as in the tests that keep a list for
// a FakeServer and then let a screen find it, so those tests also show that host and port of the
// address play no part in finding an answer.
QUrl url(const QString &pathAndQuery)
{
    return QUrl(QStringLiteral("http://127.0.0.1:1") + pathAndQuery);
}

// Makes an answer that always carries a cookie besides its content type. The cookie's value is the
// word the cache test later searches the kept file for, so taking the header out here would leave
// that search with nothing to find.
HttpResponse answer(int status, const QByteArray &body, const QByteArray &type = "application/json")
{
    HttpResponse response;
    response.status = status;
    response.headers = {{"Content-Type", type}, {"Set-Cookie", "session=geheim"}};
    response.body = body;
    return response;
}

// Walks the folder with its subfolders, so it works both for one user's folder and for the root
// above several. The order of the result is whatever the file system gives; callers must not rely
// on it.
QStringList cacheFiles(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, {QStringLiteral("*.plc")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// The one file of a cache that has kept a single answer.
QString onlyFile(const OfflineCache &cache)
{
    // With no file or with several the result is an empty path, so a caller that needs the file
    // checks for that or fails when it reads.
    const QStringList files = cacheFiles(cache.folder());
    return files.size() == 1 ? files.first() : QString();
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Truncates before writing, so that a shorter content leaves no tail of the old one behind. It
// writes to the file directly and bypasses the cache, which is how the tests make damage.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A kept file whose format version is changed, with its digest made to fit again.
QByteArray withVersion(const QByteArray &file, quint32 version)
{
    // A kept file ends in a SHA-256 digest of 32 bytes over all that comes before it, and the
    // version is the four bytes from offset 4. QDataStream writes a quint32 as four bytes, high
    // byte first: version 2 becomes 00 00 00 02. With the digest computed anew, the version is the
    // one thing left for the cache to object to.
    QByteArray payload = file.left(file.size() - 32);
    QByteArray number;
    QDataStream(&number, QIODevice::WriteOnly) << version;
    payload.replace(4, 4, number);
    return payload + QCryptographicHash::hash(payload, QCryptographicHash::Sha256);
}

// A signed-in workspace on a fake server that the test can take away: the address
// then refuses connections, as a sleeping server's does.
struct Offline {
    // The order of the members matters: base is read from the running server and so must come
    // after it. Being a copy, base still holds the address once the server is gone, and workspaces
    // made later point at the dead address.
    TestEnv env;
    QTemporaryDir root;
    std::unique_ptr<FakeServer> server = std::make_unique<FakeServer>();
    QString base = server->baseUrl();
    ScriptedUi ui;

    Offline()
    {
        // The root folder is a static setting of OfflineCache, so it has to be in place before the
        // first workspace is made, or a test would work in the ordinary cache folder. The tokens
        // are recognisable words, so that a later search of the kept files can tell whether one
        // got in.
        OfflineCache::setRootFolderForTests(root.path());
        env.secrets.values.insert(SessionService::accessTokenKey, QStringLiteral("access-tok-7Q"));
        env.secrets.values.insert(SessionService::refreshTokenKey, QStringLiteral("refresh-tok-9Z"));
    }
    // The body of the destructor runs before the members go, so the setting is back to its default
    // before the temporary folder is deleted.
    ~Offline() { OfflineCache::setRootFolderForTests(QString()); }

    // Makes a new workspace at every call. Calls with the same user and address share what is on
    // disk; a test that wants two screens to share reachability as well keeps one workspace and
    // passes it to both.
    WorkspacePtr workspace(qint64 userId = 3, const QString &serverUrl = QString())
    {
        AppSettings settings;
        settings.serverUrl = serverUrl.isEmpty() ? base : serverUrl;
        settings.userId = userId;
        settings.username = QStringLiteral("cilla");
        settings.role = QStringLiteral("owner");
        return Workspace::make(settings, env.secrets);
    }

    // Scripts the finds list. The route names no query, while the app asks with an owner_id;
    // calling this again after a refusal puts the good answer back.
    void serveFinds(const QList<QJsonObject> &finds)
    {
        server->onJson("GET /api/finds", 200, ScreenHarness::json(finds));
    }
    // Scripts a find with one image, no components or candidates, and a quick job that is still
    // running. The running job is what makes an opened detail poll, so the polling test depends on
    // that answer.
    void serveDetail(const QString &id)
    {
        server->onJson("GET /api/finds/" + id, 200, ScreenHarness::json(ScreenHarness::find(id)));
        server->onJson("GET /api/finds/" + id + "/images", 200, R"([{"id":11}])");
        server->onJson("GET /api/finds/" + id + "/components", 200, "[]");
        server->onJson("GET /api/finds/" + id + "/candidates", 200, "[]");
        server->onJson("GET /api/finds/" + id + "/analysis-job", 200, R"({"status":"running"})");
        server->onJson("GET /api/finds/" + id + "/ai-history", 200, "[]");
    }
    // Destroys the server, so nothing listens at base any more. After this, server is null and
    // must not be scripted or counted on.
    void stopServer() { server.reset(); }

    // Builds a screen from the given arguments with the scripted services added as the last one,
    // and opens it. The result of open() is dropped since no test waits for the screen to close;
    // the pointer is what the tests look at.
    template<typename S, typename... Args>
    S *open(Args &&...args)
    {
        auto *screen = new S(std::forward<Args>(args)..., ui.services());
        auto shown = ui.navigator.open(screen);
        Q_UNUSED(shown);
        return screen;
    }
};

} // namespace

// Qt Test runs the private slots in order, and a slot whose name ends in _data supplies the rows
// for the slot of the same name. Tests that set the cache root themselves put it back at their
// end, as it is shared by the whole process.
class TestOfflineCache : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows mark the border of what is kept: the reads a find's pages need, but no whole photo,
    // trash, account or admin data. A list must name its owner. Status counts too: the 404 that
    // says there is no quick job is an answer worth keeping, while 401 and 500 are not.
    void keepsOnlyTheFindReads_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("kept");
        QTest::newRow("list") << "/api/finds?owner_id=3" << 200 << true;
        QTest::newRow("list without owner") << "/api/finds" << 200 << false;
        QTest::newRow("find") << "/api/finds/F1" << 200 << true;
        QTest::newRow("images") << "/api/finds/F1/images" << 200 << true;
        QTest::newRow("components") << "/api/finds/F1/components" << 200 << true;
        QTest::newRow("candidates") << "/api/finds/F1/candidates" << 200 << true;
        QTest::newRow("no quick job") << "/api/finds/F1/analysis-job" << 404 << true;
        QTest::newRow("deep job") << "/api/finds/F1/deep-analysis" << 200 << true;
        QTest::newRow("ai history") << "/api/finds/F1/ai-history" << 200 << true;
        QTest::newRow("thumbnail") << "/api/finds/F1/thumbnail?size=360" << 200 << true;
        QTest::newRow("image tile") << "/api/finds/F1/images/11/thumbnail?size=720" << 200 << true;
        QTest::newRow("whole image") << "/api/finds/F1/images/11/file" << 200 << false;
        QTest::newRow("trash") << "/api/finds/trash" << 200 << false;
        QTest::newRow("users") << "/api/admin/users" << 200 << false;
        QTest::newRow("profile") << "/api/auth/me" << 200 << false;
        QTest::newRow("refused") << "/api/finds/F1" << 500 << false;
        QTest::newRow("unauthorised") << "/api/finds?owner_id=3" << 401 << false;
    }
    void keepsOnlyTheFindReads()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(bool, kept);
        QTemporaryDir root;
        OfflineCache::setRootFolderForTests(root.path());
        OfflineCache cache(QStringLiteral("http://127.0.0.1:1"), 3);
        // Goes straight to the cache, without a server, so the decision tested is the cache's own.
        // It needs both address and status: the same find address is kept with 200 and left out
        // with 500.
        cache.keep(url(path), answer(status, "[1]"));
        const std::optional<OfflineCache::Kept> read = cache.kept(url(path));
        // Must come before the block below, which reads through the optional and may do so only
        // when there is a value.
        QCOMPARE(read.has_value(), kept);
        if (kept) {
            QCOMPARE(read->response.status, status);
            QCOMPARE(read->response.body, QByteArray("[1]"));
            QCOMPARE(read->response.headers.size(), 1); // the content type, no other header
            QCOMPARE(read->response.header("Content-Type"), QByteArray("application/json"));
            QVERIFY(qAbs(read->keptAt.secsTo(QDateTime::currentDateTime())) < 60);
            // Searches the raw file, not the answer read back, since a cookie could be on disk
            // without being returned by kept().
            QVERIFY(!readAll(onlyFile(cache)).contains("geheim"));
        }
        // Another query is another read.
        QVERIFY(!cache.kept(url(QStringLiteral("/api/finds?owner_id=4"))));
        OfflineCache::setRootFolderForTests(QString());
    }

    // The number picks the damage done in the test below. Rows 0 to 4 and 7 leave an ordinary file
    // with wrong content or size, 5, 6, 8 and 9 put something other than an ordinary file under
    // its name.
    void aDamagedOrForeignFileIsIgnoredAndRebuilt_data()
    {
        QTest::addColumn<int>("damage");
        QTest::newRow("cut short") << 0;
        QTest::newRow("one byte changed") << 1;
        QTest::newRow("foreign version") << 2;
        QTest::newRow("empty") << 3;
        QTest::newRow("another read's file") << 4;
        // Never opened: reading them would take all memory or wait for ever.
        QTest::newRow("a link to /dev/zero") << 5;
        QTest::newRow("a pipe") << 6;
        QTest::newRow("a whole file larger than the cap") << 7;
        QTest::newRow("a link to a whole file elsewhere") << 8;
        QTest::newRow("a link written over before it is read") << 9;
    }
    void aDamagedOrForeignFileIsIgnoredAndRebuilt()
    {
        QFETCH(int, damage);
        QTemporaryDir root;
        QTemporaryDir elsewhere;
        OfflineCache::setRootFolderForTests(root.path());
        // The same address is used for keeping, for reading after the damage and for rebuilding,
        // so the damaged file stands exactly where the cache looks for this read.
        const QUrl list = url(QStringLiteral("/api/finds?owner_id=3"));
        const QByteArray body = ScreenHarness::json(QList<QJsonObject>{ScreenHarness::find("F1")});
        // The cap is given to the second cache alone. The first one has its default, which lets
        // row 7 put a file on disk that the second must find too large.
        const qint64 cap = 20'000;
        const QString outside = elsewhere.filePath(QStringLiteral("kept.plc"));
        {
            // Keeps one good answer and then spoils its file. The block ends the first cache
            // object, so the one made afterwards meets the damage with no earlier knowledge of its
            // own.
            OfflineCache cache(QStringLiteral("http://127.0.0.1:1"), 3);
            cache.keep(list, answer(200, body));
            const QString path = onlyFile(cache);
            QVERIFY(!path.isEmpty());
            const QByteArray file = readAll(path);
            if (damage == 0) {
                writeAll(path, file.left(file.size() / 2));
            } else if (damage == 1) {
                QByteArray changed = file;
                // Flips one bit in the middle of the file and leaves the length as it was, so a
                // check of size alone would not notice; the digest no longer fits.
                changed[file.size() / 2] = char(changed[file.size() / 2] ^ 0x20);
                writeAll(path, changed);
            } else if (damage == 2) {
                writeAll(path, withVersion(file, OfflineCache::formatVersion + 1));
            } else if (damage == 3) {
                writeAll(path, QByteArray());
            } else if (damage >= 5 && damage != 7) {
#if defined(Q_OS_UNIX)
                // The name must be free first, since neither a link nor a pipe can be made over an
                // existing file.
                QVERIFY(QFile::remove(path));
                if (damage == 5)
                    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
                else if (damage == 6)
                    QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
                // Two equal copies are laid outside the cache. The link of rows 8 and 9 leads to
                // the first; the second is never linked to and shows at the end what the first
                // should still hold. The linked file is itself whole and valid, so a refusal can
                // only be due to the link.
                writeAll(outside, file);
                writeAll(elsewhere.filePath(QStringLiteral("original.plc")), file);
                if (damage >= 8)
                    QVERIFY(QFile::link(outside, path));
#else
                QSKIP("links and pipes as made on Unix");
#endif
            } else if (damage == 7) {
                // The padding is as long as the cap, so body and padding together exceed 20 000
                // bytes. Written by the cache itself, the file has a digest that fits, and its
                // size is the one reason to refuse it.
                cache.keep(list, answer(200, body + QByteArray(cap, ' ')));
            } else {
                // A valid file that answers another read, under this read's name.
                cache.keep(url(QStringLiteral("/api/finds/F1")), answer(200, "{}"));
                const QStringList files = cacheFiles(cache.folder());
                // Two files prove that the other read got a name of its own. The one that is not
                // path is then copied over path: its digest fits, so the cache must also compare
                // which read the file belongs to.
                QCOMPARE(files.size(), 2);
                const QString other = files.at(0) == path ? files.at(1) : files.at(0);
                writeAll(path, readAll(other));
            }
        }
        OfflineCache cache(QStringLiteral("http://127.0.0.1:1"), 3, cap);
        // Row 9 skips the reading, because a read would remove the link first and keep() would
        // then never meet it. There the write itself has to replace the link and not follow it.
        if (damage != 9) {
            QVERIFY(!cache.kept(list));
            QVERIFY(!cache.kept(list)); // dropped, not an error
        }
        // Whatever stood in the way, the next good answer must be kept and read back as usual. A
        // leftover pipe or link under that name would show here.
        cache.keep(list, answer(200, body));
        const std::optional<OfflineCache::Kept> rebuilt = cache.kept(list);
        QVERIFY(rebuilt);
        QCOMPARE(rebuilt->response.body, body);
        QVERIFY(!QFileInfo(onlyFile(cache)).isSymLink());
        if (damage >= 8) // nothing is written through the link
            QCOMPARE(readAll(outside), readAll(elsewhere.filePath(QStringLiteral("original.plc"))));
        OfflineCache::setRootFolderForTests(QString());
    }

    // The same answer read again soon is not written again; any other answer is.
    void aChangedAnswerReplacesTheKeptOne()
    {
        QTemporaryDir root;
        OfflineCache::setRootFolderForTests(root.path());
        OfflineCache cache(QStringLiteral("http://127.0.0.1:1"), 3);
        const QUrl job = url(QStringLiteral("/api/finds/F1/analysis-job"));
        // Three steps, each against the answer before it: the same status and body, then a new
        // body, then the same body with 404 in place of 200. The last one fails if the comparison
        // looks at the body alone.
        cache.keep(job, answer(200, R"({"status":"running"})"));
        cache.keep(job, answer(200, R"({"status":"running"})"));
        QCOMPARE(cache.kept(job)->response.body, QByteArray(R"({"status":"running"})"));
        cache.keep(job, answer(200, R"({"status":"done"})"));
        QCOMPARE(cache.kept(job)->response.body, QByteArray(R"({"status":"done"})"));
        cache.keep(job, answer(404, R"({"status":"done"})"));
        QCOMPARE(cache.kept(job)->response.status, 404);
        OfflineCache::setRootFolderForTests(QString());
    }

    // Numbers behind the cap of 3500: three pictures of 1000 bytes leave 500 bytes for what the
    // files hold besides the body, so they fit; a fourth brings the bodies alone to 4000, so one
    // has to go.
    void theLeastRecentlyUsedGoesFirst()
    {
        QTemporaryDir root;
        OfflineCache::setRootFolderForTests(root.path());
        const QByteArray picture(1000, 'x');
        const QUrl a = url(QStringLiteral("/api/finds/A/thumbnail?size=360"));
        const QUrl b = url(QStringLiteral("/api/finds/B/thumbnail?size=360"));
        const QUrl c = url(QStringLiteral("/api/finds/C/thumbnail?size=360"));
        const QUrl d = url(QStringLiteral("/api/finds/D/thumbnail?size=360"));
        {
            OfflineCache cache(QStringLiteral("http://127.0.0.1:1"), 3, 3500);
            cache.keep(a, answer(200, picture, "image/jpeg"));
            cache.keep(b, answer(200, picture, "image/jpeg"));
            cache.keep(c, answer(200, picture, "image/jpeg"));
            // The order of use is now b, c, a, so b is next to go although a was kept first. The
            // reading has to count beyond this object, for it is another cache that does the
            // dropping.
            QVERIFY(cache.kept(a)); // a is now the most recent
        }
        // Another user's cache counts towards the same cap, and so does what a cache
        // made earlier left on disk.
        OfflineCache other(QStringLiteral("http://127.0.0.1:1"), 4, 3500);
        // Written for user 4, yet it is user 3's picture b that makes room: both folders lie under
        // the same root and share the 3500 bytes.
        other.keep(d, answer(200, picture, "image/jpeg"));
        QVERIFY(other.storedBytes() <= 3500);
        QVERIFY(other.kept(d));
        // A new object for user 3, which sees what is on disk now. Of the four pictures a, c and d
        // remain.
        OfflineCache cache(QStringLiteral("http://127.0.0.1:1"), 3, 3500);
        QVERIFY(cache.kept(a));
        QVERIFY(!cache.kept(b));
        QVERIFY(cache.kept(c));

        // An answer larger than the whole cap is not kept at all.
        cache.keep(b, answer(200, QByteArray(5000, 'y'), "image/jpeg"));
        QVERIFY(!cache.kept(b));
        QVERIFY(cache.storedBytes() <= 3500);
        OfflineCache::setRootFolderForTests(QString());
    }

    void eachUserAndServerHasItsOwnCache()
    {
        QTemporaryDir root;
        OfflineCache::setRootFolderForTests(root.path());
        // The same address is used for all the caches here, owner 3 included, so what keeps them
        // apart is the server and user given to the constructor and not the query.
        const QUrl list = url(QStringLiteral("/api/finds?owner_id=3"));
        OfflineCache cilla(QStringLiteral("http://127.0.0.1:1"), 3);
        cilla.keep(list, answer(200, "[]"));
        QVERIFY(OfflineCache(QStringLiteral("http://127.0.0.1:1/"), 3).kept(list)); // the same server
        QVERIFY(!OfflineCache(QStringLiteral("http://127.0.0.1:1"), 4).kept(list));
        QVERIFY(!OfflineCache(QStringLiteral("http://127.0.0.1:2"), 3).kept(list));
        // The folder name is a digest, whatever the address holds.
        QVERIFY(!OfflineCache::userFolder(QStringLiteral("http://../../etc"), 3).contains(QStringLiteral("etc")));
        // The parent of the user's folder is the root itself, so dots and slashes in a server
        // address cannot lead the folder elsewhere. That matters since removeUser() deletes a
        // whole folder.
        QCOMPARE(QFileInfo(OfflineCache::userFolder(QStringLiteral("http://../../etc"), 3)).dir().path(),
                 QDir(root.path()).path());

        OfflineCache bertil(QStringLiteral("http://127.0.0.1:1"), 2);
        bertil.keep(list, answer(200, "[]"));
        // Removal is static and works on the disk while the object cilla is still alive. That
        // object must then answer with nothing and not from something it remembers, and bertil, on
        // the same server, must lose nothing.
        OfflineCache::removeUser(QStringLiteral("http://127.0.0.1:1"), 3);
        QVERIFY(!QFileInfo::exists(cilla.folder()));
        QVERIFY(!cilla.kept(list));
        QVERIFY(bertil.kept(list));
        OfflineCache::setRootFolderForTests(QString());
    }

    // The finds list reads its kept list only when no answer comes; a refusal is
    // shown as before. Another user of the same profile sees nothing of it.
    void theFindsListFallsBackOnlyWhenTheServerCannotBeReached()
    {
        Offline o;
        o.serveFinds({ScreenHarness::find("F1"), ScreenHarness::find("F2")});
        WorkspacePtr workspace = o.workspace();
        // The empty factory will do, as no row is opened here. This first load is what puts the
        // list on disk for the fallback further down.
        auto *finds = o.open<FindsScreen>(workspace, 3, FindsScreen::DetailFactory());
        runTask(finds->loaded());
        QCOMPARE(finds->rows()->count(), 2);
        QVERIFY(!finds->offline()->active());

        // Refusals are errors, not the kept list.
        for (const int status : {500, 403}) {
            o.server->onJson("GET /api/finds", status, R"({"detail":"Nej"})");
            // loaded() is asked for after _refresh(), so that the wait is for the new load. The
            // same order is kept throughout these tests.
            finds->_refresh();
            runTask(finds->loaded());
            // The text comes from the detail of the server's answer, which shows that the refusal
            // reached the screen and was not hidden by the two finds still on disk.
            QCOMPARE(finds->errorText(), QStringLiteral("Kunde inte läsa fynd: Exception: Nej"));
            QVERIFY(!finds->offline()->active());
            QVERIFY(!workspace->reachability().unreachable());
        }

        // A good load once more before the server goes, so that the kept list is fresh and its
        // time is known. The banner gives that time to the minute, which is why it is noted right
        // after the load.
        o.serveFinds({ScreenHarness::find("F1"), ScreenHarness::find("F2")});
        finds->_refresh();
        runTask(finds->loaded());
        const QString keptAt = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        o.stopServer();
        finds->_refresh();
        runTask(finds->loaded());
        QCOMPARE(finds->errorText(), QString());
        QCOMPARE(finds->status(), LoadStatus::Ready);
        QCOMPARE(finds->rows()->count(), 2);
        QVERIFY(finds->offline()->active());
        QCOMPARE(finds->offline()->bannerText(),
                 QStringLiteral("Servern nås inte – visar sparade fynd från ") + keptAt);
        // Once unreachable, the workspace keeps asking for the server, which is how the screens
        // later learn that it is back.
        QVERIFY(workspace->reachability().probing());

        // While the server is known to be unreachable the kept list comes at once,
        // without waiting for a network that may take minutes to give up.
        FakeServer sleeping;
        FakeServer::Script silent;
        // Neither the list nor the health check gets an answer from this server, so a screen that
        // waited for either would not be done within the 2000 given to runTask below.
        silent.silent = true;
        sleeping.on("GET /api/finds", silent);
        sleeping.on("GET /health", silent);
        WorkspacePtr asleep = o.workspace(3, sleeping.baseUrl());
        asleep->reachability().markUnreachable(); // as the home's health check found
        // Kept through a separate cache object made with the sleeping server's address and user 3,
        // which leads to the same folder as the workspace's own. F7 is found nowhere else, so the
        // one row can only have come from here.
        OfflineCache(sleeping.baseUrl(), 3)
            .keep(url(QStringLiteral("/api/finds?owner_id=3")),
                  answer(200, ScreenHarness::json(QList<QJsonObject>{ScreenHarness::find("F7")})));
        auto *quick = o.open<FindsScreen>(asleep, 3, FindsScreen::DetailFactory());
        runTask(quick->loaded(), 2000);
        QCOMPARE(quick->rows()->count(), 1);
        QVERIFY(quick->offline()->active());

        // Another user on the same server and profile.
        ScriptedUi otherUi;
        // Same address and same stored tokens, but user 4, who has nothing kept. The failure to
        // connect therefore stands as an error, with no rows and no banner.
        auto *other = new FindsScreen(o.workspace(4), 4, FindsScreen::DetailFactory(), otherUi.services());
        auto shown = otherUi.navigator.open(other);
        runTask(other->loaded());
        QCOMPARE(other->rows()->count(), 0);
        QVERIFY(other->errorText().startsWith(QStringLiteral("Kunde inte läsa fynd: Kunde inte ansluta")));
        QVERIFY(!other->offline()->active());
        otherUi.navigator.close(other);
    }

    void theHomeShowsKeptFindsWhenTheServerCannotBeReached()
    {
        Offline o;
        o.server->onJson("GET /health", 200, R"({"status":"ok"})");
        o.serveFinds({ScreenHarness::find("F1"), ScreenHarness::find("F2"), ScreenHarness::find("F3")});
        {
            auto *home = o.open<HomeScreen>(o.workspace());
            // Opening the home starts a load by itself, hence the waiting comparison; the screens
            // further down are refreshed by hand and waited for. Three finds are now on disk.
            QTRY_COMPARE(home->latest()->count(), 3);
            QVERIFY(!home->offline()->active());
            o.ui.navigator.close(home);
        }
        // A health endpoint that answers but refuses: offline as before, no kept list.
        o.server->onJson("GET /health", 503, "{}");
        auto *refused = o.open<HomeScreen>(o.workspace());
        runTask(refused->_refresh());
        QCOMPARE(refused->latest()->count(), 0);
        QVERIFY(!refused->offline()->active());
        o.ui.navigator.close(refused);

        o.stopServer();
        auto *home = o.open<HomeScreen>(o.workspace());
        runTask(home->_refresh());
        QVERIFY(!home->online());
        QCOMPARE(home->latest()->count(), 3);
        // The count in the line is that of the kept list, so the home reads as it did online,
        // apart from the banner.
        QCOMPARE(home->findsLine(), QStringLiteral("3 fynd · bilder & analyser"));
        QVERIFY(home->offline()->active());
        QVERIFY(
            home->offline()->bannerText().startsWith(QStringLiteral("Servern nås inte – visar sparade fynd från ")));
        // Without stored Wake-on-LAN settings there is nothing to wake with; with them an
        // owner wakes the server from the banner (the packet goes to this computer).
        QVERIFY(!home->offline()->canWake());
        // Stored while the home is open: the banner must take up the new settings without a
        // refresh.
        wakeonlan::storeSettings(QStringLiteral("127.0.0.1"), 9, QStringLiteral("AA:BB:CC:DD:EE:FF"));
        QVERIFY(home->offline()->canWake());
        QCOMPARE(home->offline()->wakeLabel(), QStringLiteral("Väck servern"));
        runTask(home->offline()->_wake());
        QCOMPARE(o.ui.messages.messages.last(),
                 QStringLiteral("Magic packet skickat. Väntar på att servern ska svara…"));
        // The task has ended, so the button is free again even though the server is still gone.
        QVERIFY(!home->offline()->waking());
        o.ui.navigator.close(home);

        // Same server and same user id as before, so the same kept finds show, and the Wake-on-LAN
        // settings are still stored. Only the role differs, and it alone takes the wake button
        // away.
        AppSettings member;
        member.serverUrl = o.base;
        member.userId = 3;
        member.role = QStringLiteral("member");
        auto *memberHome = o.open<HomeScreen>(Workspace::make(member, o.env.secrets));
        runTask(memberHome->_refresh());
        QVERIFY(memberHome->offline()->active());
        QVERIFY(!memberHome->offline()->canWake());
        o.ui.navigator.close(memberHome);
    }

    // A pipe where the kept list belongs is never opened: the home does not wait on it.
    void aPipeInPlaceOfTheKeptListDoesNotHoldTheHome()
    {
#if defined(Q_OS_UNIX)
        Offline o;
        o.server->onJson("GET /health", 200, R"({"status":"ok"})");
        o.serveFinds({ScreenHarness::find("F1")});
        auto *online = o.open<HomeScreen>(o.workspace());
        QTRY_COMPARE(online->latest()->count(), 1);
        o.ui.navigator.close(online);
        // A workspace made just for its folder: same user and address, so the same place on disk.
        // One file is expected, as the health answer is not kept.
        const QStringList kept = cacheFiles(o.workspace()->cache()->folder());
        QCOMPARE(kept.size(), 1);
        QVERIFY(QFile::remove(kept.first()));
        // Opening a pipe to read waits until someone opens it to write, and here nobody does. A
        // home that opened it would never finish its refresh.
        QCOMPARE(mkfifo(QFile::encodeName(kept.first()).constData(), 0600), 0);

        o.stopServer();
        auto *home = o.open<HomeScreen>(o.workspace());
        runTask(home->_refresh());
        QCOMPARE(home->latest()->count(), 0);
        // The pipe is not just passed over but removed, which leaves the name free for the next
        // kept list.
        QVERIFY(!QFileInfo::exists(kept.first()));
        o.ui.navigator.close(home);
#else
        QSKIP("pipes as made on Unix");
#endif
    }

    // A list answer lost while the server answers the probe is an error, not an outage;
    // once the app knows the server cannot be reached the list says so without a reload.
    void theFindsListGoesOfflineOnlyWhenAProbeFails()
    {
        Offline o;
        o.server->onJson("GET /health", 200, R"({"status":"ok"})");
        o.serveFinds({ScreenHarness::find("F1"), ScreenHarness::find("F2")});
        WorkspacePtr workspace = o.workspace();
        auto *finds = o.open<FindsScreen>(workspace, 3, FindsScreen::DetailFactory());
        runTask(finds->loaded());
        QCOMPARE(finds->rows()->count(), 2);

        FakeServer::Script dropped;
        // The list request loses its connection while the health route still answers, so the
        // failure of one request and the absence of the server can be told apart.
        dropped.drop = true;
        o.server->on("GET /api/finds", dropped);
        finds->_refresh();
        runTask(finds->loaded());
        // Exactly one health request: the list screen asks once when its answer is lost, and the
        // good load before it did not ask at all.
        QCOMPARE(o.server->count("GET /health"), 1);
        QVERIFY(finds->errorText().startsWith(QStringLiteral("Kunde inte läsa fynd: ")));
        QVERIFY(!finds->offline()->active());
        QVERIFY(!workspace->reachability().unreachable());

        o.serveFinds({ScreenHarness::find("F1"), ScreenHarness::find("F2")});
        finds->_refresh();
        runTask(finds->loaded());
        const QString loadedAt = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        QVERIFY(!finds->offline()->active());
        // The home's refresh finds the server gone: the list shows the banner at once.
        o.stopServer();
        // The home gets the same workspace as the list. Its reachability is what carries the news
        // across, for the list itself is not refreshed after the server stops.
        auto *home = o.open<HomeScreen>(workspace);
        runTask(home->_refresh());
        QVERIFY(workspace->reachability().unreachable());
        QVERIFY(finds->offline()->active());
        // The rows were loaded online and stay as they are; the banner dates them by that load and
        // not by the moment the outage was found.
        QCOMPARE(finds->offline()->bannerText(),
                 QStringLiteral("Servern nås inte – visar sparade fynd från ") + loadedAt);
        QCOMPARE(finds->rows()->count(), 2);
    }

    // Kept finds that do not read are not "no finds": the home says they could not be
    // read, also after the damaged file is gone; nothing kept at all stays "none yet".
    void theHomeSaysKeptFindsDidNotRead_data()
    {
        QTest::addColumn<bool>("fileDamaged");
        QTest::newRow("a damaged file") << true;
        QTest::newRow("a kept answer that is not a list") << false;
    }
    void theHomeSaysKeptFindsDidNotRead()
    {
        QFETCH(bool, fileDamaged);
        Offline o;
        WorkspacePtr workspace = o.workspace();
        const QUrl list = url(QStringLiteral("/api/finds?owner_id=3"));
        const QByteArray body = ScreenHarness::json(QList<QJsonObject>{ScreenHarness::find("F1")});
        // In the second row the file is whole and its digest fits, but the body is no list, so the
        // fault appears first when the answer is parsed. The first row fails earlier, on reading
        // the file cut to 40 bytes.
        workspace->cache()->keep(list, answer(200, fileDamaged ? body : QByteArray("<html>nere</html>")));
        if (fileDamaged) {
            const QString path = onlyFile(*workspace->cache());
            writeAll(path, readAll(path).left(40));
        }
        o.stopServer();
        auto *home = o.open<HomeScreen>(workspace);
        // Waits for the check that opening the home starts, so that it does not mix with the
        // refreshes below.
        QTRY_COMPARE(home->connection(), QStringLiteral("offline"));
        // Twice, since a damaged file may be gone after the first reading. The home must remember
        // that there was something, or the second round would claim that there are no finds.
        for (int refresh = 0; refresh < 2; ++refresh) {
            runTask(home->_refresh());
            QVERIFY(!home->online());
            QCOMPARE(home->findsLine(), QStringLiteral("De sparade fynden gick inte att läsa"));
            QCOMPARE(home->latestEmptyText(),
                     QStringLiteral("Servern nås inte, och de sparade fynden gick inte att läsa."));
            QCOMPARE(home->latest()->count(), 0);
            QVERIFY(!home->offline()->active());
        }

        // User 4 has an empty cache on the same dead server, which gives the ordinary empty texts
        // and so shows that the message above depends on something having been kept.
        auto *other = o.open<HomeScreen>(o.workspace(4));
        QTRY_COMPARE(other->connection(), QStringLiteral("offline"));
        QCOMPARE(other->findsLine(), QStringLiteral("0 fynd · bilder & analyser"));
        QCOMPARE(other->latestEmptyText(), QStringLiteral("Inga serverfynd ännu."));
    }

    void anOpenedDetailShowsItsKeptReadsAndStopsPolling()
    {
        Offline o;
        o.serveDetail(QStringLiteral("F1"));
        WorkspacePtr workspace = o.workspace();
        auto *detail = o.open<FindDetailScreen>(workspace, QStringLiteral("F1"));
        QTRY_VERIFY(detail->hasFind() && !detail->loading());
        QVERIFY(detail->polling()); // the quick check runs

        o.stopServer();
        // Loads again with the server gone; all that follows is put together from the answers kept
        // at opening. The one image is the entry with id 11, and the job is busy because the kept
        // answer says running.
        runTask(detail->_load(false));
        QCOMPARE(detail->errorText(), QString());
        QCOMPARE(detail->status(), LoadStatus::Ready);
        QCOMPARE(detail->title(), QStringLiteral("Fynd F1"));
        QCOMPARE(detail->images()->count(), 1);
        QVERIFY(detail->quickJob().busy);
        QVERIFY(detail->offline()->active());
        QVERIFY(!detail->polling()); // kept jobs do not move on

        // A find never opened has nothing kept: the failure stands.
        auto *unopened = o.open<FindDetailScreen>(workspace, QStringLiteral("F2"));
        QTRY_VERIFY(!unopened->loading());
        QVERIFY(unopened->errorText().startsWith(QStringLiteral("Kunde inte ansluta")));
        QVERIFY(!unopened->offline()->active());
    }

    void aRefusedRenewalRemovesTheUsersCache()
    {
        Offline o;
        o.serveFinds({ScreenHarness::find("F1")});
        WorkspacePtr workspace = o.workspace();
        // Called on the client with no screen involved: keeping is done below the screens, so any
        // list read through the client lands on disk.
        runTask(workspace->api().listFinds(3));
        QVERIFY(!cacheFiles(workspace->cache()->folder()).isEmpty());
        // Nothing of the session is in the kept files.
        for (const QString &file : cacheFiles(o.root.path())) {
            const QByteArray bytes = readAll(file);
            QVERIFY(!bytes.contains("access-tok-7Q") && !bytes.contains("refresh-tok-9Z"));
            QVERIFY(!bytes.contains("Bearer"));
        }
        // Another user's cache stays.
        OfflineCache other(o.base, 4);
        other.keep(url(QStringLiteral("/api/finds?owner_id=4")), answer(200, "[]"));

        // Both the read and the renewal of the session are refused, which ends the session. A 401
        // on the read alone would lead to a renewal and is not what removes the cache.
        o.server->onJson("GET /api/finds", 401, R"({"detail":"Utgånget"})");
        o.server->onJson("POST /api/auth/refresh", 401, R"({"detail":"Ogiltig"})");
        QVERIFY(!failureOf(workspace->api().listFinds(3)).isEmpty());
        // The whole folder must be gone, not just the list, while user 4 on the same server still
        // has the answer kept above.
        QVERIFY(!QFileInfo::exists(workspace->cache()->folder()));
        QVERIFY(other.kept(url(QStringLiteral("/api/finds?owner_id=4"))));
    }
};

// Runs with a QCoreApplication, so no display is needed. The class with Q_OBJECT is defined in
// this source file, and therefore moc's output is included at the end.
QTEST_GUILESS_MAIN(TestOfflineCache)
#include "test_offline_cache.moc"
