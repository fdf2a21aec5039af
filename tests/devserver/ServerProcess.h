/*
 * Turns an HTTP exchange into a plain function call that returns an Answer. Requests built by send
 * and upload go through one shared network manager and end in wait, which runs a local event loop
 * until the reply finishes or time is up. The helpers get and login are built on send, while
 * pollUntil repeats whatever fetch the caller gives it. Nothing here asserts: trouble comes back
 * as a value, such as false from start or an empty token from login, so each test must check it.
 */
#pragma once

// Runs the real reference server as a child process on a free loopback port and
// talks to it synchronously, so each test reads as a sequence of HTTP exchanges.

#include "ReferenceServer.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <functional>

// A status of 0 means that no HTTP answer came, for instance after a failed connection or a
// timeout. The accessors parse the body anew on each call and give an empty object or array if it
// is malformed or of the other kind, so detail() is simply empty for a body that is not JSON.
struct Answer {
    int status = 0;
    QByteArray body;
    QByteArray contentType;

    QJsonObject object() const { return QJsonDocument::fromJson(body).object(); }
    QJsonArray array() const { return QJsonDocument::fromJson(body).array(); }
    // Only the start is compared, so a charset parameter after the type does not matter.
    bool isJson() const { return contentType.startsWith("application/json"); }
    QString detail() const { return object().value(QStringLiteral("detail")).toString(); }
};

class ServerProcess {
public:
    bool start(const QStringList &extraArgs = {}) { return !m_server.start(extraArgs).isEmpty(); }
    void stop() { m_server.stop(); }

    QByteArray stderrText() const { return m_server.errorText(); }
    QString base() const { return m_server.base(); }

    QUrl url(const QString &path, const QUrlQuery &query = {}) const
    {
        QUrl url(base() + path);
        if (!query.isEmpty())
            url.setQuery(query);
        return url;
    }

    // An undefined body sends no payload and no content type. An array is sent as an array and
    // everything else through toObject(), so a null or a bare string would go out as an empty
    // object. An empty token leaves the Authorization header out altogether.
    Answer send(const QByteArray &method, const QString &path, const QString &token = {},
                const QJsonValue &body = QJsonValue::Undefined, const QUrlQuery &query = {},
                const QList<QPair<QByteArray, QByteArray>> &headers = {})
    {
        QNetworkRequest request(url(path, query));
        for (const auto &[name, value] : headers)
            request.setRawHeader(name, value);
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
        QByteArray payload;
        if (!body.isUndefined()) {
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
            payload = body.isArray() ? QJsonDocument(body.toArray()).toJson() : QJsonDocument(body.toObject()).toJson();
        }
        return wait(m_nam.sendCustomRequest(request, method, payload));
    }

    Answer get(const QString &path, const QString &token = {}, const QUrlQuery &query = {})
    {
        return send("GET", path, token, QJsonValue::Undefined, query);
    }

    // Sends the bytes as the single form field "file". Unlike send, it sets the Authorization
    // header even if the token is empty.
    Answer upload(const QString &path, const QString &token, const QByteArray &bytes, const QUrlQuery &query = {},
                  const QList<QPair<QByteArray, QByteArray>> &headers = {})
    {
        QNetworkRequest request(url(path, query));
        for (const auto &[name, value] : headers)
            request.setRawHeader(name, value);
        request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
        auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QByteArrayLiteral("form-data; name=\"file\"; filename=\"bild.jpg\""));
        part.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
        part.setBody(bytes);
        multi->append(part);
        QNetworkReply *reply = m_nam.post(request, multi);
        // The manager does not take ownership of the multipart body, which has to live as long as
        // the reply reads from it. As a child of the reply it is deleted together with it.
        multi->setParent(reply);
        return wait(reply);
    }

    // Signs in and gives the access token (empty on failure); the refresh token goes to *refresh.
    QString login(const QString &username, const QString &password, QString *refresh = nullptr)
    {
        const Answer answer = send("POST", QStringLiteral("/api/auth/login"), {},
                                   QJsonObject{{"username", username}, {"password", password}});
        if (answer.status != 200)
            return {};
        if (refresh)
            *refresh = answer.object().value("refresh_token").toString();
        return answer.object().value("access_token").toString();
    }

    // Polls until the predicate holds for a fresh answer, or gives the last answer after the deadline.
    Answer pollUntil(const std::function<Answer()> &fetch, const std::function<bool(const Answer &)> &done,
                     int ms = 15000)
    {
        // The first fetch is unconditional, and the deadline is checked only between fetches, so a
        // slow fetch can overrun it. The caller should test the returned answer again, since it
        // may be one that never satisfied the predicate.
        QElapsedTimer timer;
        timer.start();
        Answer last = fetch();
        while (!done(last) && timer.elapsed() < ms) {
            QTest::qWait(30); // often enough to see the shortest state of a scaled job
            last = fetch();
        }
        return last;
    }

private:
    Answer wait(QNetworkReply *reply)
    {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Ends the wait after 20 seconds if the reply has not finished. With the loop as context,
        // the timer cannot fire into it after this function has returned.
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
        Answer answer;
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = reply->readAll();
        answer.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        // Deletion is deferred until an event loop runs again, by which time the status, body and
        // type have been copied into the answer.
        reply->deleteLater();
        return answer;
    }

    ReferenceServer m_server;
    QNetworkAccessManager m_nam;
};
