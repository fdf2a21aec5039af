// Reference-server benchmark: GET /api/finds with 5,000 finds, under 1 and 32 clients
// (wrk on loopback), side by side with nginx serving the same bytes as a file. The
// database is made by the server itself and then filled with the finds in one transaction.
// Run it through scripts/bench.sh server.
#include "Report.h"
#include "ServerProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

namespace {

// Ends a child process in two steps, blocking for up to ten seconds: a polite request first, a
// kill only after five seconds without an exit. main relies on the wait, since the finds may go
// into the database only once the server has let go of it.
void stop(QProcess &process)
{
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// Adds all the finds or none. ok carries the first failure past the remaining steps, so after a
// bad row nothing is committed and SQLite rolls the open transaction back when the connection
// closes. The server must be down meanwhile.
bool addFinds(const QString &db, int ownerId, int count)
{
    QSqlDatabase sql = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
    sql.setDatabaseName(db);
    bool ok = sql.open() && sql.transaction();
    QSqlQuery insert(sql);
    ok = ok
        && insert.prepare(QStringLiteral("INSERT INTO finds (public_id, owner_id, kind, status, created_at, data) "
                                         "VALUES (?, ?, ?, 'ready', ?, ?)"));
    // Creation times are spaced 3,000 s apart, so no two finds share one: row 0 is at 09:00, row 1
    // at 09:50, and row 4999 about 173 days later. The qint64 cast below keeps the product from
    // overflowing int from row 715,828 on.
    const QDateTime start(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
    for (int i = 0; ok && i < count; ++i) {
        // Rows differ just in title number and price, which runs from 20 to 2019 and starts over
        // at row 2000. The repeated analysis text gives each row its bulk.
        const QJsonObject data{
            {"title", QStringLiteral("Teakbyrå nr %1 med tre lådor, svensk design från 1960-talet").arg(i)},
            {"asking_price", 20 + i % 2000},
            {"verdict", "buy"},
            {"quick_summary", QStringLiteral("Välbevarad, små repor på ovansidan. Liknande säljs på Tradera.")},
            {"full_analysis",
             QStringLiteral("Djupanalys: tillverkare trolig, skick gott, efterfrågan stabil. ").repeated(4)},
            {"source_place_name", "Myrorna Hornstull"},
            {"captured_latitude", 59.31},
            {"captured_longitude", 18.03},
        };
        // Zero-padding to six digits, as in bench-000007, makes text order equal number order up
        // to row 999,999.
        insert.addBindValue(QStringLiteral("bench-%1").arg(i, 6, 10, QLatin1Char('0')));
        insert.addBindValue(ownerId);
        // Even rows become second_hand and odd ones antique, so the kinds split evenly.
        insert.addBindValue(i % 2 ? QStringLiteral("antique") : QStringLiteral("second_hand"));
        insert.addBindValue(start.addSecs(qint64(i) * 3000).toString(Qt::ISODateWithMs));
        // Converted to QString because the SQLite driver binds a QByteArray as a blob, whereas
        // this column is filled with text.
        insert.addBindValue(QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact)));
        ok = insert.exec();
    }
    ok = ok && sql.commit();
    // Qt requires that no query or database handle still uses a connection when it is removed by
    // name. Hence the order: drop the query, close, drop the handle, then removeDatabase.
    insert = QSqlQuery();
    sql.close();
    sql = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    return ok;
}

// Makes an asynchronous call look synchronous by running a local event loop until the reply is
// finished. An empty body means GET, anything else POST, and an empty token sends no Authorization
// header. The HTTP status is not passed on: callers judge by the bytes they get.
QByteArray request(QNetworkAccessManager &net, const QUrl &url, const QByteArray &body, const QByteArray &token)
{
    QNetworkRequest req(url);
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    if (!token.isEmpty())
        req.setRawHeader("Authorization", "Bearer " + token);
    QNetworkReply *reply = body.isEmpty() ? net.get(req) : net.post(req, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // Has to come after the loop: before finished is emitted, only part of a large list may have
    // arrived.
    const QByteArray answer = reply->readAll();
    reply->deleteLater();
    return answer;
}

// Figures of one wrk run. -1 means "no figure" and stays in place when wrk did not start, ran too
// long, printed no such line or met error answers.
struct Load {
    double requestsPerSecond = -1;
    double p99Ms = -1;
    double p50Ms = -1;
};

// Turns a wrk duration into milliseconds: "850.00us" gives 0.85, "12.50ms" gives 12.5 and "1.20s"
// gives 1200. Text without one of these three units, such as "1.50m", gives -1.
double milliseconds(const QString &text)
{
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("([0-9.]+)(us|ms|s)")).match(text);
    if (!m.hasMatch())
        return -1;
    const double value = m.captured(1).toDouble();
    return m.captured(2) == QLatin1String("us") ? value / 1000
        : m.captured(2) == QLatin1String("s")   ? value * 1000
                                                : value;
}

// Runs wrk once against url, blocking until it ends, and picks the figures out of its printed
// report. Each figure is looked up by itself, so a missing line leaves just that one at -1.
Load wrk(const QString &url, int clients, int seconds, const QByteArray &token)
{
    QProcess process;
    // wrk refuses to run with fewer connections than threads, so one client gets one thread; 32
    // clients share four threads, eight connections each.
    QStringList args{QStringLiteral("-t%1").arg(qMin(clients, 4)),
                     QStringLiteral("-c%1").arg(clients),
                     QStringLiteral("-d%1s").arg(seconds),
                     QStringLiteral("--latency"),
                     QStringLiteral("--timeout"),
                     QStringLiteral("10s")};
    if (!token.isEmpty())
        args << QStringLiteral("-H") << QStringLiteral("Authorization: Bearer ") + QString::fromLatin1(token);
    process.start(QStringLiteral("wrk"), args << url);
    Load load;
    // Allows 30 s beyond the measured time, so 35 s for a five-second run, for connecting and for
    // slow last answers. It also returns false when wrk could not be started, which leaves every
    // figure at -1.
    if (!process.waitForFinished((seconds + 30) * 1000))
        return load;
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QRegularExpressionMatch rate = QRegularExpression(QStringLiteral("Requests/sec:\\s+([0-9.]+)")).match(out);
    if (rate.hasMatch())
        load.requestsPerSecond = rate.captured(1).toDouble();
    // The newline and blanks before 99% tie the match to the latency table, where the percentage
    // opens the line. A percentage further along another line, as in wrk's thread statistics, is
    // passed over.
    const QRegularExpressionMatch p99 = QRegularExpression(QStringLiteral("\\n\\s+99%\\s+(\\S+)")).match(out);
    if (p99.hasMatch())
        load.p99Ms = milliseconds(p99.captured(1));
    const QRegularExpressionMatch p50 = QRegularExpression(QStringLiteral("\\n\\s+50%\\s+(\\S+)")).match(out);
    if (p50.hasMatch())
        load.p50Ms = milliseconds(p50.captured(1));
    // Error answers come fast: a load with any is no figure.
    const QRegularExpressionMatch errors
        = QRegularExpression(QStringLiteral("Non-2xx or 3xx responses:\\s+([0-9]+)")).match(out);
    // Resets the whole result, the rate and latencies parsed above included.
    if (errors.hasMatch()) {
        std::printf("  (%s: %s answers not 2xx)\n", qPrintable(url), qPrintable(errors.captured(1)));
        load = Load();
    }
    return load;
}

// Binding to port 0 makes the system pick an unused port. The probe closes on return, which
// releases the number for nginx to bind.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Runs nginx from a configuration of its own, with pid file, log and temporary paths all under
// dir, so the system's nginx setup is not involved. "daemon off" keeps nginx as the direct child,
// which lets stop() reach it. Returns true only once the port accepts connections.
bool startNginx(QProcess &nginx, const QString &dir, quint16 port)
{
    const QString conf = dir + QStringLiteral("/nginx.conf");
    QFile file(conf);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Configured as one would serve static files: a worker per core, the file sent by the kernel.
    file.write(QStringLiteral("daemon off; worker_processes %3; pid %1/nginx.pid;\n"
                              "error_log %1/error.log; events { worker_connections 1024; }\n"
                              "http { access_log off; sendfile on; tcp_nopush on;\n"
                              "  client_body_temp_path %1/tmp; proxy_temp_path %1/tmp;\n"
                              "  fastcgi_temp_path %1/tmp; uwsgi_temp_path %1/tmp; scgi_temp_path %1/tmp;\n"
                              "  server { listen 127.0.0.1:%2; root %1/www; default_type application/json; } }\n")
                   .arg(dir)
                   .arg(port)
                   .arg(QThread::idealThreadCount())
                   .toUtf8());
    // Closing flushes the buffered text, which must be on disk before nginx reads it.
    file.close();
    QDir(dir).mkpath(QStringLiteral("tmp"));
    nginx.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    nginx.start(QStringLiteral("nginx"), {QStringLiteral("-p"), dir, QStringLiteral("-c"), conf});
    if (!nginx.waitForStarted(5000))
        return false;
    // A started process is not yet a listening one. With at most 100 ms per attempt and a 50 ms
    // pause, this gives up after about 7.5 s.
    for (int i = 0; i < 50; ++i) { // until it listens
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (socket.waitForConnected(100))
            return true;
        QThread::msleep(50);
    }
    return false;
}

} // namespace

// Exit codes: 2 for wrong usage, 1 for a failed setup, a short list or a missed bound, 0 when
// everything was met.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DEVSERVER [FINDS] [SECONDS]\n", argv[0]);
        return 2;
    }
    const QString program = QString::fromLocal8Bit(argv[1]);
    const int count = argc > 2 ? QByteArray(argv[2]).toInt() : 5000;
    const int seconds = argc > 3 ? QByteArray(argv[3]).toInt() : 5;
    // Declared before the processes, so it is destroyed after them and its files are removed only
    // when nothing runs on them any more.
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("hushall.sqlite"));

    QProcess server;
    // A first start makes and seeds the database; the finds go in while it is down.
    if (startServer(server, program, db).isEmpty())
        return 1;
    stop(server);
    // The finds go to owner 1, while the list below is asked for with the signed-in user's id. If
    // the two differ, the count check on met is what shows it.
    if (!addFinds(db, 1, count)) {
        std::fprintf(stderr, "could not add the finds\n");
        return 1;
    }
    const QString base = startServer(server, program, db);
    if (base.isEmpty())
        return 1;
    QNetworkAccessManager net;
    const QJsonObject login
        = QJsonDocument::fromJson(request(net, QUrl(base + QStringLiteral("/api/auth/login")),
                                          R"({"username":"agneta","password":"agneta-losen-1"})", {}))
              .object();
    // A failed login yields an empty object, hence an empty token and id 0; it surfaces later as a
    // list that is too short.
    const QByteArray token = login.value(QStringLiteral("access_token")).toString().toLatin1();
    const QJsonObject user = login.value(QStringLiteral("user")).toObject();
    const QString path = QStringLiteral("/api/finds?owner_id=%1").arg(user.value(QStringLiteral("id")).toInt());
    // Fetched once and used three times: to count the finds, to state the size, and as the file
    // nginx serves.
    const QByteArray body = request(net, QUrl(base + path), {}, token);
    const qsizetype listed = QJsonDocument::fromJson(body).array().size();
    std::printf("Reference-server benchmark: GET /api/finds with %lld finds (%.1f MiB), wrk %d s per row, loopback\n",
                qlonglong(listed), double(body.size()) / (1024 * 1024), seconds);

    // nginx serves the very same bytes from a file.
    QDir(dir.path()).mkpath(QStringLiteral("www"));
    QFile copy(dir.filePath(QStringLiteral("www/finds.json")));
    copy.open(QIODevice::WriteOnly);
    copy.write(body);
    copy.close();
    // Readable by nginx's workers, which run as another user when it starts as root.
    QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFileDevice::ExeOther);
    // A directory needs the execute right to be passed through, and QTemporaryDir makes its own
    // for the owner alone; each level down to the file is therefore opened in turn.
    QFile::setPermissions(dir.filePath(QStringLiteral("www")),
                          QFile::permissions(dir.filePath(QStringLiteral("www"))) | QFileDevice::ReadOther
                              | QFileDevice::ExeOther);
    copy.setPermissions(copy.permissions() | QFileDevice::ReadOther);
    QProcess nginx;
    const quint16 nginxPort = freePort();
    const QString anchorUrl = QStringLiteral("http://127.0.0.1:%1/finds.json").arg(nginxPort);
    // The checks run left to right and stop at the first failure. The last compares nginx's answer
    // with body byte for byte, so a differing file is never used as an anchor.
    const bool haveNginx = !QStandardPaths::findExecutable(QStringLiteral("nginx")).isEmpty()
        && startNginx(nginx, dir.path(), nginxPort) && request(net, QUrl(anchorUrl), {}, {}) == body;

    bool met = listed >= count;
    // Server and nginx are loaded one after the other, never together, so they do not compete for
    // the processor while being measured.
    for (const int clients : {1, 32}) {
        const Load ours = wrk(base + path, clients, seconds, token);
        const Load anchor = haveNginx ? wrk(anchorUrl, clients, seconds, {}) : Load();
        std::printf("\n %d client%s: server %.1f req/s (p50 %.1f ms, p99 %.1f ms); nginx %.1f req/s (p50 %.1f ms, "
                    "p99 %.1f ms)\n",
                    clients, clients == 1 ? "" : "s", ours.requestsPerSecond, ours.p50Ms, ours.p99Ms,
                    anchor.requestsPerSecond, anchor.p50Ms, anchor.p99Ms);
        if (clients == 1) {
            // &= evaluates its right side even when met is already false, so a short list does not
            // keep boundRow from being called.
            met &= boundRow("1 client: requests per second (vs nginx)", ours.requestsPerSecond,
                            anchor.requestsPerSecond, "req/s", 100, true);
        } else {
            met &= boundRow("32 clients: p99 latency (vs nginx)", ours.p99Ms, anchor.p99Ms, "ms", 200, false);
            // The result is left out of met on purpose of the exit code: with 32 clients only the
            // p99 latency decides.
            boundRow("32 clients: requests per second (vs nginx)", ours.requestsPerSecond, anchor.requestsPerSecond,
                     "req/s", 100, true);
        }
    }
    if (!haveNginx)
        std::printf("  (no nginx anchor: install nginx-light, or it did not serve the same bytes)\n");
    if (haveNginx)
        stop(nginx);
    stop(server);
    return met ? 0 : 1;
}
