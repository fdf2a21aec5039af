#pragma once

#include "HttpServer.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QQueue>
#include <QString>

#include <functional>

// A loopback HTTP server for unit tests: records every request and serves
// scripted answers, delays, dropped connections and malformed bodies.
class FakeServer : public QObject {
    Q_OBJECT
public:
    using HttpRequest = plocktorn::http::HttpRequest;
    using HttpReply = plocktorn::http::HttpReply;

    struct Script {
        HttpReply reply;
        int delayMs = 0; // answer after this long
        bool drop = false; // close the connection without an answer
        bool silent = false; // never answer
        QByteArray raw = {}; // send these bytes instead of a reply, then close
    };

    explicit FakeServer(QObject *parent = nullptr);

    QString baseUrl() const { return m_server.baseUrl(); }
    quint16 port() const { return m_server.port(); }

    // Answers for "METHOD /path" (path without query), one per request in the order
    // given; the last one repeats. Unscripted requests get 404.
    void on(const QString &route, const HttpReply &reply);
    void on(const QString &route, const Script &script);
    void onJson(const QString &route, int status, const QByteArray &jsonBody);
    // A handler that decides per request (takes precedence over scripts).
    void handle(const QString &route, std::function<Script(const HttpRequest &)> handler);

    QList<HttpRequest> requests;
    QList<HttpRequest> requestsTo(const QString &route) const;
    int count(const QString &route) const { return int(requestsTo(route).size()); }

    static HttpReply json(int status, const QByteArray &body, const QByteArray &contentType = "application/json");

private:
    static QString routeOf(const HttpRequest &request);

    plocktorn::http::HttpServer m_server;
    QHash<QString, QList<Script>> m_scripts;
    QHash<QString, int> m_used;
    QHash<QString, std::function<Script(const HttpRequest &)>> m_handlers;
};
