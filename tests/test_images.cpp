/*
 * Runs image views against a scripted server and checks which state and picture they end with and
 * how many requests that took. A fetch test scripts its routes, makes a view wired to the shared
 * client and cache, and then sets the ids. Answers arrive through the event loop, so the tests
 * poll for a state, or wait a fixed time where nothing more should happen. Pictures of one colour
 * tell the answers apart by a single pixel. The last two tests use the cache and the image
 * provider directly, without requests.
 */
#include "FakeServer.h"
#include "TestEnv.h"

#include "services/ApiService.h"
#include "views/ImageCache.h"
#include "views/ImageLoader.h"

#include <QBuffer>
#include <QTest>

#include <memory>

using HttpReply = plocktorn::http::HttpReply;
using Kind = ImageLoader::Kind;
using Status = ImageLoader::Status;

namespace {

// Encodes a picture of one colour in memory. PNG is lossless, so the decoded pixels can be
// compared with the colour exactly.
QByteArray png(const QColor &color, const QSize &size = QSize(40, 30))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

HttpReply picture(const QColor &color)
{
    return HttpReply::bytes(200, png(color), "image/png");
}

// Holds the reply back for delayMs, which leaves a test time to change or destroy the view while
// the request is open.
FakeServer::Script later(const HttpReply &reply, int delayMs)
{
    FakeServer::Script script;
    script.reply = reply;
    script.delayMs = delayMs;
    return script;
}

QString thumbnailRoute(const QString &publicId)
{
    return QStringLiteral("GET /api/finds/%1/thumbnail").arg(publicId);
}

QColor colorOf(const ImageLoader &loader)
{
    return loader.image().pixelColor(0, 0);
}

} // namespace

// The fetch rules of the image views, without a window: what is fetched when, and
// which answer a view ends up showing.
class TestImages : public QObject {
    Q_OBJECT
    TestEnv *env = nullptr;
    // These raw pointers are filled by init and freed by cleanup, so they are valid only while a
    // test function runs. Views are local to the tests and are gone before cleanup deletes the
    // client and cache they point to.
    FakeServer *server = nullptr;
    ApiService *api = nullptr;
    ImageCache *cache = nullptr;

    // Sets kind and active state before the client and leaves the ids to the test, which thereby
    // decides when there is something to fetch.
    std::unique_ptr<ImageLoader> loader(Kind kind = Kind::FindThumbnail, bool active = true)
    {
        auto view = std::make_unique<ImageLoader>();
        view->setCache(cache);
        view->setKind(kind);
        view->setActive(active);
        view->setClient(api);
        return view;
    }

private Q_SLOTS:
    // Runs before every test function and every data row, so the cache and the request list start
    // empty each time.
    void init()
    {
        env = new TestEnv;
        env->secrets.values.insert(SessionService::accessTokenKey, QStringLiteral("A1"));
        env->secrets.values.insert(SessionService::refreshTokenKey, QStringLiteral("R1"));
        server = new FakeServer;
        api = new ApiService(server->baseUrl(), env->session());
        cache = new ImageCache;
    }
    void cleanup()
    {
        delete api;
        delete cache;
        delete server;
        delete env;
    }

    // A 404 means a find without pictures only for the find thumbnail; for a gallery tile it is a
    // failure. The error text takes the detail from the answer when there is one, otherwise a
    // fixed sentence with the status code in brackets.
    void answersBecomeStates_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("route");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<Status>("expected");
        QTest::addColumn<QString>("error");

        const QString find = QStringLiteral("GET /api/finds/F1/thumbnail");
        const QString tile = QStringLiteral("GET /api/finds/F1/images/7/thumbnail");
        const QString file = QStringLiteral("GET /api/finds/F1/images/7/file");
        const QByteArray image = png(Qt::red);
        QTest::newRow("find picture") << Kind::FindThumbnail << find << 200 << image << Status::Shown << QString();
        QTest::newRow("find without images")
            << Kind::FindThumbnail << find << 404 << QByteArray() << Status::Missing << QString();
        QTest::newRow("find refused") << Kind::FindThumbnail << find << 500 << QByteArray() << Status::Failed
                                      << QStringLiteral("Exception: Kunde inte läsa miniatyrbild (500)");
        // Sent with status 200 and an image content type, so it is the decoding that fails here.
        QTest::newRow("no picture in the answer") << Kind::FindThumbnail << find << 200 << QByteArray("<html>")
                                                  << Status::Failed << QStringLiteral("Bilden går inte att visa");
        QTest::newRow("tile") << Kind::ImageThumbnail << tile << 200 << image << Status::Shown << QString();
        QTest::newRow("tile 404 is a failure") << Kind::ImageThumbnail << tile << 404 << QByteArray() << Status::Failed
                                               << QStringLiteral("Exception: Kunde inte läsa miniatyrbild (404)");
        QTest::newRow("file refused with detail")
            << Kind::FullImage << file << 403 << QByteArray(R"({"detail":"Ingen åtkomst"})") << Status::Failed
            << QStringLiteral("Exception: Ingen åtkomst");
    }
    void answersBecomeStates()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, route);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(Status, expected);
        QFETCH(QString, error);
        server->on(route, HttpReply::bytes(status, body, status == 200 ? "image/png" : "application/json"));

        auto view = loader(kind);
        view->setImageId(7);
        view->setPublicId(QStringLiteral("F1"));
        // Checked before the event loop runs again, so the answer cannot have been handled yet.
        QCOMPARE(view->status(), Status::Loading);
        QVERIFY(view->source().isEmpty());
        QTRY_VERIFY(view->status() != Status::Loading);
        QCOMPARE(view->status(), expected);
        QCOMPARE(view->errorText(), error);
        QCOMPARE(view->source().isEmpty(), expected != Status::Shown);
        QCOMPARE(view->placeholderIcon().isEmpty(), expected == Status::Shown);

        QCOMPARE(server->requests.size(), 1);
        const auto &request = server->requests.first();
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer A1"));
        const QString size = kind == Kind::FindThumbnail ? QStringLiteral("360")
            : kind == Kind::ImageThumbnail               ? QStringLiteral("720")
                                                         : QString();
        QCOMPARE(request.queryValue(QStringLiteral("size")), size);
        if (expected == Status::Shown)
            QCOMPARE(colorOf(*view), QColor(Qt::red));
    }

    void onlyViewsOnScreenFetch()
    {
        server->on(thumbnailRoute(QStringLiteral("F1")), picture(Qt::red));
        auto view = loader(Kind::FindThumbnail, false);
        view->setPublicId(QStringLiteral("F1"));
        QTest::qWait(50);
        QCOMPARE(server->requests.size(), 0); // a row never shown fetches nothing
        QCOMPARE(view->status(), Status::Idle);

        // Activation starts the fetch that setPublicId left undone; switching off and on again
        // with the picture in place adds no request.
        view->setActive(true);
        QTRY_COMPARE(view->status(), Status::Shown);
        view->setActive(false);
        view->setActive(true);
        // A new size or corner redraws from the decoded picture; the same find again is no change.
        const QUrl before = view->source();
        view->setViewWidth(72);
        view->setRadius(8);
        QVERIFY(view->source() != before);
        view->setPublicId(QStringLiteral("F1"));
        QTest::qWait(50);
        QCOMPARE(server->requests.size(), 1);
        QCOMPARE(view->status(), Status::Shown);
    }

    void reusedViewDropsTheStaleAnswer_data()
    {
        QTest::addColumn<int>("secondStatus");
        QTest::addColumn<Status>("expected");
        QTest::newRow("other find has a picture") << 200 << Status::Shown;
        QTest::newRow("other find has none") << 404 << Status::Missing;
    }
    // The answers come in the wrong order: F1 is requested first but held for 300 ms, while F2 is
    // answered at once. The late red picture must change neither the blue one nor the Missing
    // state.
    void reusedViewDropsTheStaleAnswer()
    {
        QFETCH(int, secondStatus);
        QFETCH(Status, expected);
        server->on(thumbnailRoute(QStringLiteral("F1")), later(picture(Qt::red), 300));
        server->on(thumbnailRoute(QStringLiteral("F2")),
                   secondStatus == 200 ? picture(Qt::blue) : HttpReply::bytes(404, {}, "application/json"));

        auto view = loader();
        view->setPublicId(QStringLiteral("F1"));
        // Waits until the first request has reached the server, otherwise the switch could come
        // before there is a stale answer to drop.
        QTRY_COMPARE(server->count(thumbnailRoute(QStringLiteral("F1"))), 1);
        view->setPublicId(QStringLiteral("F2")); // the row now shows another find
        QTRY_COMPARE(view->status(), expected);
        QTest::qWait(500); // the first find's answer arrives meanwhile
        QCOMPARE(view->status(), expected);
        if (expected == Status::Shown)
            QCOMPARE(colorOf(*view), QColor(Qt::blue));
        QVERIFY(view->key().endsWith(QStringLiteral("F2")));
        QCOMPARE(server->requests.size(), 2);
    }

    // The view already shows F1, but a second client makes it ask the server again, even with the
    // same address and session. A picture thus belongs to a client and a find, not to the find
    // alone.
    void anotherClientFetchesAgain()
    {
        server->on(thumbnailRoute(QStringLiteral("F1")), picture(Qt::red));
        auto view = loader();
        view->setPublicId(QStringLiteral("F1"));
        QTRY_COMPARE(view->status(), Status::Shown);

        auto other = std::make_unique<ApiService>(server->baseUrl(), env->session());
        view->setClient(other.get());
        QTRY_COMPARE(server->requests.size(), 2);
        QTRY_COMPARE(view->status(), Status::Shown);

        // The client goes away: the view shows nothing of it any more.
        other.reset();
        // Checked without waiting: destroying the client resets the view at once and releases its
        // pinned picture.
        QCOMPARE(view->status(), Status::Idle);
        QVERIFY(view->source().isEmpty());
        QCOMPARE(cache->pinnedCount(), 0);
    }

    // The route answers by the token it is sent: A1 gets 401, the refresh hands out A2, and the
    // repeated request gets the picture. That makes two thumbnail requests and one refresh.
    void renewedTokenOnce()
    {
        server->handle(thumbnailRoute(QStringLiteral("F1")), [](const FakeServer::HttpRequest &request) {
            FakeServer::Script script;
            script.reply = request.header("Authorization") == "Bearer A2"
                ? picture(Qt::green)
                : HttpReply::detail(401, QStringLiteral("Token expired"));
            return script;
        });
        server->onJson(QStringLiteral("POST /api/auth/refresh"), 200, R"({"access_token":"A2","refresh_token":"R2"})");
        auto view = loader();
        view->setPublicId(QStringLiteral("F1"));
        QTRY_COMPARE(view->status(), Status::Shown);
        QCOMPARE(colorOf(*view), QColor(Qt::green));
        QCOMPARE(server->count(QStringLiteral("POST /api/auth/refresh")), 1);
        QCOMPARE(server->count(thumbnailRoute(QStringLiteral("F1"))), 2);
    }

    // With followChanges off the view stays with the first image it loaded. Image 2 has no
    // scripted route, as a request for it would already break the count.
    void galleryTilesKeepTheirFirstImage()
    {
        const QString first = QStringLiteral("GET /api/finds/F1/images/1/thumbnail");
        server->on(first, picture(Qt::red));
        auto view = loader(Kind::ImageThumbnail);
        view->setFollowChanges(false);
        view->setPublicId(QStringLiteral("F1"));
        view->setImageId(1);
        QTRY_COMPARE(view->status(), Status::Shown);
        view->setImageId(2);
        QTest::qWait(50);
        QCOMPARE(server->requests.size(), 1);
        QCOMPARE(view->status(), Status::Shown);
    }

    // Destroys the view while its request is open. The wait of 400 ms outlasts the 150 ms delay,
    // so the answer arrives with no view left, and no picture may stay pinned for it.
    void viewGoneBeforeTheAnswer()
    {
        server->on(thumbnailRoute(QStringLiteral("F1")), later(picture(Qt::red), 150));
        auto view = loader();
        view->setPublicId(QStringLiteral("F1"));
        QTRY_COMPARE(server->requests.size(), 1);
        view.reset();
        QTest::qWait(400); // the answer comes and goes nowhere
        QCOMPARE(cache->pinnedCount(), 0);
    }

    void shownPicturesAreSharedAndBounded()
    {
        server->on(thumbnailRoute(QStringLiteral("F1")), picture(Qt::red));
        auto first = loader();
        first->setPublicId(QStringLiteral("F1"));
        QTRY_COMPARE(first->status(), Status::Shown);
        // A row made again for the same find (scrolled back into view) needs no request.
        auto again = loader();
        again->setPublicId(QStringLiteral("F1"));
        // Compared without polling, so the picture has to be there as soon as setPublicId returns.
        QCOMPARE(again->status(), Status::Shown);
        QCOMPARE(server->requests.size(), 1);
    }

    // Each picture takes 400 bytes (10 x 10 pixels of 4 bytes), so the limit of 1200 holds three.
    // Reading a makes b the oldest, and inserting d pushes b out. The pinned picture is found by
    // contains but not counted in cachedBytes, so four pictures are present at 1200 bytes.
    void cacheBoundInBytes()
    {
        QImage image(10, 10, QImage::Format_ARGB32);
        image.fill(Qt::red);
        ImageCache small(3 * image.sizeInBytes());
        for (const char *key : {"a", "b", "c"})
            small.insert(QLatin1String(key), image);
        QVERIFY(small.find(QStringLiteral("a"))); // a is now the most recent
        small.pin(QStringLiteral("shown"), image);
        small.insert(QStringLiteral("d"), image);
        QVERIFY(!small.contains(QStringLiteral("b")));
        for (const char *key : {"a", "c", "d", "shown"})
            QVERIFY2(small.contains(QLatin1String(key)), key);
        QCOMPARE(small.cachedBytes(), 3 * image.sizeInBytes());
        small.unpin(QStringLiteral("shown"));
        QVERIFY(!small.contains(QStringLiteral("shown")));

        small.insert(QStringLiteral("api:1|x"), image);
        // Takes the start of a key, not a whole one: api:1| also removes api:1|x.
        small.forget(QStringLiteral("api:1|"));
        QVERIFY(!small.contains(QStringLiteral("api:1|x")));
    }

    // Covering a 58 x 58 square with a 200 x 100 picture means scaling it to 116 x 58 and losing
    // 29 columns on each side.
    void providerCutsToCover()
    {
        QImage wide(200, 100, QImage::Format_RGB32);
        wide.fill(Qt::blue);
        const QImage cut = FindImageProvider::covered(wide, QSize(58, 58), 8);
        QCOMPARE(cut.size(), QSize(58, 58));
        QCOMPARE(cut.pixelColor(29, 29), QColor(Qt::blue));
        // With radius 8 the corner arc is centred at 8, 8, about 10.6 from the middle of pixel 0,
        // 0, which therefore lies outside. Half-way down, the edge is straight and stays opaque.
        QCOMPARE(cut.pixelColor(0, 0).alpha(), 0); // outside the rounded corner
        QCOMPARE(cut.pixelColor(0, 29).alpha(), 255);

        ImageCache own;
        // The slash and the question mark have a meaning in a URL and the ü needs escaping, so
        // this key shows whether sourceFor and the provider agree on the encoding.
        own.insert(QStringLiteral("k/ü?"), wide);
        FindImageProvider provider(&own);
        const QUrl url = FindImageProvider::sourceFor(QStringLiteral("k/ü?"), true, 8, 58);
        QSize size;
        // mid(1) drops the leading slash, as an image provider gets its id without it. The
        // requested size is twice the 58 in the URL, as on a screen with a pixel ratio of 2, and
        // it decides the size of the result.
        const QImage served = provider.requestImage(url.path().mid(1), &size, QSize(116, 116));
        QCOMPARE(size, QSize(116, 116));
        QCOMPARE(served.pixelColor(58, 58), QColor(Qt::blue));
    }
};

QTEST_MAIN(TestImages)
#include "test_images.moc"
