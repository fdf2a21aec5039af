#pragma once

// Wires the store, the accounts, the routes and the HTTP listener together.

#include "Auth.h"
#include "Context.h"
#include "HttpServer.h"
#include "ImageFactory.h"
#include "JobSimulator.h"
#include "Router.h"
#include "Store.h"

#include <QDateTime>
#include <QObject>

namespace plocktorn::devserver {

// The HTTP limits of the reference server, the connection cap kept below the file limit.
http::HttpLimits defaultHttpLimits();

struct Options {
    quint16 port = 0;
    QString dbPath;
    int accessTokenSeconds = 900;
    int busyMs = 2000; // how long a statement waits for a write lock held elsewhere
    http::HttpLimits http = defaultHttpLimits();
};

class DevServer : public QObject {
    Q_OBJECT
public:
    explicit DevServer(const Options &options, QObject *parent = nullptr);
    bool start(QString *error);
    quint16 port() const { return m_http.port(); }

    // The simulated service restart: /health and the API answer 503 until it ends.
    void beginRestart(int seconds);
    bool restarting() const;

private:
    void handle(const http::HttpRequest &request, const http::HttpResponder &responder);
    http::HttpReply answer(const http::HttpRequest &request);

    Options m_options;
    Store m_store;
    Auth m_auth;
    Router m_router;
    ImageFactory m_images;
    JobSimulator m_jobs;
    Context m_context;
    http::HttpServer m_http;
    QDateTime m_restartUntil;
    QDateTime m_startedAt;

public:
    QDateTime startedAt() const { return m_startedAt; }
};

} // namespace plocktorn::devserver
