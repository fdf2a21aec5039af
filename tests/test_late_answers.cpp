// Answers that arrive late never overwrite newer state: of two reads the last started is
// shown, and a read under way when a change's answer arrives is dropped.
#include "test_find_detail_fixture.h"

#include "screens/HomeScreen.h"
#include "screens/SaleDraftScreen.h"

#include <QJsonArray>
#include <QTest>

namespace {

using HttpRequest = FakeServer::HttpRequest;

// How long the read that must lose takes; the test then waits this long and more.
constexpr int slowMs = 150;

enum class Case { DetailReloads, FavoriteDuringPoll, DraftChangeDuringReload, HomeRefreshes };

// Waits until the slow answer has arrived and been dealt with.
void waitOutTheSlowAnswer()
{
    QTest::qWait(slowMs + 300);
}

template<typename Condition>
bool waitFor(Condition condition)
{
    return QTest::qWaitFor(condition, 5000);
}

// Two reloads of the find detail: the first started answers last, with the old headline.
QString detailReloads()
{
    DetailServer s;
    auto *screen = s.open();
    int reads = 0;
    s.h.server.handle(QStringLiteral("GET /api/finds/F1"), [&s, &reads](const HttpRequest &) {
        QJsonObject find = s.find;
        const bool first = ++reads == 1;
        find.insert("title", first ? "Gammal" : "Ny");
        return DetailServer::reply(200, ScreenHarness::json(find), first ? slowMs : 0);
    });
    screen->reload();
    if (!waitFor([&] { return reads == 1; }))
        return QStringLiteral("timed out");
    screen->reload();
    if (!waitFor([&] { return screen->headline() == QStringLiteral("Ny"); }))
        return QStringLiteral("timed out");
    waitOutTheSlowAnswer();
    return screen->headline();
}

// A poll reads the find before the favourite is saved and answers after it, saying the
// job is done: without the fix the star ends off and polling stops.
QString favoriteDuringPoll()
{
    DetailServer s;
    s.quickJobs = {DetailServer::job(QStringLiteral("queued")), DetailServer::job(QStringLiteral("done"))};
    auto *screen = s.open();
    if (!screen->polling())
        return QStringLiteral("no poll");
    bool favorite = false;
    int reads = s.reads();
    s.h.server.handle(QStringLiteral("GET /api/finds/F1"), [&s, &favorite, &reads](const HttpRequest &) {
        QJsonObject find = s.find;
        find.insert("is_favorite", favorite);
        ++reads;
        return DetailServer::reply(200, ScreenHarness::json(find), slowMs);
    });
    s.h.server.handle(QStringLiteral("PATCH /api/finds/F1"), [&s, &favorite](const HttpRequest &request) {
        favorite = request.json().object().value("is_favorite").toBool();
        QJsonObject find = s.find;
        find.insert("is_favorite", favorite);
        return DetailServer::answer(find);
    });
    const int before = reads;
    if (!waitFor([&] { return reads > before; }))
        return QStringLiteral("timed out");
    runTask(screen->_toggleFavorite());
    if (!screen->favorite())
        return QStringLiteral("change not shown");
    if (!waitFor([&] { return !screen->polling(); }))
        return QStringLiteral("timed out");
    return screen->favorite() ? QStringLiteral("on") : QStringLiteral("off");
}

// A reload of the sale draft starts, then a save answers before it with the typed title.
QString draftChangeDuringReload()
{
    ScreenHarness h;
    QJsonObject draft{{"id", 5}, {"public_id", "F1"}, {"status", "draft"}, {"title", "Gammal"}};
    int delay = 0;
    int reads = 0;
    h.server.handle(QStringLiteral("GET /api/sales/5"), [&draft, &delay, &reads](const HttpRequest &) {
        ++reads;
        return DetailServer::reply(200, ScreenHarness::json(draft), delay);
    });
    h.server.handle(QStringLiteral("GET /api/finds/F1/images"),
                    [](const HttpRequest &) { return DetailServer::answer(QJsonArray()); });
    h.server.handle(QStringLiteral("PATCH /api/sales/5"), [&draft](const HttpRequest &request) {
        draft.insert("title", request.json().object().value("title"));
        return DetailServer::answer(draft);
    });
    h.server.handle(QStringLiteral("PUT /api/sales/5/images"),
                    [&draft](const HttpRequest &) { return DetailServer::answer(draft); });
    auto *screen = h.open<SaleDraftScreen>(h.workspace(), qint64(5), SaleDraftPlatform());
    runTask(screen->loaded());
    delay = slowMs;
    screen->reload();
    if (!waitFor([&] { return reads == 2; }))
        return QStringLiteral("timed out");
    screen->setField(QStringLiteral("title"), QStringLiteral("Ny"));
    if (!runTask(screen->_save(false)))
        return QStringLiteral("not saved");
    waitOutTheSlowAnswer();
    return screen->fields().title;
}

// Two refreshes of the home: the first started answers last, with the old finds.
QString homeRefreshes()
{
    ScreenHarness h;
    h.server.onJson(QStringLiteral("GET /health"), 200, R"({"status":"ok"})");
    h.server.onJson(QStringLiteral("GET /api/booklists"), 200, "[]");
    int reads = 0;
    h.server.handle(QStringLiteral("GET /api/finds"), [&reads](const HttpRequest &) {
        const QString id = ++reads == 2 ? QStringLiteral("Gammal") : QStringLiteral("Ny");
        return DetailServer::reply(200, ScreenHarness::json(QList<QJsonObject>{ScreenHarness::find(id)}),
                                   reads == 2 ? slowMs : 0);
    });
    auto *home = h.open<HomeScreen>(h.workspace());
    if (!waitFor([&] { return home->finds().size() == 1; }))
        return QStringLiteral("timed out");
    home->refresh();
    if (!waitFor([&] { return reads == 2; }))
        return QStringLiteral("timed out");
    home->refresh();
    if (!waitFor([&] { return reads == 3; }))
        return QStringLiteral("timed out");
    waitOutTheSlowAnswer();
    return home->finds().value(0).publicId;
}

} // namespace

Q_DECLARE_METATYPE(Case)

class TestLateAnswers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Longer than the slow read: one poll at a time, so the late one is the only one.
    void initTestCase() { FindDetailScreen::setPollIntervalForTests(2 * slowMs); }

    void theNewestStateWins_data()
    {
        QTest::addColumn<Case>("scenario");
        QTest::addColumn<QString>("shown");
        QTest::newRow("find detail: two overlapping reloads") << Case::DetailReloads << "Ny";
        QTest::newRow("find detail: a favourite while a poll is under way") << Case::FavoriteDuringPoll << "on";
        QTest::newRow("sale draft: a save's answer while a reload is under way")
            << Case::DraftChangeDuringReload << "Ny";
        QTest::newRow("home: two overlapping refreshes") << Case::HomeRefreshes << "Ny";
    }
    void theNewestStateWins()
    {
        QFETCH(Case, scenario);
        QFETCH(QString, shown);
        switch (scenario) {
        case Case::DetailReloads:
            QCOMPARE(detailReloads(), shown);
            break;
        case Case::FavoriteDuringPoll:
            QCOMPARE(favoriteDuringPoll(), shown);
            break;
        case Case::DraftChangeDuringReload:
            QCOMPARE(draftChangeDuringReload(), shown);
            break;
        case Case::HomeRefreshes:
            QCOMPARE(homeRefreshes(), shown);
            break;
        }
    }
};

QTEST_GUILESS_MAIN(TestLateAnswers)
#include "test_late_answers.moc"
