// The archive against the reference server process while it is stopped: the home, the
// finds list, an opened detail and their pictures still show what was kept, with the
// banner, and load anew by themselves once the server answers again (so does a detail
// that had nothing kept). Another user of the same profile sees none of it.
#include "ReferenceServer.h"
#include "ScreenHarness.h"

#include "screens/FindDetailScreen.h"
#include "screens/FindsScreen.h"
#include "screens/HomeScreen.h"
#include "services/ApiService.h"
#include "services/OfflineCache.h"
#include "services/ServerReachability.h"
#include "views/ImageCache.h"
#include "views/ImageLoader.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Turns a signed-in user into the settings a workspace is made from. Id and address decide which
// cache folder is used, so two users on one base get separate ones.
AppSettings settingsOf(const QString &base, const UserProfile &user)
{
    AppSettings settings;
    settings.serverUrl = base;
    settings.userId = user.id;
    settings.username = user.username;
    settings.displayName = user.displayName;
    settings.role = user.role;
    return settings;
}

// A picture view as a page makes one, with a memory cache of its own: what it shows
// comes through the client (or its kept answers), not from an earlier view.
std::unique_ptr<ImageLoader> picture(ApiService &api, ImageCache &memory, const QString &publicId,
                                     ImageLoader::Kind kind, qint64 imageId = -1)
{
    auto view = std::make_unique<ImageLoader>();
    view->setCache(&memory);
    view->setKind(kind);
    view->setPublicId(publicId);
    // For a find's own thumbnail the id stays at -1, as the public id is enough; a tile or a whole
    // photo needs the image's id as well.
    view->setImageId(imageId);
    view->setClient(&api);
    return view;
}

} // namespace

class TestOfflineDevserver : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One long run in a fixed order: load everything online, stop the server, check what is still
    // shown, start the server again and wait for the screens to recover. Each stage builds on the
    // one before, so the steps cannot be moved about freely.
    void keptFindsShowWhileTheServerIsStoppedAndReloadAfterwards()
    {
        TestEnv env;
        QTemporaryDir data;
        // Cache and database lie in the same temporary folder. The database has a file of its own
        // because the server is started twice and must find the same finds the second time.
        OfflineCache::setRootFolderForTests(QDir(data.path()).filePath(QStringLiteral("cache")));
        // Probing often lets the recovery at the end be noticed well within the waits of 10000.
        ServerReachability::setProbeIntervalForTests(200);
        const QString db = QDir(data.path()).filePath(QStringLiteral("hushall.sqlite"));
        ReferenceServer devserver;
        const QString base = devserver.start({QStringLiteral("--db"), db});
        QVERIFY2(!base.isEmpty(), devserver.errorText().constData());
        const QString port = base.section(QLatin1Char(':'), -1);

        ApiService signIn(base, env.session());
        // Both users sign in while the server is up, as no profile could be fetched later. Agneta
        // comes last and is the one whose screens are followed.
        const UserProfile bertil = runTask(signIn.login(QStringLiteral("bertil-losen-1"), QStringLiteral("bertil")));
        const UserProfile agneta = runTask(signIn.login(QStringLiteral("agneta-losen-1"), QStringLiteral("agneta")));
        WorkspacePtr workspace = Workspace::make(settingsOf(base, agneta), env.secrets);

        ScriptedUi ui;
        auto *home = new HomeScreen(workspace, ui.services());
        auto homeShown = ui.navigator.open(home);
        QTRY_COMPARE_WITH_TIMEOUT(home->latest()->count(), 8, 10000);
        const QString findsLine = home->findsLine();

        auto *finds = new FindsScreen(workspace, agneta.id, FindsScreen::DetailFactory(), ui.services());
        auto findsShown = ui.navigator.open(finds);
        runTask(finds->loaded());
        const int findCount = finds->rows()->count();
        // More finds than the eight on the home, so the list is not just the same rows again, and
        // the first and last find used below are different ones.
        QVERIFY(findCount > 8);
        const QString publicId = finds->finds().first().publicId;

        auto *detail = new FindDetailScreen(workspace, publicId, ui.services());
        auto detailShown = ui.navigator.open(detail);
        QTRY_VERIFY_WITH_TIMEOUT(detail->hasFind() && !detail->loading(), 10000);
        QVERIFY(detail->images()->count() > 0);
        const QString title = detail->title();
        const qint64 imageId
            = runTask(workspace->api().listImages(publicId)).first().value(QStringLiteral("id")).toInteger();

        // The pictures the pages showed.
        {
            // Showing the pictures once online is what gets them kept. The memory cache ends with
            // the block, so it cannot supply them after the stop.
            ImageCache memory;
            auto thumbnail = picture(workspace->api(), memory, publicId, ImageLoader::Kind::FindThumbnail);
            auto tile = picture(workspace->api(), memory, publicId, ImageLoader::Kind::ImageThumbnail, imageId);
            QTRY_VERIFY_WITH_TIMEOUT(thumbnail->shown() && tile->shown(), 10000);
        }

        devserver.stop();

        // The home goes first and finds the server gone; the other screens share its workspace.
        runTask(home->_refresh());
        QVERIFY(!home->online());
        QCOMPARE(home->latest()->count(), 8);
        QCOMPARE(home->findsLine(), findsLine);
        QVERIFY(home->offline()->active());
        QVERIFY(
            home->offline()->bannerText().startsWith(QStringLiteral("Servern nås inte – visar sparade fynd från ")));

        finds->_refresh();
        runTask(finds->loaded());
        QCOMPARE(finds->errorText(), QString());
        QCOMPARE(finds->rows()->count(), findCount);
        QVERIFY(finds->offline()->active());

        runTask(detail->_load(false));
        QCOMPARE(detail->errorText(), QString());
        QCOMPARE(detail->title(), title);
        QVERIFY(detail->offline()->active());
        QCOMPARE(detail->offline()->bannerText(), home->offline()->bannerText());

        {
            // A new, empty memory cache: pictures that show now must come from the answers on
            // disk.
            ImageCache memory;
            auto thumbnail = picture(workspace->api(), memory, publicId, ImageLoader::Kind::FindThumbnail);
            auto tile = picture(workspace->api(), memory, publicId, ImageLoader::Kind::ImageThumbnail, imageId);
            QTRY_VERIFY_WITH_TIMEOUT(thumbnail->shown() && tile->shown(), 10000);
            // A whole photo was never kept.
            auto file = picture(workspace->api(), memory, publicId, ImageLoader::Kind::FullImage, imageId);
            QTRY_VERIFY_WITH_TIMEOUT(file->failed(), 10000);
        }

        // A find never opened has nothing kept: its failure shows until the server is back.
        const QString unopenedId = finds->finds().last().publicId;
        auto *unopened = new FindDetailScreen(workspace, unopenedId, ui.services());
        auto unopenedShown = ui.navigator.open(unopened);
        QTRY_VERIFY_WITH_TIMEOUT(!unopened->loading(), 10000);
        QVERIFY(unopened->errorText().startsWith(QStringLiteral("Kunde inte ansluta")));
        QVERIFY(!unopened->offline()->active());

        // Another user on this profile, with the server still stopped.
        {
            ScriptedUi otherUi;
            // Bertil has the same address and secrets but his own id, and he never opened a page
            // while the server was up. His cache is empty, so lists fail instead of showing
            // Agneta's.
            WorkspacePtr other = Workspace::make(settingsOf(base, bertil), env.secrets);
            auto *otherHome = new HomeScreen(other, otherUi.services());
            auto otherShown = otherUi.navigator.open(otherHome);
            runTask(otherHome->_refresh());
            QCOMPARE(otherHome->latest()->count(), 0);
            QVERIFY(!otherHome->offline()->active());
            auto *otherFinds = new FindsScreen(other, bertil.id, FindsScreen::DetailFactory(), otherUi.services());
            auto otherFindsShown = otherUi.navigator.open(otherFinds);
            runTask(otherFinds->loaded());
            QCOMPARE(otherFinds->rows()->count(), 0);
            QVERIFY(otherFinds->errorText().startsWith(QStringLiteral("Kunde inte läsa fynd: ")));
            ImageCache memory;
            // Asks for the very thumbnail that was just shown for Agneta, through Bertil's client.
            // It has to fail, for pictures are kept per user just as lists are.
            auto thumbnail = picture(other->api(), memory, publicId, ImageLoader::Kind::FindThumbnail);
            QTRY_VERIFY_WITH_TIMEOUT(thumbnail->failed(), 10000);
            // Closed before the block ends, while the scripted services the screens were given
            // still exist.
            otherUi.navigator.close(otherFinds);
            otherUi.navigator.close(otherHome);
        }

        // The server comes back at the same address: every screen loads anew by itself.
        QVERIFY(workspace->reachability().probing());
        // The old port and the old database are both needed: the probes go to the known address,
        // and the counts and titles below are compared with those from before the stop.
        QVERIFY(!devserver.start({QStringLiteral("--db"), db, QStringLiteral("--port"), port}).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!home->offline()->active() && home->online(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!finds->offline()->active(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!detail->offline()->active(), 10000);
        // This screen never had a banner, only an error, yet it must load as well. Recovery thus
        // cannot depend on kept answers being shown.
        QTRY_VERIFY_WITH_TIMEOUT(unopened->hasFind() && unopened->errorText().isEmpty(), 10000);
        // With the server found, the asking stops; it is needed only during an outage.
        QVERIFY(!workspace->reachability().probing());
        QCOMPARE(finds->rows()->count(), findCount);
        QCOMPARE(detail->title(), title);

        // The screens are closed in the reverse of the order they were opened, before the server
        // stops, so that none of them meets a second outage.
        ui.navigator.close(unopened);
        ui.navigator.close(detail);
        ui.navigator.close(finds);
        ui.navigator.close(home);
        devserver.stop();
        OfflineCache::setRootFolderForTests(QString());
    }
};

// Unlike the cache test this one shows pictures, so it runs with the application object QTEST_MAIN
// sets up and not with the one for programs without a GUI.
QTEST_MAIN(TestOfflineDevserver)
#include "test_offline_devserver.moc"
