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
#include <QTimer>

namespace plocktorn::devserver {

// The HTTP limits of the reference server, the connection cap kept below the file limit.
http::HttpLimits defaultHttpLimits();

struct Options {
    quint16 port = 0;
    QString dbPath;
    int accessTokenSeconds = 900;
    int busyMs = 2000; // how long a statement waits for a write lock held elsewhere
    int restartDownMs = 5000; // the API's down time after a service restart
    int shutdownDownMs = 30000; // how long the computer stays off after a shutdown
    double timeScale = 1.0; // multiplies the simulated jobs' durations and the shutdown's lead and idle wait
    bool logRequests = false; // one line per answered request on standard error
    http::HttpLimits http = defaultHttpLimits();
};

class DevServer : public QObject {
    Q_OBJECT
public:
    explicit DevServer(const Options &options, QObject *parent = nullptr);
    bool start(QString *error);
    quint16 port() const { return m_http.port(); }

    // The simulated service restart: /health and the API answer 503 until it ends.
    void beginRestart();
    bool restarting() const;
    int restartDownMs() const { return m_options.restartDownMs; }

    // The simulated computer's shutdown, planned with a mode already stored: at once
    // (the computer goes off after a short lead), or once the analysis queue has
    // stayed empty a while. Off, nothing answers; it is back after shutdownDownMs,
    // freshly started and with no shutdown planned.
    void planShutdown(bool immediate);
    void cancelShutdown();
    bool poweredOff() const;

private:
    void handle(const http::HttpRequest &request, const http::HttpResponder &responder);
    http::HttpReply answer(const http::HttpRequest &request);
    void checkPower();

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
    QDateTime m_offAt; // the planned shutdown takes the computer off then
    QDateTime m_idleSince; // a shutdown when idle: the queue empty since then
    QDateTime m_onAgainAt; // off until then
    QTimer m_powerTimer;

public:
    QDateTime startedAt() const { return m_startedAt; }
};

} // namespace plocktorn::devserver
