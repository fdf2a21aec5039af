/*
 * Answers HTTP requests from replies scripted per route, where a route is the method and path,
 * such as "GET /api/sales". Each request is recorded first, then answered by the route's handler,
 * its next script or a 404, at once or after a delay.
 */
#include "FakeServer.h"

#include <QTimer>

FakeServer::FakeServer(QObject *parent) : QObject(parent)
{
    m_server.setHandler([this](const HttpRequest &request, const plocktorn::http::HttpResponder &responder) {
        requests.append(request);
        const QString route = routeOf(request);
        Script script;
        // A handler wins over scripts for the same route.
        if (m_handlers.contains(route)) {
            script = m_handlers.value(route)(request);
        } else if (m_scripts.contains(route) && !m_scripts[route].isEmpty()) {
            const QList<Script> &queue = m_scripts[route];
            int &next = m_used[route];
            // Scripts are used in order and the last one repeats: with two, requests 1, 2 and 3
            // get indexes 0, 1 and 1.
            script = queue.at(qMin<qsizetype>(next, queue.size() - 1));
            ++next;
        } else {
            script.reply = HttpReply::detail(404, QStringLiteral("Not scripted: %1").arg(route));
        }
        // Copies the script and responder because a delayed answer runs after this handler has
        // returned. Silence wins over a drop, a drop over raw bytes, and those over the normal
        // reply.
        auto answer = [script, responder] {
            if (script.silent)
                return;
            if (script.drop)
                return responder.drop();
            if (!script.raw.isEmpty())
                return responder.sendRaw(script.raw, true);
            responder.send(script.reply);
        };
        if (script.delayMs > 0)
            QTimer::singleShot(script.delayMs, this, answer);
        else
            answer();
    });
    m_server.listen(0);
}

QString FakeServer::routeOf(const HttpRequest &request)
{
    return QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path;
}

void FakeServer::on(const QString &route, const HttpReply &reply)
{
    Script script;
    script.reply = reply;
    on(route, script);
}

void FakeServer::on(const QString &route, const Script &script)
{
    // Adds to the route's queue; earlier scripts stay.
    m_scripts[route].append(script);
}

void FakeServer::onJson(const QString &route, int status, const QByteArray &jsonBody)
{
    on(route, json(status, jsonBody));
}

void FakeServer::handle(const QString &route, std::function<Script(const HttpRequest &)> handler)
{
    // A second handler for the route replaces the first.
    m_handlers.insert(route, std::move(handler));
}

QList<FakeServer::HttpRequest> FakeServer::requestsTo(const QString &route) const
{
    QList<HttpRequest> matching;
    for (const HttpRequest &request : requests) {
        if (routeOf(request) == route)
            matching.append(request);
    }
    return matching;
}

FakeServer::HttpReply FakeServer::json(int status, const QByteArray &body, const QByteArray &contentType)
{
    return HttpReply::bytes(status, body, contentType);
}
