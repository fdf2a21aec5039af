// Finds-list benchmark. Each reading of a generated answer of 1,000, 5,000 and 20,000 finds
// (every member of the record, Swedish texts) runs in a fresh process that reads the answer
// from a file, so its peak memory starts from an unused heap: the client's own reading into
// FindItems, a bare QJsonDocument::fromJson, and a bare simdjson on-demand loop into the same
// records (the anchor). Then the finds list loading 5,000 finds from a loopback server, a
// filter change, the statistics grouping and the peak memory with the list open, also in a
// fresh process. Run it through scripts/bench.sh finds.
#include "HttpServer.h"
#include "MemorySecretStore.h"
#include "ProcessMemory.h"
#include "Report.h"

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
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <simdjson.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <tuple>
#include <vector>

namespace {

// Builds the answer by arithmetic on the index, with a fixed seed for prices and positions, so
// each run of the benchmark writes the same answer for a given count. The periods of the modulo
// tests decide which members are null, and a change to them changes both the size of the answer
// and what the readers have to do.
QByteArray answer(int count)
{
    // One name has spaces at both ends. The anchor copies texts as they stand, so the comparison
    // in readChild holds only while the client keeps such spaces too.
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
        // Finds 0, 7, 14 and so on have no place: their place id, name and address are all null.
        const bool placed = i % 7 != 0;
        // A whole number from 20 to 2,019. The estimates derived from it can end in a half: 101
        // gives 151.5 as the low value, and the summary text shows it cut to 151.
        const double price = 20 + random.bounded(2000);
        // Sold finds are a subset of the bought ones, since i % 9 == 1 implies i % 3 == 1: find 10
        // is bought and sold, find 4 is bought with no sale. Creation times lie 50 minutes apart,
        // so 5,000 finds run from 1 January to 23 June 2026, which the date filter in screenChild
        // relies on. QJsonObject keeps its keys sorted, so the members are not written in the
        // order given here.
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
    // Compact leaves out indentation and line breaks, so the readers are not timed on white space.
    return QJsonDocument(finds).toJson(QJsonDocument::Compact);
}

// The client's own reading of a list of finds.
struct ClientReading : ApiService {
    using ApiService::findsOf;
};

// Decodes UTF-8 into a string that owns its text. The copy is needed: a view from simdjson points
// into the parser's buffer, which the next document overwrites.
QString qstring(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// "YYYY-MM-DDTHH:MM:SS[.fraction]Z", read by hand as a program tuned for its server would.
int digits(std::string_view text, size_t at, size_t count)
{
    // Builds the number from the left: "2026" goes 2, 20, 202, 2026. Neither the range nor the
    // characters are checked, so the caller must have made sure that at + count lies within the
    // text.
    int out = 0;
    for (size_t i = at; i < at + count; ++i)
        out = out * 10 + (text[i] - '0');
    return out;
}

// Takes a value that is not null, as bareSimdjson skips nulls before it gets here. A value that is
// no string makes the conversion below throw.
std::optional<QDateTime> bareDate(simdjson::ondemand::value value)
{
    const std::string_view text = value.get_string();
    // 19 characters up to the seconds and at least the "Z": this check is what lets the fixed
    // positions below, up to text[19], be read without further tests.
    if (text.size() < 20)
        return std::nullopt;
    int ms = 0;
    // Each digit weighs a tenth of the one before, so ".123456" gives 100 + 20 + 3 = 123 ms. From
    // the fourth digit on the scale is 0 and the rest adds nothing: the fraction is cut, not
    // rounded. ".5" gives 500.
    if (text[19] == '.') {
        int scale = 100;
        for (size_t i = 20; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, scale /= 10)
            ms += scale * (text[i] - '0');
    }
    return QDateTime(QDate(digits(text, 0, 4), digits(text, 5, 2), digits(text, 8, 2)),
                     QTime(digits(text, 11, 2), digits(text, 14, 2), digits(text, 17, 2), ms), Qt::UTC);
}

// One shared QString per distinct text of a member whose values repeat (kinds, states, places),
// as a record that holds the same text a thousand times needs it once.
class Texts {
public:
    // The reference points into the vector, and a later call that adds a text may move it, so the
    // caller must copy the QString at once, as the assignments in bareSimdjson do. Such a copy
    // shares the characters and allocates nothing.
    const QString &operator()(std::string_view text)
    {
        // A linear search over the bytes, before any decoding. It suits members with a handful of
        // values, such as the eight place names; for titles, which all differ, it would grow with
        // the square of the list.
        for (const auto &[bytes, shared] : m_seen) {
            if (bytes == text)
                return shared;
        }
        return m_seen.emplace_back(std::string(text), qstring(text)).second;
    }

private:
    // The bytes are kept as an own std::string, since the view they came from does not outlive the
    // parser's buffer.
    std::vector<std::pair<std::string, QString>> m_seen;
};

// The anchor: simdjson on demand into the same records as its documentation recommends for
// speed: the body read in place (its buffer has the padding), one parser for every reading,
// the list reserved, members by their raw keys, repeated texts shared, dates by hand.
QList<FindItem> bareSimdjson(simdjson::ondemand::parser &parser, const QByteArray &body)
{
    // The capacity tells simdjson how far it may read beyond the text. The body must therefore
    // come with SIMDJSON_PADDING bytes reserved past its size, which readChild sees to.
    const simdjson::padded_string_view text(body.constData(), size_t(body.size()), size_t(body.capacity()));
    // The document works directly on the body and the parser's buffers, so both must stay
    // unchanged until the loop is done, and one parser can serve only one document at a time.
    simdjson::ondemand::document document = parser.iterate(text);
    simdjson::ondemand::array array = document.get_array();
    QList<FindItem> finds;
    // Counting goes through the array once and then returns to its start. That extra pass buys a
    // single allocation for the whole list.
    finds.reserve(qsizetype(size_t(array.count_elements())));
    // One for each member, so that every search stays short. They start empty at each call, so a
    // repeated reading gains nothing from the texts of the one before.
    Texts kinds, statuses, verdicts, placeNames, addresses, purchaseStates, dispositions;
    for (simdjson::ondemand::object object : array) {
        FindItem &f = finds.emplace_back();
        for (simdjson::ondemand::field field : object) {
            // The raw key is compared without unescaping, which works because none of these keys
            // contains an escape.
            const simdjson::ondemand::raw_json_string key = field.key();
            simdjson::ondemand::value value = field.value();
            // A null leaves the member as FindItem sets it by default. Find 0, for example, has a
            // null verdict, as 0 % 13 == 0. Without this the typed getters below would throw on
            // null.
            if (value.is_null())
                continue;
            // Five members of the answer have no branch: id, owner_id, source_place_id,
            // parent_find_id and source_candidate_id. The iterator steps over a value left unread.
            // On demand, a value is parsed only when asked for, and a string should be asked for
            // once.
            if (key == "public_id")
                f.publicId = qstring(value.get_string());
            else if (key == "kind")
                f.kind = kinds(value.get_string());
            else if (key == "status")
                f.status = statuses(value.get_string());
            else if (key == "verdict")
                f.verdict = verdicts(value.get_string());
            else if (key == "title")
                f.title = qstring(value.get_string());
            else if (key == "asking_price")
                f.askingPrice = double(value.get_double());
            else if (key == "estimated_value_low")
                f.estimatedValueLow = double(value.get_double());
            else if (key == "estimated_value_high")
                f.estimatedValueHigh = double(value.get_double());
            else if (key == "quick_summary")
                f.quickSummary = qstring(value.get_string());
            else if (key == "full_analysis")
                f.fullAnalysis = qstring(value.get_string());
            else if (key == "is_multi_object")
                f.isMultiObject = bool(value.get_bool());
            else if (key == "multi_object_count")
                f.multiObjectCount = int(int64_t(value.get_int64()));
            else if (key == "single_object_override")
                f.singleObjectOverride = bool(value.get_bool());
            else if (key == "captured_latitude")
                f.capturedLatitude = double(value.get_double());
            else if (key == "captured_longitude")
                f.capturedLongitude = double(value.get_double());
            else if (key == "source_place_name")
                f.sourcePlaceName = placeNames(value.get_string());
            else if (key == "source_place_address")
                f.sourcePlaceAddress = addresses(value.get_string());
            else if (key == "purchase_state")
                f.purchaseState = purchaseStates(value.get_string());
            else if (key == "disposition")
                f.disposition = dispositions(value.get_string());
            else if (key == "purchase_price")
                f.purchasePrice = double(value.get_double());
            else if (key == "sale_price")
                f.salePrice = double(value.get_double());
            else if (key == "sold_at")
                f.soldAt = bareDate(value);
            else if (key == "deleted_at")
                f.deletedAt = bareDate(value);
            else if (key == "is_favorite")
                f.isFavorite = bool(value.get_bool());
            else if (key == "created_at")
                f.createdAt = bareDate(value);
        }
    }
    return finds;
}

// Every member the anchor fills, to check it reads what the client reads.
auto members(const FindItem &f)
{
    // A tuple of references, so comparing two finds copies no text; it must not outlive f. A
    // member added to bareSimdjson has to be added here as well, or a difference in it goes
    // unnoticed.
    return std::tie(f.publicId, f.kind, f.status, f.verdict, f.title, f.askingPrice, f.estimatedValueLow,
                    f.estimatedValueHigh, f.quickSummary, f.fullAnalysis, f.isMultiObject, f.multiObjectCount,
                    f.singleObjectOverride, f.capturedLatitude, f.capturedLongitude, f.sourcePlaceName,
                    f.sourcePlaceAddress, f.purchaseState, f.disposition, f.purchasePrice, f.salePrice, f.soldAt,
                    f.deletedAt, f.isFavorite, f.createdAt);
}

// Takes a copy, so the caller's order stays. For an even count it gives the upper of the two
// middle values: 1, 2, 3, 4 gives 3. Nothing measured gives -1, which ratioRow counts as a miss.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// In the fresh process: one way of reading, RUNS times. Prints "first repeated peak held rows":
// the first reading's time, the median of the later ones, the peak above the resident size
// before the first reading, and what the first reading's result holds.
int readChild(const QString &way, const QString &path, int runs)
{
    // Loaded before the baselines are taken, so the answer itself counts neither in the peak nor
    // in what the result holds.
    QByteArray body = readFile(path);
    body.reserve(body.size() + qsizetype(simdjson::SIMDJSON_PADDING)); // the padding simdjson reads past the end
    const HttpResponse response{200, {{"Content-Type", "application/json"}}, body};
    // Outside the loop, so the first reading pays for the parser's buffers and the later ones
    // reuse them.
    simdjson::ondemand::parser parser;
    // The baselines come first and the peak is reset right after, so that VmHWM minus baseline is
    // the growth caused by the reading and not by starting the process.
    const double baseline = statusMiB("VmRSS:");
    const double pssBaseline = rollupMiB("Pss:");
    resetPeak();
    std::vector<double> times;
    double peak = -1;
    double held = -1;
    double heldPss = -1;
    qsizetype rows = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        // Called while the result is still alive, so the held memory includes it and its
        // destruction is not timed. The clock is read first, which keeps the reading of /proc out
        // of the time.
        const auto stop = [&](qsizetype count) {
            times.push_back(double(clock.nsecsElapsed()) / 1e6);
            rows = count;
            // Only the first run starts from an unused heap; later ones can reuse pages freed by
            // earlier runs and would seem to hold less.
            if (run == 0) {
                held = statusMiB("VmRSS:") - baseline;
                heldPss = rollupMiB("Pss:") - pssBaseline;
            }
        };
        clock.start();
        if (way == QLatin1String("client")) {
            const QList<FindItem> finds = ClientReading::findsOf(response);
            stop(finds.size());
        } else if (way == QLatin1String("qjson")) {
            // Builds the document only, no FindItem records, so this way does less than the other
            // two. An answer that does not parse shows up as 0 rows.
            const QJsonDocument document = QJsonDocument::fromJson(body);
            stop(document.array().size());
        } else {
            // Any other way lands here; the driver calls it "simdjson".
            const QList<FindItem> finds = bareSimdjson(parser, body);
            stop(finds.size());
            // The client's reading allocates a second list, so it has to wait until VmHWM has been
            // read at the end of run 0. That takes at least two runs; with the driver's nine the
            // check happens in run 8.
            if (run == runs - 1) { // after the first reading's peak is taken
                const QList<FindItem> client = ClientReading::findsOf(response);
                // With both ends given, std::equal also compares the lengths, so a missing find
                // counts as a difference.
                const bool same
                    = std::equal(finds.begin(), finds.end(), client.begin(), client.end(),
                                 [](const FindItem &a, const FindItem &b) { return members(a) == members(b); });
                // The exit code makes readOnce discard the figures of this process, so a faster
                // anchor that reads something else is not used for comparison.
                if (!same) {
                    std::fprintf(stderr, "the anchor's records differ from the client's\n");
                    return 1;
                }
            }
        }
        // The result is already destroyed here, but VmHWM is a high-water mark and still shows the
        // size it reached.
        if (run == 0)
            peak = statusMiB("VmHWM:") - baseline;
    }
    const double first = times.front();
    // Leaves out the first reading: of nine times, the median is taken over eight. With a single
    // run the first stands in for it.
    const double repeated = times.size() > 1 ? median(std::vector<double>(times.begin() + 1, times.end())) : first;
    // Six numbers, with the PSS held before the rows, in the order in which readOnce fills a
    // Reading. It must be all that this process writes to stdout, as readOnce counts the fields;
    // messages go to stderr.
    std::printf("%.3f %.3f %.2f %.2f %.2f %lld\n", first, repeated, peak, held, heldPss, qlonglong(rows));
    return 0;
}

// A time or size of -1 means not measured. The order of the members matters: readOnce and the
// driver fill them by position.
struct Reading {
    double firstMs = -1;
    double repeatedMs = -1;
    double peakMiB = -1;
    double heldMiB = -1;
    double heldPssMiB = -1;
    qint64 rows = 0;
};

// Runs this same program in "read" mode and parses its one line. A process that does not start,
// takes more than two minutes, exits with an error or prints another number of fields gives the
// default Reading.
Reading readOnce(const QString &self, const QString &way, const QString &path, int runs)
{
    QProcess child;
    // Passes the child's messages through to the terminal while its stdout stays captured for
    // parsing.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(self, {QStringLiteral("read"), way, path, QString::number(runs)});
    Reading reading;
    if (!child.waitForFinished(120000) || child.exitCode() != 0)
        return reading;
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() == 6)
        reading = {fields[0].toDouble(), fields[1].toDouble(), fields[2].toDouble(),
                   fields[3].toDouble(), fields[4].toDouble(), fields[5].toLongLong()};
    return reading;
}

// In the fresh process: the finds list opening an answer from a loopback server, its filters and grouping.
QCoro::Task<> screenChild(QString path, int runs)
{
    const QByteArray body = readFile(path);
    // The category passes every fourth find, and the dates lie inside the span of the 5,000
    // creation times, so the filter cuts at both ends of the list.
    FindFilterValues filters;
    filters.category = QStringLiteral("second_hand");
    filters.from = QDate(2026, 2, 1);
    filters.to = QDate(2026, 5, 31);

    plocktorn::http::HttpServer server;
    // Every request gets the same answer whatever its path. The handler holds a reference to body,
    // which is declared before the server and so outlives it.
    server.setHandler([&body](const plocktorn::http::HttpRequest &, const plocktorn::http::HttpResponder &responder) {
        responder.send(plocktorn::http::HttpReply::bytes(200, body, "application/json"));
    });
    // Port 0 asks the system for a free port, so the base address is only taken after this call.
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
    // Taken with the answer, the server and the workspace already in place. The server runs in
    // this same process, so the peak below includes what it uses for sending as well as what the
    // client uses for receiving.
    const double baseline = statusMiB("VmRSS:");
    const double pssBaseline = rollupMiB("Pss:");
    resetPeak();
    // Built after the baselines, so its memory counts, but before the clock starts, so its
    // construction does not.
    FindsScreen screen(workspace, 3, FindsScreen::DetailFactory(), UiServices());
    QElapsedTimer clock;
    clock.start();
    screen.begin();
    // Suspends until the list is loaded. Meanwhile the event loop in main serves both the server
    // and the client, so a blocking wait here would stop the answer from arriving.
    co_await screen.loaded();
    const double openMs = double(clock.nsecsElapsed()) / 1e6;
    std::printf("  opening the list (request on loopback, reading, %d rows): %.1f ms\n", screen.rows()->count(),
                openMs);
    // Read before the filter changes and the second list below, which could both raise the peak.
    std::printf("  peak memory with the list open: %.1f MiB above %.1f MiB (answer %.1f MiB)\n",
                statusMiB("VmHWM:") - baseline, baseline, double(body.size()) / (1024 * 1024));
    std::printf("  held with the list open: PSS %.1f MiB above %.1f MiB, RSS %.1f MiB above %.1f MiB\n",
                rollupMiB("Pss:") - pssBaseline, pssBaseline, statusMiB("VmRSS:") - baseline, baseline);
    std::vector<double> changes;
    // Even rounds set the filter and odd ones clear it, so that each call changes the filter.
    // Setting the same one again would not measure a change.
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer change;
        change.start();
        screen.setFilters(i % 2 == 0 ? filters : FindFilterValues());
        changes.push_back(double(change.nsecsElapsed()) / 1e6);
    }
    std::sort(changes.begin(), changes.end());
    std::printf("  a filter change redrawn (rows diffed): %.1f ms median, %.1f ms worst\n", changes[changes.size() / 2],
                changes.back());
    screen.markClosed();

    // A list of its own, read once and not timed, so the filter and grouping functions are
    // measured without the screen.
    const QList<FindItem> finds
        = ClientReading::findsOf(HttpResponse{200, {{"Content-Type", "application/json"}}, body});
    std::vector<double> filterTimes, groupTimes;
    qsizetype passing = 0;
    qsizetype cards = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        passing = findfilters::apply(finds, filters).size();
        filterTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        // Set back in each round; otherwise nine rounds would print nine times the number of
        // lines.
        cards = 0;
        // Groups all the finds, not just those that passed the filter above.
        for (const findfilters::PlaceGroup &group : findfilters::groupByPlace(finds))
            cards += findfilters::placeStatsLines(group.place, group.finds).size();
        groupTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("  filters: %.2f ms (%lld pass); grouping and cards: %.2f ms (%lld lines)\n", median(filterTimes),
                qlonglong(passing), median(groupTimes), qlonglong(cards));
}

// Needs at least one process, since medianOf looks at the last reading; main sees to that. The
// temporary folder and its answers go when this returns, which is after the children have been
// waited for.
int driver(const QString &self, int processes)
{
    QTemporaryDir dir;
    const int runs = 9;
    std::printf("Finds-list benchmark: each way in %d fresh processes that read the answer from a file and then\n"
                "read it %d times; medians: the first reading (opening the list) and the later ones (the\n"
                "home's refresh), the peak memory and what the result holds\n",
                processes, runs);
    // Gathers the rows that decide the exit code. It is combined with &=, which still calls
    // ratioRow after a miss, so every row is printed; && would leave out those after the first
    // miss.
    bool allMet = true;
    Reading at5000;
    Reading at20000;
    QString screenFile;
    for (const int count : {1000, 5000, 20000}) {
        const QString path = dir.filePath(QStringLiteral("finds-%1.json").arg(count));
        const QByteArray body = answer(count);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size())
            return 1;
        // Writes out what QFile still buffers. Without it a child could read an answer cut short.
        file.close();
        if (count == 5000)
            screenFile = path;
        // Interleaved, so the three see the same machine.
        std::vector<Reading> client, qjson, bare;
        for (int i = 0; i < processes; ++i) {
            client.push_back(readOnce(self, QStringLiteral("client"), path, runs));
            qjson.push_back(readOnce(self, QStringLiteral("qjson"), path, runs));
            bare.push_back(readOnce(self, QStringLiteral("simdjson"), path, runs));
        }
        // Takes the median of each column by itself, so a printed line can join figures from
        // different processes. A failed process counts as -1 and sorts first: -1, 10, 11, 12, 13
        // gives 11, while three failures in five give -1 and the row misses. The row count is that
        // of the last process alone.
        const auto medianOf = [](const std::vector<Reading> &readings) {
            std::vector<double> first, repeated, peak, held, heldPss;
            for (const Reading &r : readings) {
                first.push_back(r.firstMs);
                repeated.push_back(r.repeatedMs);
                peak.push_back(r.peakMiB);
                held.push_back(r.heldMiB);
                heldPss.push_back(r.heldPssMiB);
            }
            return Reading{median(first), median(repeated), median(peak),
                           median(held),  median(heldPss),  readings.back().rows};
        };
        const Reading c = medianOf(client), q = medianOf(qjson), b = medianOf(bare);
        std::printf("\n %d finds, %.1f MiB answer (%lld rows read)\n", count, double(body.size()) / (1024 * 1024),
                    qlonglong(c.rows));
        std::printf("  %-24s %10s %12s %14s %14s %14s\n", "", "first ms", "repeated ms", "peak RSS MiB", "held RSS MiB",
                    "held PSS MiB");
        const auto line = [](const char *name, const Reading &r) {
            std::printf("  %-24s %10.2f %12.2f %14.1f %14.1f %14.1f\n", name, r.firstMs, r.repeatedMs, r.peakMiB,
                        r.heldMiB, r.heldPssMiB);
        };
        line("client into FindItem", c);
        line("bare QJsonDocument", q);
        line("bare simdjson records", b);
        const QByteArray n = QByteArray::number(count);
        // Keeps a client that reads quickly but loses finds from passing.
        allMet &= c.rows == count;
        // The joined text is a temporary that lives until the end of the statement, so the pointer
        // from constData() holds during the call but must not be kept.
        allMet
            &= ratioRow((n + " finds, first: client vs simdjson records").constData(), c.firstMs, b.firstMs, "ms", 1.2);
        allMet &= ratioRow((n + " finds, repeated: client vs simdjson records").constData(), c.repeatedMs, b.repeatedMs,
                           "ms", 1.2);
        // Printed for information: the results of these two rows do not reach allMet.
        ratioRow((n + " finds, repeated: client vs QJsonDocument").constData(), c.repeatedMs, q.repeatedMs, "ms", 1.0);
        ratioRow((n + " finds, peak memory: client vs QJsonDocument").constData(), c.peakMiB, q.peakMiB, "MiB", 1.0);
        if (count == 5000)
            at5000 = c;
        if (count == 20000)
            at20000 = c;
    }
    std::printf("\n");
    // Checks that time grows in step with the list. If 5,000 finds take 10 ms the anchor is 40 ms,
    // and 20,000 may take up to 48 ms. An unmeasured 5,000 makes the anchor -4, which counts as a
    // miss.
    allMet &= ratioRow("linear, first: 20,000 finds vs 4 x 5,000", at20000.firstMs, 4 * at5000.firstMs, "ms", 1.2);
    allMet &= ratioRow("linear, repeated: 20,000 finds vs 4 x 5,000", at20000.repeatedMs, 4 * at5000.repeatedMs, "ms",
                       1.2);

    std::printf("\n The finds list with 5,000 finds, in a fresh process:\n");
    // The child writes straight to the same stdout, so text still buffered here would otherwise
    // come out after the child's lines.
    std::fflush(stdout);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(self, {QStringLiteral("screen"), screenFile, QString::number(runs)});
    // Neither the wait nor the child's exit code is looked at: the screen's figures are for
    // reading and do not affect the result.
    child.waitForFinished(120000);
    return allMet ? 0 : 1;
}

} // namespace

// One program in three roles: "read" and "screen" are the fresh processes that the driver starts
// from its own executable, and anything else is the driver, with the first argument as the number
// of processes.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("read"))
        return readChild(args.value(2), args.value(3), args.value(4).toInt());
    if (args.value(1) == QLatin1String("screen")) {
        bool done = false;
        // The closure holds the captures the coroutine uses, so it is kept in a variable that
        // outlives the running task rather than called as a temporary.
        auto task = [&]() -> QCoro::Task<> {
            co_await screenChild(args.value(2), args.value(3).toInt());
            done = true;
            app.quit();
        };
        auto running = task();
        // The task starts at once and may already be done, for instance when the server could not
        // listen. Its quit() then came before exec() and had no effect, so entering the loop would
        // wait forever.
        if (!done)
            app.exec();
        return 0;
    }
    // Five processes by default. Text that is no number converts to 0, which is raised to 1.
    return driver(app.applicationFilePath(), qMax(1, args.value(1, QStringLiteral("5")).toInt()));
}
