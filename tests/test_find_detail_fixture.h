/*
 * Answers the requests a find detail screen makes from plain members, so a test describes a find
 * by filling in JSON. The constructor installs handlers that read those members when a request
 * arrives, which means a change shows at the screen's next load. A test sets the members, opens
 * the screen, and then inspects the recorded requests to see what was sent.
 */
#pragma once

#include "ScreenHarness.h"

#include "screens/FindDetailScreen.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <optional>

// The server side of one find, "F1", served from members a test may change between
// loads. Quick-job answers can be scripted as a sequence: each read takes the next,
// the last one stays.
struct DetailServer {
    using Script = FakeServer::Script;
    using HttpRequest = FakeServer::HttpRequest;

    // The handlers installed here capture this, so the DetailServer must stay at one address for
    // as long as requests can arrive.
    ScreenHarness h;
    QJsonObject find = ScreenHarness::find(QStringLiteral("F1"));
    QList<QJsonObject> images, candidates, components, history;
    // Without a value the deep analysis route answers 404.
    std::optional<QJsonObject> deepJob;
    // An entry without a value is a 404 for that read. With {nullopt, running, finished} the reads
    // give 404, running, finished, finished and so on. An empty list gives 404 each time.
    QList<std::optional<QJsonObject>> quickJobs;

    static Script reply(int status, const QByteArray &body, int delayMs = 0)
    {
        Script script;
        script.reply = FakeServer::json(status, body);
        script.delayMs = delayMs;
        return script;
    }
    // Takes an array or an object; a value of another kind goes out as an empty object.
    static Script answer(const QJsonValue &value, int status = 200)
    {
        const QByteArray body = value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                                : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
        return reply(status, body);
    }
    static QJsonArray array(const QList<QJsonObject> &list)
    {
        QJsonArray out;
        for (const QJsonObject &o : list)
            out.append(o);
        return out;
    }
    static Script absent() { return reply(404, R"({"detail":"Not found"})"); }

    DetailServer()
    {
        const QString base = QStringLiteral("/api/finds/F1");
        h.server.handle(QStringLiteral("GET ") + base, [this](const HttpRequest &) { return answer(find); });
        h.server.handle(QStringLiteral("GET ") + base + QStringLiteral("/images"),
                        [this](const HttpRequest &) { return answer(array(images)); });
        h.server.handle(QStringLiteral("GET ") + base + QStringLiteral("/candidates"),
                        [this](const HttpRequest &) { return answer(array(candidates)); });
        h.server.handle(QStringLiteral("GET ") + base + QStringLiteral("/components"),
                        [this](const HttpRequest &) { return answer(array(components)); });
        h.server.handle(QStringLiteral("GET ") + base + QStringLiteral("/ai-history"),
                        [this](const HttpRequest &) { return answer(array(history)); });
        h.server.handle(QStringLiteral("GET ") + base + QStringLiteral("/deep-analysis"),
                        [this](const HttpRequest &) { return deepJob ? answer(*deepJob) : absent(); });
        h.server.handle(QStringLiteral("GET ") + base + QStringLiteral("/analysis-job"), [this](const HttpRequest &) {
            std::optional<QJsonObject> job;
            if (!quickJobs.isEmpty())
                job = quickJobs.size() > 1 ? quickJobs.takeFirst() : quickJobs.first();
            return job ? answer(*job) : absent();
        });
    }

    // The extra fields are inserted last, so a "status" among them replaces the argument.
    static QJsonObject job(const QString &status, const QJsonObject &extra = {})
    {
        QJsonObject object{{QStringLiteral("status"), status}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            object.insert(it.key(), it.value());
        return object;
    }

    // The object number follows the id unless extra overrides it: candidate(12) is object 12.
    static QJsonObject candidate(int id, const QJsonObject &extra = {})
    {
        QJsonObject object{{QStringLiteral("id"), id}, {QStringLiteral("object_number"), id}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            object.insert(it.key(), it.value());
        return object;
    }

    // Waits for the first load, but returns the screen whether or not it finished in time.
    FindDetailScreen *open()
    {
        auto *screen = h.open<FindDetailScreen>(h.workspace(), QStringLiteral("F1"));
        loaded(screen);
        return screen;
    }

    // False when the screen is still loading after 5 seconds. The event loop keeps running during
    // the wait, which the replies need.
    static bool loaded(FindDetailScreen *screen)
    {
        return QTest::qWaitFor([screen] { return !screen->loading(); }, 5000);
    }

    // The requests that change something, as "METHOD path", in order.
    QStringList writes() const
    {
        QStringList out;
        for (const auto &request : h.server.requests) {
            if (request.method != "GET")
                out.append(QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path);
        }
        return out;
    }

    // By default counts loads of the find itself, which is how a test sees polling at work.
    int reads(const QString &path = QStringLiteral("/api/finds/F1")) const
    {
        return h.server.count(QStringLiteral("GET ") + path);
    }

    // A route that was not requested gives an empty object, so a comparison on one of its fields
    // fails instead of reading past an empty list.
    QJsonObject lastBody(const QString &route) const
    {
        const auto list = h.server.requestsTo(route);
        return list.isEmpty() ? QJsonObject() : list.last().json().object();
    }
};
