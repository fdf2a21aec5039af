// Finds-list benchmark: a generated answer of FINDS finds (every member of the record,
// Swedish texts) read into FindItems by the client's own reading, side by side with a
// bare QJsonDocument::fromJson of the same bytes; then the finds list loading it from a
// loopback server, a filter change, the statistics grouping and the peak memory with
// the list open. Run it through scripts/bench.sh finds.
#include "HttpServer.h"
#include "MemorySecretStore.h"
#include "ProcessMemory.h"

#include "platform/SecretStore.h"
#include "screens/FindFilters.h"
#include "screens/FindsScreen.h"
#include "services/ApiService.h"
#include "services/Workspace.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

QByteArray answer(int count)
{
    static const char *places[] = {"Myrorna Hornstull",     "Stadsmissionen Skanstull",
                                   " Ärvinge loppis ",      "Erikshjälpen Uppsala",
                                   "Röda Korset Södermalm", "Åhléns loppis",
                                   "Bagarmossens antik",    "Emmaus Björkå"};
    static const char *kinds[] = {"second_hand", "antique", "book", "electronics"};
    static const char *verdicts[] = {"buy", "leave", "price_dependent", "investigate", "save_whole", "harvest_parts"};
    static const char *states[] = {"unknown", "bought", "left"};
    QRandomGenerator random(7);
    QJsonArray finds;
    const QDateTime start(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
    for (int i = 0; i < count; ++i) {
        const bool placed = i % 7 != 0;
        const double price = 20 + random.bounded(2000);
        finds.append(QJsonObject{
            {"id", i + 1},
            {"public_id", QStringLiteral("fynd-%1").arg(i, 6, 10, QLatin1Char('0'))},
            {"owner_id", 3},
            {"kind", kinds[i % 4]},
            {"status", i % 11 == 0 ? "analyzing" : "ready"},
            {"verdict", i % 13 == 0 ? QJsonValue() : QJsonValue(verdicts[i % 6])},
            {"title", QStringLiteral("Teakbyrå nr %1 med tre lådor, svensk design från 1960-talet").arg(i)},
            {"asking_price", price},
            {"estimated_value_low", price * 1.5},
            {"estimated_value_high", price * 2.5},
            {"quick_summary",
             QStringLiteral("Välbevarad, små repor på ovansidan. Liknande säljs för %1–%2 kr på "
                            "Tradera; kontrollera lådornas bottnar och stämplar.")
                 .arg(int(price * 1.5))
                 .arg(int(price * 2.5))},
            {"full_analysis",
             QStringLiteral("Djupanalys: tillverkare trolig, skick gott, efterfrågan stabil. ").repeated(4)},
            {"is_multi_object", i % 17 == 0},
            {"multi_object_count", i % 17 == 0 ? 4 : 0},
            {"single_object_override", false},
            {"captured_latitude", 59.3 + random.generateDouble() / 10},
            {"captured_longitude", 18.0 + random.generateDouble() / 10},
            {"source_place_id", placed ? QJsonValue(QStringLiteral("plats-%1").arg(i % 8)) : QJsonValue()},
            {"source_place_name", placed ? QJsonValue(places[i % 8]) : QJsonValue()},
            {"source_place_address", placed ? QJsonValue("Hornsgatan 12, 118 20 Stockholm") : QJsonValue()},
            {"purchase_state", states[i % 3]},
            {"disposition", "undecided"},
            {"purchase_price", i % 3 == 1 ? QJsonValue(price) : QJsonValue()},
            {"sale_price", i % 9 == 1 ? QJsonValue(price * 2) : QJsonValue()},
            {"sold_at", i % 9 == 1 ? QJsonValue("2026-11-02T12:00:00.123456Z") : QJsonValue()},
            {"deleted_at", QJsonValue()},
            {"is_favorite", i % 5 == 0},
            {"parent_find_id", QJsonValue()},
            {"source_candidate_id", QJsonValue()},
            {"created_at", start.addSecs(qint64(i) * 3000).toString(Qt::ISODateWithMs)},
        });
    }
    return QJsonDocument(finds).toJson(QJsonDocument::Compact);
}

// The client's own reading of a list of finds.
struct ClientReading : ApiService {
    using ApiService::findsOf;
};

double medianMs(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        work();
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

QCoro::Task<> run(int count, int runs)
{
    const QByteArray body = answer(count);
    std::printf("Finds-list benchmark: %d finds, %.1f MiB answer, median of %d runs\n", count,
                double(body.size()) / (1024 * 1024), runs);

    FindFilterValues filters;
    filters.category = QStringLiteral("second_hand");
    filters.from = QDate(2026, 2, 1);
    filters.to = QDate(2026, 5, 31);

    // First the list screen against a loopback server, as the user opens it, so the
    // peak memory starts from a heap that nothing has used yet.
    plocktorn::http::HttpServer server;
    server.setHandler([&body](const plocktorn::http::HttpRequest &, const plocktorn::http::HttpResponder &responder) {
        responder.send(plocktorn::http::HttpReply::bytes(200, body, "application/json"));
    });
    if (!server.listen(0)) {
        std::printf("  no loopback server\n");
        co_return;
    }
    MemorySecretStore secrets;
    secrets.values.insert(SessionService::accessTokenKey, QStringLiteral("A"));
    secrets.values.insert(SessionService::refreshTokenKey, QStringLiteral("R"));
    AppSettings settings;
    settings.serverUrl = server.baseUrl();
    settings.userId = 3;
    WorkspacePtr workspace = Workspace::make(settings, secrets);
    const double baseline = statusMiB("VmRSS:");
    resetPeak();
    FindsScreen screen(workspace, 3, FindsScreen::DetailFactory(), UiServices());
    QElapsedTimer clock;
    clock.start();
    screen.begin();
    co_await screen.loaded();
    const double openMs = double(clock.nsecsElapsed()) / 1e6;
    std::printf("  opening the list (request on loopback, reading, %d rows): %.1f ms\n", screen.rows()->count(),
                openMs);
    std::vector<double> changes;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer change;
        change.start();
        screen.setFilters(i % 2 == 0 ? filters : FindFilterValues());
        changes.push_back(double(change.nsecsElapsed()) / 1e6);
    }
    std::sort(changes.begin(), changes.end());
    std::printf("  a filter change redrawn (rows diffed): %.1f ms median, %.1f ms worst\n", changes[changes.size() / 2],
                changes.back());
    std::printf("  peak memory with the list open: %.1f MiB above %.1f MiB\n", statusMiB("VmHWM:") - baseline,
                baseline);
    screen.markClosed();

    const HttpResponse response{200, {{"Content-Type", "application/json"}}, body};
    QList<FindItem> finds;
    const double clientMs = medianMs(runs, [&] { finds = ClientReading::findsOf(response); });
    const double bareMs = medianMs(runs, [&] { (void)QJsonDocument::fromJson(body).array().size(); });
    std::printf("  reading the answer:  client %.1f ms, bare QJsonDocument::fromJson %.1f ms\n", clientMs, bareMs);

    qsizetype passing = 0;
    const double filterMs = medianMs(runs, [&] { passing = findfilters::apply(finds, filters).size(); });
    qsizetype cards = 0;
    const double groupMs = medianMs(runs, [&] {
        cards = 0;
        for (const findfilters::PlaceGroup &group : findfilters::groupByPlace(finds))
            cards += findfilters::placeStatsLines(group.place, group.finds).size();
    });
    std::printf("  filters: %.2f ms (%lld pass); grouping and cards: %.2f ms (%lld lines)\n", filterMs,
                qlonglong(passing), groupMs, qlonglong(cards));
    std::printf("  read + filter + grouping: %.1f ms\n", clientMs + filterMs + groupMs);
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 5000;
    const int runs = argc > 2 ? QByteArray(argv[2]).toInt() : 9;
    bool done = false;
    auto task = [&]() -> QCoro::Task<> {
        co_await run(count, runs);
        done = true;
        app.quit();
    };
    auto running = task();
    if (!done)
        app.exec();
    return 0;
}
