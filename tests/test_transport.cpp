/*
 * Runs ApiService against scripted servers on this computer and checks what it sends, how it
 * renews a refused session, how long it waits and how it words failures. A test puts tokens in the
 * secret store, scripts the answers, makes a client, and then looks at the recorded requests and
 * at what the store holds afterwards. FakeServer gives whole HTTP replies by method and path;
 * RawServer writes bytes in timed steps and then closes, resets or holds the connection, for
 * faults a proper reply cannot show. Answers must be scripted before the call that needs them.
 */
#include "FakeServer.h"
#include "RawServer.h"
#include "TestEnv.h"

#include "models/Errors.h"
#include "services/ApiService.h"
#include "services/ServerAddress.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTest>

using HttpReply = plocktorn::http::HttpReply;

namespace {

// The digit tells the generation of a token: A1 and R1 are the stored pair, A2 and R2 what a
// renewal gives. userJson is also spliced into larger answers and measured for Content-Length, so
// it has to stay a complete JSON object.
const QByteArray userJson = R"({"id": 3, "username": "cilla", "display_name": "Cilla Lind", "role": "member"})";
const QByteArray tokensJson = R"({"access_token": "A2", "refresh_token": "R2"})";

// Counts what is read from the secure store (a keyring round trip each).
class CountingSecretStore : public MemorySecretStore {
public:
    // Not a coroutine itself: it counts when it is called and hands on the task of the base class.
    // A read of a key that is not there counts as well.
    QCoro::Task<std::optional<QString>> read(const QString &key) override
    {
        ++reads[key];
        return MemorySecretStore::read(key);
    }
    QHash<QString, int> reads;
};

// The client is used only to start the call; after the co_await the function touches nothing but
// its own profile. That is what lets deletingTheClientDuringRenewal() delete the client while this
// is suspended. A QCoro task runs at once up to its first wait, so calling this already starts the
// request.
QCoro::Task<QString> meName(ApiService &api)
{
    const UserProfile profile = co_await api.me();
    co_return profile.username;
}

} // namespace

// The two pointers are valid only between init() and cleanup(). Clients are made inside the tests
// and share the store in env, so tokens outlive the client that stored them.
class TestTransport : public QObject {
    Q_OBJECT
    TestEnv *env = nullptr;
    FakeServer *server = nullptr;

    ApiService api(const QString &suffix = {}) { return ApiService(server->baseUrl() + suffix, env->session()); }
    // Writes straight to the store, past the service, and replaces what is there. Tests use it
    // again midway to put an old token back.
    void storeTokens(const QString &access, const QString &refresh)
    {
        env->secrets.values.insert(SessionService::accessTokenKey, access);
        env->secrets.values.insert(SessionService::refreshTokenKey, refresh);
    }

private Q_SLOTS:
    // Runs before each test and before each row of a test with data, so request counts start at
    // zero and the store starts empty.
    void init()
    {
        env = new TestEnv;
        server = new FakeServer;
    }
    void cleanup()
    {
        delete server;
        delete env;
    }

    void addressesAndHeaders()
    {
        server->onJson(QStringLiteral("GET /api/auth/me"), 200, userJson);
        // One trailing slash of the base address is dropped, so both forms give the same address.
        for (const QString &suffix : {QString(), QStringLiteral("/")}) {
            ApiService client(server->baseUrl() + suffix, env->session());
            QCOMPARE(client.address(QStringLiteral("/x")).toString(), server->baseUrl() + QStringLiteral("/x"));
        }
        // Only one slash is dropped: a base ending in two keeps the other, and the path follows
        // it.
        QCOMPARE(ApiService(server->baseUrl() + QStringLiteral("//"), env->session())
                     .address(QStringLiteral("/x"))
                     .toString(),
                 server->baseUrl() + QStringLiteral("//x"));

        storeTokens(QString(), QStringLiteral("R1")); // an empty access token is no token
        auto client = api(QStringLiteral("/"));
        QCOMPARE(runTask(meName(client)), QStringLiteral("cilla"));
        // Without a token the header is left out, not sent as an empty "Bearer ".
        QVERIFY(!server->requests.last().hasHeader("Authorization"));

        storeTokens(QStringLiteral("A1"), QStringLiteral("R1"));
        runTask(meName(client));
        QCOMPARE(server->requests.last().header("Authorization"), QByteArray("Bearer A1"));
        // The client was made with a trailing slash, and still the path on the wire has a single
        // one.
        QCOMPARE(server->requests.last().rawPath, QByteArray("/api/auth/me"));
    }

    void bodiesKeepOrderAndJsonType()
    {
        server->onJson(QStringLiteral("POST /api/auth/login"), 200,
                       R"({"access_token": "A", "refresh_token": "R", "user": )" + userJson + "}");
        // The old pair is there to show two things: sign-in does not send it, and the new pair
        // replaces it.
        storeTokens(QStringLiteral("OLD"), QStringLiteral("OLDR"));
        auto client = api();
        const UserProfile profile = runTask(client.login(QStringLiteral(" lösen "), QStringLiteral("cilla")));
        QCOMPARE(profile.displayName, QStringLiteral("Cilla Lind"));
        const auto request = server->requests.last();
        // The bytes are compared, so the order counts. A QJsonObject sorts its keys and would put
        // password before username. The spaces around the password must be sent as typed.
        QCOMPARE(request.body, QByteArray(R"({"username":"cilla","password":" lösen "})"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
        QVERIFY(!request.hasHeader("Authorization")); // sign-in never sends the old bearer token
        QCOMPARE(env->secrets.values.value(SessionService::accessTokenKey), QStringLiteral("A"));
        QCOMPARE(env->secrets.values.value(SessionService::refreshTokenKey), QStringLiteral("R"));
    }

    void signInShapeErrors()
    {
        // A bad token member: nothing stored. A bad "user": tokens stored, then the error.
        server->onJson(QStringLiteral("POST /api/auth/login"), 200,
                       R"({"access_token": 5, "refresh_token": "R", "user": {}})");
        auto client = api();
        // failureOf() gives the text of the failure and an empty string when the call succeeds;
        // "not empty" therefore means that it failed.
        QVERIFY(!failureOf(client.login(QStringLiteral("p"), QStringLiteral("u"))).isEmpty());
        // The number 5 is no token, and the valid refresh token beside it is not stored on its
        // own.
        QVERIFY(env->secrets.values.isEmpty());

        server->onJson(QStringLiteral("POST /api/auth/activate"), 200,
                       R"({"access_token": "A", "refresh_token": "R", "user": {"id": "x"}})");
        QVERIFY(failureOf(client.activateAccount(QStringLiteral("KOD"), QStringLiteral("p")))
                    .startsWith(QStringLiteral("Oväntat svar")));
        // The tokens are stored before the user is read, so the pair stays although the call fails
        // on the id.
        QCOMPARE(env->secrets.values.value(SessionService::refreshTokenKey), QStringLiteral("R"));
        QCOMPARE(server->requests.last().body, QByteArray(R"({"activation_token":"KOD","password":"p"})"));
    }

    void refusedSignInIsNeverRenewed()
    {
        // With a refresh token in the store a renewal would be possible; the test needs that, or a
        // count of zero would say nothing.
        storeTokens(QStringLiteral("A1"), QStringLiteral("R1"));
        server->onJson(QStringLiteral("POST /api/auth/login"), 401, R"({"detail": "Fel användarnamn eller lösenord"})");
        auto client = api();
        VERIFY_THROWS_TEXT(client.login(QStringLiteral("p"), QStringLiteral("u")),
                           "Exception: Fel användarnamn eller lösenord");
        // A 401 to a sign-in means a wrong name or password, which no renewal can mend.
        QCOMPARE(server->count(QStringLiteral("POST /api/auth/refresh")), 0);
    }

    void renewalOnceThenRepeatOnce()
    {
        storeTokens(QStringLiteral("A1"), QStringLiteral("R1"));
        // The answer depends on the token sent, so the call can only succeed once the renewed
        // token is in use. The course is: profile with A1 gives 401, refresh with R1 gives A2 and
        // R2, profile with A2 gives 200.
        server->handle(QStringLiteral("GET /api/auth/me"), [](const auto &request) {
            FakeServer::Script s;
            s.reply = request.header("Authorization") == "Bearer A2"
                ? FakeServer::json(200, userJson)
                : HttpReply::detail(401, QStringLiteral("Utgången"));
            return s;
        });
        server->onJson(QStringLiteral("POST /api/auth/refresh"), 200, tokensJson);
        auto client = api();
        QCOMPARE(runTask(meName(client)), QStringLiteral("cilla"));
        QCOMPARE(server->count(QStringLiteral("GET /api/auth/me")), 2);
        const auto refresh = server->requestsTo(QStringLiteral("POST /api/auth/refresh"));
        QCOMPARE(refresh.size(), 1);
        QCOMPARE(refresh[0].body, QByteArray(R"({"refresh_token":"R1"})"));
        // The refresh token travels in the body alone; the refused access token is not sent along.
        QVERIFY(!refresh[0].hasHeader("Authorization"));
        // The new refresh token has to be stored too, since a server that rotates them takes the
        // old one only once.
        QCOMPARE(env->secrets.values.value(SessionService::refreshTokenKey), QStringLiteral("R2")); // rotated
    }

    void secondUnauthorizedIsFinal()
    {
        storeTokens(QStringLiteral("A1"), QStringLiteral("R1"));
        // This answer is the same for any token, so the repeat with A2 is refused as well.
        server->onJson(QStringLiteral("GET /api/auth/me"), 401, R"({"detail": "Nej"})");
        server->onJson(QStringLiteral("POST /api/auth/refresh"), 200, tokensJson);
        auto client = api();
        VERIFY_THROWS_TEXT(client.me(), "Exception: Nej");
        QCOMPARE(server->count(QStringLiteral("GET /api/auth/me")), 2); // never a third attempt
        QCOMPARE(server->count(QStringLiteral("POST /api/auth/refresh")), 1);
        // The renewal itself worked, so its tokens stay although the request failed.
        QCOMPARE(env->secrets.values.value(SessionService::accessTokenKey), QStringLiteral("A2"));
    }

    // A client error and a server error on the refresh end the session alike.
    void refusedRefreshEndsTheSession_data()
    {
        QTest::addColumn<int>("refreshStatus");
        QTest::newRow("400") << 400;
        QTest::newRow("500") << 500;
    }
    void refusedRefreshEndsTheSession()
    {
        QFETCH(int, refreshStatus);
        storeTokens(QStringLiteral("A1"), QStringLiteral("R1"));
        // The page carries no detail, so the message is the fallback with the status 401. Had the
        // refresh's answer been reported, the text would be "Ogiltig".
        server->on(QStringLiteral("GET /api/auth/me"), FakeServer::json(401, "<html>401</html>", "text/html"));
        server->onJson(QStringLiteral("POST /api/auth/refresh"), refreshStatus, R"({"detail": "Ogiltig"})");
        auto client = api();
        VERIFY_THROWS_TEXT(client.me(), "Exception: Kunde inte läsa profilen (401)"); // the first 401 is reported
        // Both tokens are removed; the next request goes out as not signed in.
        QVERIFY(env->secrets.values.isEmpty());
        // Without a new token the request is not repeated.
        QCOMPARE(server->count(QStringLiteral("GET /api/auth/me")), 1);
    }

    void noRefreshTokenNoRefresh()
    {
        env->secrets.values.insert(SessionService::accessTokenKey, QStringLiteral("A1"));
        server->onJson(QStringLiteral("GET /api/auth/me"), 401, R"({"detail": "Inte inloggad"})");
        auto client = api();
        // With nothing to renew with, the server's own text is reported.
        VERIFY_THROWS_TEXT(client.me(), "Exception: Inte inloggad");
        QCOMPARE(server->count(QStringLiteral("POST /api/auth/refresh")), 0);
        // The access token stays here, unlike after a refused refresh, which empties the store.
        QCOMPARE(env->secrets.values.value(SessionService::accessTokenKey), QStringLiteral("A1"));
    }

    void brokenRefreshAnswerLeavesTokens()
    {
        storeTokens(QStringLiteral("A1"), QStringLiteral("R1"));
        server->onJson(QStringLiteral("GET /api/auth/me"), 401, "{}");
        // The answer is a 200 but lacks the new refresh token, so it is no usable pair.
        server->onJson(QStringLiteral("POST /api/auth/refresh"), 200, R"({"access_token": "A2"})");
        auto client = api();
        QVERIFY(failureOf(client.me()).startsWith(QStringLiteral("Oväntat svar")));
        // The shape is checked before storing: R1 is still there, and a later request can try the
        // renewal again.
        QCOMPARE(env->secrets.values.value(SessionService::refreshTokenKey), QStringLiteral("R1"));
    }

    void parallelUnauthorizedShareOneRefresh()
    {
        storeTokens(QStringLiteral("A1"), QStringLiteral("R1"));
        // The 30 ms hold the refusals back until the three requests are on their way, so each of
        // them has gone out with A1.
        server->handle(QStringLiteral("GET /api/auth/me"), [](const auto &request) {
            FakeServer::Script s;
            if (request.header("Authorization") == "Bearer A2") {
                s.reply = FakeServer::json(200, userJson);
            } else {
                s.reply = HttpReply::detail(401, QStringLiteral("Utgången"));
                s.delayMs = 30;
            }
            return s;
        });
        // A server that rotates refresh tokens refuses a second use of R1.
        server->handle(QStringLiteral("POST /api/auth/refresh"), [](const auto &request) {
            FakeServer::Script s;
            // The refresh takes longer than the refusals, so the other two requests get their 401
            // while it is still running and have to wait for it.
            s.delayMs = 80;
            // A refresh with anything but R1 is refused, and a refused refresh empties the store.
            // A second refresh would thus show in the result as well as in the count.
            s.reply = request.body.contains("\"R1\"") ? FakeServer::json(200, tokensJson)
                                                      : HttpReply::detail(401, QStringLiteral("Förbrukad"));
            return s;
        });
        auto client = api();
        // The three tasks are made before the first co_await and run side by side; awaiting each
        // call directly would send them one after the other. The lambda is kept in a variable
        // because its capture lives in the lambda object, which the coroutine still uses after it
        // has been suspended.
        auto all = [&client]() -> QCoro::Task<QStringList> {
            auto a = meName(client);
            auto b = meName(client);
            auto c = meName(client);
            QStringList names;
            const QString first = co_await a;
            const QString second = co_await b;
            const QString third = co_await c;
            names << first << second << third;
            co_return names;
        };
        QCOMPARE(runTask(all()),
                 QStringList({QStringLiteral("cilla"), QStringLiteral("cilla"), QStringLiteral("cilla")}));
        QCOMPARE(server->count(QStringLiteral("POST /api/auth/refresh")), 1);
        QCOMPARE(env->secrets.values.value(SessionService::refreshTokenKey), QStringLiteral("R2"));

        // A 401 that arrives after another request already renewed: no new refresh either.
        storeTokens(QStringLiteral("A1"), QStringLiteral("R2"));
        auto late = [&]() -> QCoro::Task<QString> {
            auto first = meName(client);
            co_return co_await first;
        };
        // The refresh token is now R2, which the earlier handler would refuse, so a new one takes
        // its place.
        server->handle(QStringLiteral("POST /api/auth/refresh"), [](const auto &) {
            FakeServer::Script s;
            s.reply = FakeServer::json(200, tokensJson);
            return s;
        });
        QCOMPARE(runTask(late()), QStringLiteral("cilla"));
        // The count covers the whole test: one refresh for the three parallel requests and one for
        // this request, which was sent with A1 again.
        QCOMPARE(server->count(QStringLiteral("POST /api/auth/refresh")), 2);
    }

    // The numbers count calls to the store, not requests. A plain answer costs one read of the
    // access token and none of the refresh token.
    void accessTokenIsReadOncePerRequest_data()
    {
        QTest::addColumn<int>("firstStatus");
        QTest::addColumn<QString>("refreshToken");
        QTest::addColumn<int>("accessReads");
        QTest::addColumn<int>("refreshReads");
        QTest::newRow("answered") << 200 << QStringLiteral("R1") << 1 << 0;
        // One more read decides the repeat; the renewed token comes from the refresh.
        QTest::newRow("renewed and repeated") << 401 << QStringLiteral("R1") << 2 << 1;
        // The refresh token is looked for once and not found; looking costs a read all the same.
        QTest::newRow("401 without a session") << 401 << QString() << 2 << 1;
    }
    void accessTokenIsReadOncePerRequest()
    {
        QFETCH(int, firstStatus);
        QFETCH(QString, refreshToken);
        QFETCH(int, accessReads);
        QFETCH(int, refreshReads);
        // The test has a store of its own instead of the one in env, since only this class counts.
        CountingSecretStore store;
        store.values.insert(SessionService::accessTokenKey, QStringLiteral("A1"));
        // For the row without a session the key is left out of the store altogether, not stored as
        // an empty text.
        if (!refreshToken.isEmpty())
            store.values.insert(SessionService::refreshTokenKey, refreshToken);
        server->handle(QStringLiteral("GET /api/auth/me"), [firstStatus](const auto &request) {
            FakeServer::Script s;
            // Only A1 is refused, and only in the rows that begin with a 401; A2 gets the profile.
            s.reply = request.header("Authorization") == "Bearer A1" && firstStatus == 401
                ? HttpReply::detail(401, QStringLiteral("Utgången"))
                : FakeServer::json(200, userJson);
            return s;
        });
        server->onJson(QStringLiteral("POST /api/auth/refresh"), 200, tokensJson);
        ApiService client(server->baseUrl(), SessionService(store));
        const QString failure = failureOf(client.me());
        // In the renewed row the first read is for the request and the second decides the repeat.
        // The repeat carries A2 without a third read.
        QCOMPARE(store.reads.value(SessionService::accessTokenKey), accessReads);
        QCOMPARE(store.reads.value(SessionService::refreshTokenKey), refreshReads);
        // Only the renewed row meets both conditions. The row without a session ends in the 401,
        // so there is no success to check.
        if (refreshReads && !refreshToken.isEmpty()) {
            QCOMPARE(failure, QString());
            QCOMPARE(server->requests.last().header("Authorization"), QByteArray("Bearer A2"));
        }
    }

    // The client may go at any time, also while its requests wait on a renewal: what
    // is running keeps what it uses and ends normally.
    void deletingTheClientDuringRenewal_data()
    {
        // The flag picks the moment of the deletion: while both first requests are unanswered, or
        // once the refresh has reached the server.
        QTest::addColumn<bool>("beforeThe401");
        QTest::newRow("while the refresh runs") << false;
        QTest::newRow("before the 401 arrives") << true;
    }
    void deletingTheClientDuringRenewal()
    {
        QFETCH(bool, beforeThe401);
        storeTokens(QStringLiteral("A1"), QStringLiteral("R1"));
        server->handle(QStringLiteral("GET /api/auth/me"), [beforeThe401](const auto &request) {
            FakeServer::Script s;
            if (request.header("Authorization") == "Bearer A2") {
                s.reply = FakeServer::json(200, userJson);
            } else {
                s.reply = HttpReply::detail(401, QStringLiteral("Utgången"));
                // With 150 ms both requests are still open when the client goes. With 0 the
                // refusals come at once and the slow refresh is what remains open.
                s.delayMs = beforeThe401 ? 150 : 0;
            }
            return s;
        });
        FakeServer::Script slowRefresh;
        slowRefresh.reply = FakeServer::json(200, tokensJson);
        slowRefresh.delayMs = 150;
        server->on(QStringLiteral("POST /api/auth/refresh"), slowRefresh);
        auto *client = new ApiService(server->baseUrl(), env->session());
        // Both requests are already under way when these two lines have run, before anything is
        // awaited.
        auto refreshing = meName(*client);
        auto waiting = meName(*client);
        // The wait lets the event loop run until the server has seen the requests that belong to
        // the chosen moment. Deleting earlier would test requests that have not been sent.
        if (beforeThe401)
            QTRY_COMPARE(server->count(QStringLiteral("GET /api/auth/me")), 2);
        else
            QTRY_COMPARE(server->count(QStringLiteral("POST /api/auth/refresh")), 1);
        delete client;
        // A task can only be moved, not copied, and it has to be finished before the server goes.
        QCOMPARE(runTask(std::move(refreshing), 3000), QStringLiteral("cilla"));
        QCOMPARE(runTask(std::move(waiting), 3000), QStringLiteral("cilla"));
        // The two requests still share one refresh, so what coordinates them must outlive the
        // client.
        QCOMPARE(server->count(QStringLiteral("POST /api/auth/refresh")), 1);
        QCOMPARE(env->secrets.values.value(SessionService::refreshTokenKey), QStringLiteral("R2"));
    }

    void messages_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        // The fallback belongs to the profile call. It is followed by the status in parentheses
        // and used where the body gives no usable detail.
        const QString fb = QStringLiteral("Kunde inte läsa profilen");
        QTest::newRow("string") << 400 << QByteArray("application/json") << QByteArray(R"({"detail": "Fel kod"})")
                                << "Fel kod";
        // A detail that is no string is still shown, written as text.
        QTest::newRow("number") << 400 << QByteArray("application/json") << QByteArray(R"({"detail": 42})") << "42";
        // False is a value like others here; only null and a missing member lead to the fallback.
        QTest::newRow("truth value") << 400 << QByteArray("application/json") << QByteArray(R"({"detail": false})")
                                     << "false";
        // Lists and objects are written without quotes, with their keys in the order received.
        QTest::newRow("list of validation objects")
            << 422 << QByteArray("application/json")
            << QByteArray(
                   R"({"detail": [{"type": "missing", "loc": ["body", "username"], "msg": "Field required", "input": null}]})")
            << "[{type: missing, loc: [body, username], msg: Field required, input: null}]";
        // The key zeta comes before alfa on purpose: a reading into a sorted object would turn
        // them round.
        QTest::newRow("object") << 409 << QByteArray("application/json")
                                << QByteArray(R"({"detail": {"zeta": "sist", "alfa": {"n": 1.5}}})")
                                << "{zeta: sist, alfa: {n: 1.5}}";
        QTest::newRow("detail null") << 500 << QByteArray("application/json") << QByteArray(R"({"detail": null})")
                                     << fb + " (500)";
        QTest::newRow("no detail") << 500 << QByteArray("application/json") << QByteArray(R"({"error": "x"})")
                                   << fb + " (500)";
        // The word detail inside a list is no member, so it does not count.
        QTest::newRow("not an object") << 500 << QByteArray("application/json") << QByteArray(R"(["detail"])")
                                       << fb + " (500)";
        QTest::newRow("html page") << 502 << QByteArray("text/html") << QByteArray("<h1>Bad gateway</h1>")
                                   << fb + " (502)";
        QTest::newRow("empty body") << 503 << QByteArray() << QByteArray() << fb + " (503)";
        // JSON without a charset is read as UTF-8: the bytes c3 b6 are ö and c3 a5 are å. A hex
        // escape in C++ takes in as many hex digits as follow, so the letter after one must not be
        // a to f.
        QTest::newRow("UTF-8 without charset")
            << 400 << QByteArray("application/json") << QByteArray("{\"detail\": \"F\xc3\xb6r l\xc3\xa5ngt\"}")
            << "För långt";
        // A charset that is declared goes before the UTF-8 rule; here one byte is one letter, f6
        // for ö and e5 for å.
        QTest::newRow("Latin-1 declared") << 400 << QByteArray("application/json; charset=iso-8859-1")
                                          << QByteArray("{\"detail\": \"F\xf6r l\xe5ngt\"}") << "För långt";
        QTest::newRow("no content type is Latin-1")
            << 400 << QByteArray() << QByteArray("{\"detail\": \"\xe5\"}") << "å";
        // A lone f6 is not valid UTF-8. No replacement character is put in; the whole body counts
        // as unreadable and the fallback is shown.
        QTest::newRow("invalid UTF-8 is strict")
            << 400 << QByteArray("application/json") << QByteArray("{\"detail\": \"F\xf6r\"}") << fb + " (400)";
    }
    void messages()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        server->on(QStringLiteral("GET /api/auth/me"), FakeServer::json(status, body, contentType));
        auto client = api();
        VERIFY_THROWS_TEXT(client.me(), QStringLiteral("Exception: ") + expected);
    }

    void successAnswersMustHaveTheirShape()
    {
        // Valid JSON of the wrong kind and a text that is no JSON begin with the same words,
        // although both came with status 200.
        server->onJson(QStringLiteral("GET /api/auth/me"), 200, "[1, 2]");
        auto client = api();
        QVERIFY(failureOf(client.me()).startsWith(QStringLiteral("Oväntat svar")));
        server->on(QStringLiteral("GET /api/auth/me"), FakeServer::json(200, "inte json", "text/plain"));
        QVERIFY(failureOf(client.me()).startsWith(QStringLiteral("Oväntat svar")));
    }

    void healthCheck()
    {
        auto client = api();
        server->onJson(QStringLiteral("GET /health"), 200, R"({"status": "ok"})");
        QVERIFY(runTask(client.healthCheck()));
        // That headers were recorded gives the next check its meaning; on an empty list it would
        // pass by itself.
        QCOMPARE(server->requests.last().headers.size() > 0, true);
        QVERIFY(!server->requests.last().hasHeader("Authorization"));
        server->on(QStringLiteral("GET /health"), HttpReply::detail(503, QStringLiteral("nere")));
        // A server that answers with an error is a plain false. Only when no answer comes does the
        // call fail, as in the next two tests.
        QVERIFY(!runTask(client.healthCheck()));
    }

    void healthCheckWhereNothingListens()
    {
        // The system picks a free port, and closing the probe leaves it with nobody listening, so
        // the connection is refused at once.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        ApiService client(QStringLiteral("http://127.0.0.1:%1").arg(port), env->session());
        QVERIFY(failureOf(client.healthCheck()).contains(QStringLiteral("nekades")));
        // Names under .invalid never resolve. The address is https so that the refusal of plain
        // http does not come first, and the text is left open because the lookup fails differently
        // from system to system.
        ApiService unknown(QStringLiteral("https://plocktorn-server.invalid"), env->session());
        QVERIFY(!failureOf(unknown.healthCheck()).isEmpty());
    }

    // At its limit (5 s unless shortened, as here), with the limit in the text.
    void healthCheckTimesOutAtItsLimit()
    {
        FakeServer::Script silent;
        silent.silent = true;
        server->on(QStringLiteral("GET /health"), silent);
        auto client = api();
        // The default is checked before it is changed; the shortened limit keeps the test quick.
        QCOMPARE(client.shortLimits.healthMs, 5000);
        client.shortLimits.healthMs = 2000;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(failureOf(client.healthCheck()), QStringLiteral("Servern svarade inte inom 2 sekunder"));
        // The lower bound leaves 100 ms for a timer that fires early. The upper one is the default
        // limit, so reaching it would mean that the shortened value was not used.
        QVERIFY2(clock.elapsed() >= 1900 && clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    }

    // Bounds of 1 s for the answer to begin and 300 ms without progress, played by a
    // peer that writes the answer in timed pieces (or cuts it and falls silent).
    void transferBounds_data()
    {
        QTest::addColumn<QList<int>>("delays"); // before each piece of the answer
        QTest::addColumn<bool>("cut"); // only the first half is sent, then silence
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("minMs");
        QTest::addColumn<int>("maxMs");
        // A start after 700 ms passes although it is more than the 300 ms without progress: until
        // the answer begins, only the bound of 1 s counts.
        QTest::newRow("slow to begin") << QList<int>{700} << false << QString() << 650 << 3000;
        // No delays means no pieces, so the peer takes the request and stays silent.
        QTest::newRow("never begins") << QList<int>{} << false << QStringLiteral("Servern svarade inte inom 1 sekund")
                                      << 950 << 3000;
        // The peer stops after the first part, and the 300 ms run out. The text says 1 second
        // because a shorter time is not shown as zero. The upper limit of 950 ms shows that the
        // bound for the beginning was not the one that ended it.
        QTest::newRow("stops inside the answer")
            << QList<int>{0} << true << QStringLiteral("Servern slutade svara (ingen data på 1 sekund)") << 250 << 950;
        // The pieces take 100 + 6 * 200 = 1300 ms, longer than the wait for a beginning, but no
        // gap reaches 300 ms. The bounds limit silence, not the length of a transfer.
        QTest::newRow("longer than the wait, never idle")
            << QList<int>{100, 200, 200, 200, 200, 200, 200} << false << QString() << 1200 << 4000;
    }
    void transferBounds()
    {
        QFETCH(QList<int>, delays);
        QFETCH(bool, cut);
        QFETCH(QString, expected);
        QFETCH(int, minMs);
        QFETCH(int, maxMs);
        // Content-Length names the full body also in the row that cuts it, so the client knows
        // that more should come.
        QByteArray answer = RawServer::head("200 OK",
                                            {"Content-Type: application/json",
                                             "Content-Length: " + QByteArray::number(userJson.size())})
            + userJson;
        // Only body bytes are cut off; the head stays whole and the answer has clearly begun.
        if (cut)
            answer.truncate(answer.size() - userJson.size() / 2);
        RawServer::Script script;
        // The connection stays open at the end, so the client has to notice the silence by its own
        // clock.
        script.end = RawServer::End::Hold;
        // Divides rounding up, so that the pieces cover the whole answer: 10 bytes over 3 delays
        // would give (10 + 2) / 3 = 4, sent as 4, 4 and 2. Without delays nothing is divided,
        // which avoids a division by zero.
        const qsizetype piece = delays.isEmpty() ? 0 : (answer.size() + delays.size() - 1) / delays.size();
        for (qsizetype i = 0; i < delays.size(); ++i)
            script.steps.append({delays[i], answer.mid(i * piece, piece)});
        RawServer raw(script);
        ApiService client(raw.baseUrl(), env->session());
        client.setTransferBounds({1000, 300});
        QElapsedTimer clock;
        clock.start();
        // An empty expectation means that the profile arrived.
        QCOMPARE(failureOf(meName(client)), expected);
        QVERIFY2(clock.elapsed() >= minMs && clock.elapsed() < maxMs, qPrintable(QString::number(clock.elapsed())));
    }

    void stalledUploadIsAborted()
    {
        // The peer reads the request head and then nothing: the body backs up.
        RawServer::Script script;
        script.readBody = false;
        script.end = RawServer::End::Hold;
        RawServer raw(script);
        QFile file(env->dir.filePath(QStringLiteral("stor.jpg")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 24 MiB is more than the socket buffers take, so sending really comes to a halt. The file
        // is only given a size, as its content does not matter.
        QVERIFY(file.resize(24 * 1024 * 1024));
        file.close();
        ApiService client(raw.baseUrl(), env->session());
        // The bound for the answer is 5 s here, beyond the 4 s allowed below, so only the 300 ms
        // without progress can end the upload in time.
        client.setTransferBounds({5000, 300});
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(failureOf(client.uploadImage(QStringLiteral("F1"), file.fileName())),
                 QStringLiteral("Uppladdningen till servern stannade (inget skickat på 1 sekund)"));
        QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
    }

    // The photo upload has a transport of its own; it fails in the same words as the rest.
    void uploadFaults_data()
    {
        QTest::addColumn<QList<RawServer::Step>>("steps");
        // The way the connection ends travels as an int and is turned back into RawServer::End in
        // the test.
        QTest::addColumn<int>("end");
        QTest::addColumn<bool>("readBody");
        QTest::addColumn<QString>("expected");
        const auto close = int(RawServer::End::Close);
        const auto reset = int(RawServer::End::Reset);
        const auto hold = int(RawServer::End::Hold);
        // The head promises 400 bytes and 8 follow, so the answer has begun but can never be
        // complete.
        const QByteArray cut
            = RawServer::head("200 OK", {"Content-Type: application/json", "Content-Length: 400"}) + "{\"id\": 3";
        // With no steps and the body left unread, the peer closes while the photo is still being
        // sent.
        QTest::newRow("closed while the body is sent")
            << QList<RawServer::Step>{} << close << false
            << QStringLiteral("Anslutningen till servern bröts innan den svarade");
        QTest::newRow("reset while the body is sent")
            << QList<RawServer::Step>{} << reset << false
            << QStringLiteral("Anslutningen till servern bröts innan den svarade");
        // The step sends nothing; it only waits 300 ms, which leaves time to take in the body
        // before the close.
        QTest::newRow("body taken, closed without an answer")
            << QList<RawServer::Step>{{300, {}}} << close << true
            << QStringLiteral("Servern stängde anslutningen utan att svara");
        // Once the body is taken the wait for an answer begins, and its limit of 1 s applies.
        QTest::newRow("body taken, never answered")
            << QList<RawServer::Step>{} << hold << true << QStringLiteral("Servern svarade inte inom 1 sekund");
        QTest::newRow("not HTTP") << QList<RawServer::Step>{{300, "SMTP ready\r\n\r\n"}} << close << true
                                  << QStringLiteral("Nätverksfel: svaret var inte giltig HTTP");
        QTest::newRow("answer cut short") << QList<RawServer::Step>{{300, cut}} << close << true
                                          << QStringLiteral("Svaret från servern avbröts innan det var komplett");
        // Once part of the answer has arrived, a reset and an orderly close get the same words.
        QTest::newRow("answer reset inside") << QList<RawServer::Step>{{300, cut}} << reset << true
                                             << QStringLiteral("Svaret från servern avbröts innan det var komplett");
        // The connection stays open here, so the 300 ms without data end it, not the 1 s allowed
        // for the beginning.
        QTest::newRow("answer stops inside") << QList<RawServer::Step>{{300, cut}} << hold << true
                                             << QStringLiteral("Servern slutade svara (ingen data på 1 sekund)");
    }
    void uploadFaults()
    {
        QFETCH(QList<RawServer::Step>, steps);
        QFETCH(int, end);
        QFETCH(bool, readBody);
        QFETCH(QString, expected);
        RawServer::Script script;
        script.steps = steps;
        script.end = RawServer::End(end);
        script.readBody = readBody;
        RawServer raw(script);
        QFile file(env->dir.filePath(QStringLiteral("bild.jpg")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The photo has to be large: a small one would fit in the buffers and be gone before the
        // peer closes, and the first two rows would no longer fail while sending.
        QVERIFY(file.resize(8 * 1024 * 1024));
        file.close();
        ApiService client(raw.baseUrl(), env->session());
        client.setTransferBounds({1000, 300});
        // A stall is the watchdog's own finding; every other failure logs libcurl's reason.
        if (end != int(RawServer::End::Hold))
            QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^curl ")));
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(failureOf(client.uploadImage(QStringLiteral("F1"), file.fileName())), expected);
        QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
        // The peer may have taken the photo before the failure, so a silent second try could store
        // it twice.
        QCOMPARE(raw.connections(), 1); // never repeated on a fresh connection
    }

    void uploadWhereNothingListens()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        // As in the health check, the closed probe leaves a port where a connection is refused.
        probe.close();
        QFile file(env->dir.filePath(QStringLiteral("bild.jpg")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("jpeg") == 4);
        file.close();
        ApiService client(QStringLiteral("http://127.0.0.1:%1").arg(port), env->session());
        // QTest also fails the test when an expected message does not come, so this line checks
        // that the reason is logged.
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^curl ")));
        QCOMPARE(failureOf(client.uploadImage(QStringLiteral("F1"), file.fileName())),
                 QStringLiteral("Kunde inte ansluta till servern (anslutningen nekades): 127.0.0.1"));
        // The address is turned down before curl starts, so no further log line is announced for
        // it.
        ApiService plain(QStringLiteral("http://plock-server.invalid"), env->session());
        QCOMPARE(failureOf(plain.uploadImage(QStringLiteral("F1"), file.fileName())),
                 QStringLiteral("Okrypterad anslutning (http://) tillåts bara till den här datorn. Använd https://."));
    }

    // A server whose certificate the system does not vouch for gets nothing: neither
    // the photo nor the bearer token that would go with it.
    void uploadRefusesAnUnverifiedCertificate()
    {
        if (!QSslSocket::supportsSsl())
            QSKIP("no TLS library");
        const QString key = env->dir.filePath(QStringLiteral("key.pem"));
        const QString cert = env->dir.filePath(QStringLiteral("cert.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
                       QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("1"),
                       QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1")});
        // Covers a missing command, one that takes longer than 30 s and one that fails; the test
        // is then skipped, not failed.
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            QSKIP("the openssl command could not make a certificate");
        QFile keyFile(key), certFile(cert);
        QVERIFY(keyFile.open(QIODevice::ReadOnly) && certFile.open(QIODevice::ReadOnly));
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
        config.setLocalCertificate(QSslCertificate(certFile.readAll()));
        QSslServer tls;
        tls.setSslConfiguration(config);
        QByteArray received;
        int handshakes = 0;
        // QSslServer hands out a connection only after its handshake is complete. A client that
        // turns the certificate down never gets that far, so both the count and the received bytes
        // stay empty.
        connect(&tls, &QSslServer::pendingConnectionAvailable, &tls, [&] {
            while (QTcpSocket *socket = tls.nextPendingConnection()) {
                ++handshakes;
                connect(socket, &QTcpSocket::readyRead, socket, [&received, socket] { received += socket->readAll(); });
            }
        });
        QVERIFY(tls.listen(QHostAddress::LocalHost));
        // Tokens are stored so that there is a bearer token which could be sent.
        storeTokens(QStringLiteral("A1"), QStringLiteral("R1"));
        QFile photo(env->dir.filePath(QStringLiteral("bild.jpg")));
        QVERIFY(photo.open(QIODevice::WriteOnly) && photo.write("jpeg") == 4);
        photo.close();
        ApiService client(QStringLiteral("https://127.0.0.1:%1").arg(tls.serverPort()), env->session());
        // Both transports must give these words, although curl carries the upload and Qt the other
        // requests.
        const QString refused
            = QStringLiteral("Den krypterade anslutningen till servern 127.0.0.1 kunde inte upprättas "
                             "(certifikatet eller krypteringen godtogs inte)");
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^curl ")));
        QCOMPARE(failureOf(client.uploadImage(QStringLiteral("F1"), photo.fileName())), refused);
        // Here the log carries the name of Qt's error; curl takes no part in this request.
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("SslHandshakeFailedError")));
        QCOMPARE(failureOf(client.me()), refused); // as every other request
        QCOMPARE(handshakes, 0);
        QVERIFY(received.isEmpty());
    }

    // Three faults in a row: a connection dropped without an answer, bytes that are no HTTP, and a
    // body shorter than declared. Only the fact of a failure is asked for here; the exact words
    // are checked with RawServer.
    void droppedAndMalformedAnswers()
    {
        auto client = api();
        FakeServer::Script drop;
        drop.drop = true;
        server->on(QStringLiteral("GET /api/auth/me"), drop);
        QVERIFY(!failureOf(client.me()).isEmpty());
        FakeServer::Script garbage;
        garbage.raw = "NOT HTTP AT ALL\r\n\r\n";
        server->on(QStringLiteral("GET /health"), garbage);
        QVERIFY(!failureOf(client.healthCheck()).isEmpty());
        FakeServer::Script truncated;
        // The head promises 500 bytes and 8 follow.
        truncated.raw = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 500\r\n\r\n{\"id\": 1";
        server->on(QStringLiteral("GET /api/auth/me"), truncated);
        QVERIFY(!failureOf(client.me()).isEmpty());
    }

    // Every answer below breaks somewhere after its status line. Whatever the status
    // says, none of them is a body: file reads fail with the transfer's own text, and
    // JSON reads fail too.
    void brokenAnswersAreFailures_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("expected"); // of file reads; empty: only JSON reads can tell
        const auto close = int(RawServer::End::Close);
        const auto reset = int(RawServer::End::Reset);
        const QByteArray ok = "200 OK";
        const QByteArray json = "Content-Type: application/json";
        const QByteArray chunked = "Transfer-Encoding: chunked";
        // These 20 bytes are the start of a valid object, sent under a declared length of 400.
        const QByteArray part = "{\"id\": 3, \"username\"";
        const QString incomplete = QStringLiteral("Svaret från servern avbröts innan det var komplett");
        QTest::newRow("reset inside a body of known length")
            << RawServer::head(ok, {json, "Content-Length: 400"}) + part << reset << incomplete;
        QTest::newRow("closed before the declared length")
            << RawServer::head(ok, {json, "Content-Length: 400"}) + part << close << incomplete;
        // The 10 bytes from hex and the 16 of text make up the declared 26. The transfer itself is
        // complete, and the fault lies in the encoding alone.
        QTest::newRow("gzip that does not decode")
            << RawServer::head(ok, {json, "Content-Encoding: gzip", "Content-Length: 26"})
                + QByteArray::fromHex("1f8b0800000000000003") + "not gzip at all!"
            << close << QStringLiteral("Servern skickade svaret i en kodning som inte begärdes (gzip)");
        // The text has exactly the 16 bytes declared, for the same reason.
        QTest::newRow("deflate that does not decode")
            << RawServer::head(ok, {json, "Content-Encoding: deflate", "Content-Length: 16"}) + "not deflate data"
            << close << QStringLiteral("Servern skickade svaret i en kodning som inte begärdes (deflate)");
        // Qt reads a chunk size it cannot parse as the last chunk: what is left is empty.
        QTest::newRow("bad chunk size") << RawServer::head(ok, {json, chunked}) + "zz\r\n{\"id\": 3}\r\n0\r\n\r\n"
                                        << close << QStringLiteral("Servern skickade en tom fil");
        // Cut at a chunk boundary, Qt reports the end sometimes as a failure and sometimes
        // as a complete body; the JSON that is left does not parse.
        QTest::newRow("chunked closed before the last chunk") << RawServer::head(ok, {json, chunked})
                + "9\r\n{\"id\": 3,\r\n" << close << QString();
        // The one chunk holds its nine bytes in full, so the cut falls between chunks and not
        // inside one.
        QTest::newRow("chunked reset before the last chunk") << RawServer::head(ok, {json, chunked})
                + "9\r\n{\"id\": 3,\r\n" << reset << QString();
        // The length cannot be read as a number, and the file read reports the same as for an
        // answer cut short.
        QTest::newRow("length not a number")
            << RawServer::head(ok, {json, "Content-Length: 12abc", "Connection: close"}) + part << close << incomplete;
    }
    void brokenAnswersAreFailures()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, end);
        QFETCH(QString, expected);
        RawServer::Script script;
        script.steps = {{0, answer}};
        script.end = RawServer::End(end);
        RawServer raw(script);
        ApiService client(raw.baseUrl(), env->session());
        // Rows without a text skip the file reads, whose outcome there can differ from run to run.
        if (!expected.isEmpty()) {
            // Two different file reads have to give the same words, so the text comes from the
            // transfer and not from the single call.
            QCOMPARE(failureOf(client.imageBytes(QStringLiteral("F1"), 1)), expected);
            QCOMPARE(failureOf(client.salePackage(4)), expected);
        }
        QVERIFY(!failureOf(client.me()).isEmpty());
        // The client asks for an unencoded body, which is why a gzip or deflate answer counts as
        // one it did not request.
        QVERIFY(raw.received().contains("Accept-Encoding: identity"));
    }

    // The user reads Swedish only; Qt's English reason goes to the log.
    void failuresAreInSwedish_data()
    {
        QTest::addColumn<QByteArray>("answer");
        // The flag chooses the transfer: a long body that is still going out when the peer
        // answers, or a plain read of the profile.
        QTest::addColumn<bool>("upload"); // a POST of half a megabyte, else a GET
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("logged");
        const QByteArray json = "Content-Type: application/json";
        QTest::newRow("answered and closed while a body is sent")
            << QByteArray("SMTP ready\r\n\r\n") << true << "Anslutningen till servern bröts innan den svarade"
            << "Unknown error";
        // The nine bytes match the declared length, so only the parser has something to object to,
        // at the very first character.
        QTest::newRow("not JSON") << RawServer::head("200 OK", {json, "Content-Length: 9"}) + "inte json" << false
                                  << "Oväntat svar från servern: svaret är inte JSON (otillåtet värde vid position 1)"
                                  << "illegal value";
        // The eight bytes are complete as a transfer, but the text ends right after the digit. The
        // position counts the characters up to there.
        QTest::newRow("JSON cut short")
            << RawServer::head("200 OK", {json, "Content-Length: 8"}) + "{\"id\": 1" << false
            << "Oväntat svar från servern: svaret är inte JSON (texten slutar mitt i ett tal vid position 8)"
            << "termination by number";
    }
    void failuresAreInSwedish()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, upload);
        QFETCH(QString, shown);
        QFETCH(QString, logged);
        RawServer::Script script;
        script.steps = {{0, answer}};
        script.readBody = false;
        RawServer raw(script);
        ApiService client(raw.baseUrl(), env->session());
        // The English reason has to appear somewhere in a log message. It is escaped so that its
        // characters are matched as they are.
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QRegularExpression::escape(logged)));
        // The long text keeps the POST busy: the peer does not read the body, and its answer and
        // close arrive while the client is still sending.
        if (upload)
            QCOMPARE(failureOf(client.createBookEntry(3, QString(500'000, u'x'), QString(), QStringLiteral("owned"))),
                     shown);
        else
            QCOMPARE(failureOf(client.me()), shown);
    }

    void errorStatusesStayAnswers_data()
    {
        QTest::addColumn<int>("status");
        // The list includes 401: the store is empty here, so no renewal takes its place and the
        // server's text is shown.
        for (int status : {400, 401, 403, 404, 405, 409, 410, 418, 422, 429, 500, 501, 502, 503, 504})
            QTest::newRow(qPrintable(QString::number(status))) << status;
    }
    void errorStatusesStayAnswers()
    {
        QFETCH(int, status);
        server->on(QStringLiteral("GET /api/finds/F1/images/1/file"), HttpReply::detail(status, QStringLiteral("Nej")));
        auto client = api();
        // Qt reports such statuses as network errors. The client must still read the body and show
        // its detail, not a text about the connection.
        QCOMPARE(failureOf(client.imageBytes(QStringLiteral("F1"), 1)), QStringLiteral("Exception: Nej"));
    }

    void redirectsStayOnTheSameOrigin()
    {
        // A second server on the same computer has another port, which is enough to make it
        // another origin.
        FakeServer other;
        // The other server would answer properly, so a redirect that was followed would show as a
        // success.
        other.onJson(QStringLiteral("GET /api/auth/me"), 200, userJson);
        storeTokens(QStringLiteral("A1"), QStringLiteral("R1"));
        HttpReply redirect = HttpReply::bytes(302, {}, {});
        redirect.headers.append({"Location", (other.baseUrl() + QStringLiteral("/api/auth/me")).toLatin1()});
        server->on(QStringLiteral("GET /api/auth/me"), redirect);
        auto client = api();
        QVERIFY(!failureOf(client.me()).isEmpty());
        QVERIFY(other.requests.isEmpty()); // the bearer token never reached the other host
    }

    void plainHttpOnlyToThisComputer_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("IPv4 loopback") << "http://127.0.0.1:8000" << true;
        // The whole 127 block is loopback, not only 127.0.0.1.
        QTest::newRow("anywhere in 127/8") << "http://127.20.30.40" << true;
        QTest::newRow("IPv6 loopback") << "http://[::1]:8000/" << true;
        // Scheme and host are compared without regard to upper and lower case.
        QTest::newRow("loopback name, any case") << "HTTP://LocalHost:8000" << true;
        QTest::newRow("encrypted, any host") << "https://plock.example.org" << true;
        QTest::newRow("plain to a named host") << "http://plock.example.org" << false;
        // A private address still leaves this computer, so it is refused like a public one.
        QTest::newRow("plain to the LAN") << "http://192.168.1.50:8000" << false;
        QTest::newRow("plain to IPv6 elsewhere") << "http://[2001:db8::1]" << false;
        // Here and in the next row the host only begins like a loopback one; a comparison of
        // prefixes would let them through.
        QTest::newRow("loopback name as a prefix") << "http://localhost.example.invalid" << false;
        QTest::newRow("loopback digits as a prefix") << "http://127.0.0.1.example.invalid" << false;
    }
    void plainHttpOnlyToThisComputer()
    {
        QFETCH(QString, address);
        QFETCH(bool, allowed);
        const QString refusal
            = QStringLiteral("Okrypterad anslutning (http://) tillåts bara till den här datorn. Använd https://.");
        // An empty text means allowed; otherwise the result is the message for the user.
        QCOMPARE(plainHttpRefusal(QUrl(address)), allowed ? QString() : refusal);
    }
    void plainHttpIsRefusedBeforeSending()
    {
        // A stored address is refused before anything is looked up or sent, tokens included.
        const QString refusal
            = QStringLiteral("Okrypterad anslutning (http://) tillåts bara till den här datorn. Använd https://.");
        storeTokens(QStringLiteral("A1"), QStringLiteral("R1"));
        // The name can never be resolved. If a lookup came first, the text would be about that, so
        // the exact refusal shows that the check happens before.
        ApiService client(QStringLiteral("http://plock-server.invalid"), env->session());
        QCOMPARE(failureOf(client.me()), refusal);
        // Sign-in, the health check and the restart go through the same check as the profile, so a
        // password is held back like a token.
        QCOMPARE(failureOf(client.login(QStringLiteral("p"), QStringLiteral("u"))), refusal);
        QCOMPARE(failureOf(client.healthCheck()), refusal);
        QCOMPARE(failureOf(client.recoveryRestart()), refusal);
    }

    void queryEncoding()
    {
        // A space becomes a plus, a real plus becomes %2B, and ö is written as its two UTF-8
        // bytes. A null value leaves the bare key without an equals sign.
        QCOMPARE(
            encodeQuery({{QStringLiteral("q"), QStringLiteral("röd stol+bord")}, {QStringLiteral("tom"), QString()}}),
            QByteArray("q=r%C3%B6d+stol%2Bbord&tom"));
        auto client = api();
        // The ampersand inside the value must become %26, or the server would see a second
        // parameter. The query is already encoded here and must not be encoded again by the URL.
        const QUrl url = client.address(QStringLiteral("/s"), {{QStringLiteral("q"), QStringLiteral("a b&c")}});
        QCOMPARE(url.toEncoded(), (server->baseUrl() + QStringLiteral("/s?q=a+b%26c")).toLatin1());

        // Reals in queries are plain decimals too, at any magnitude.
        server->onJson(QStringLiteral("GET /api/tradera/shipping-suggestions"), 200, "{}");
        // The arguments stand in another order than the query: category, height, length, weight,
        // width. The very small and the very large value would be the first to turn into exponents
        // such as 1e-04 or 1e+05.
        runTask(client.traderaShippingSuggestions(7, 0.0001, 30.0, 100000.0, 2.5));
        QCOMPARE(server->requests.last().rawQuery,
                 QByteArray("weight_g=100000.0&length_cm=30.0&width_cm=2.5&height_cm=0.0001&category_id=7"));
    }
};

// Nothing here needs a GUI; a core application supplies the event loop, so the tests run without a
// display.
QTEST_GUILESS_MAIN(TestTransport)
#include "test_transport.moc"
