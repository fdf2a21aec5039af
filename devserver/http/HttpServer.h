#pragma once

// A small HTTP/1.1 server on QTcpServer. It serves the reference server and the
// tests' fake server alike, so it gives raw control over every answer: delayed
// answers, dropped connections and bytes that are not valid HTTP at all.

#include <QByteArray>
#include <QHostAddress>
#include <QJsonDocument>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

namespace plocktorn::http {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest {
    QByteArray method;
    QString path; // decoded path, without query
    QByteArray rawPath; // as sent, without query
    QByteArray rawQuery; // as sent, without "?"
    HeaderList headers;
    QByteArray body;
    QString peerAddress; // the client's address as text

    QByteArray header(const QByteArray &name) const; // case-insensitive, empty when missing
    bool hasHeader(const QByteArray &name) const;
    // Query items decoded in form style ("+" is a space).
    QList<QPair<QString, QString>> queryItems() const;
    QString queryValue(const QString &name, const QString &fallback = {}) const;
    bool hasQueryItem(const QString &name) const;
    QJsonDocument json() const; // null document when the body is not JSON
};

struct HttpReply {
    int status = 200;
    HeaderList headers;
    QByteArray body;

    static HttpReply json(int status, const QJsonValue &value);
    static HttpReply detail(int status, const QString &message); // {"detail": message}
    static HttpReply bytes(int status, const QByteArray &body, const QByteArray &contentType);
};

class HttpConnection;

// Answers one request; may be kept and used later for a delayed answer.
class HttpResponder {
public:
    HttpResponder() = default;
    explicit HttpResponder(HttpConnection *connection);
    void send(const HttpReply &reply) const;
    void sendRaw(const QByteArray &bytes, bool close = true) const; // anything at all, then optionally close
    void drop() const; // close without an answer
    bool isValid() const;

private:
    QPointer<HttpConnection> m_connection;
};

// Limits that keep one client from taking the server down: they bound what a request
// may hold in memory and how long an unfinished one may wait.
struct HttpLimits {
    qint64 maxBodySize = 256LL * 1024 * 1024; // decoded body, fixed length or chunked
    qint64 maxHeaderSize = 64 * 1024; // request line and header block together
    qint64 maxBufferedTotal = 512LL * 1024 * 1024; // request bytes held over all connections
    int maxConnections = 256; // beyond this an idle connection gives way, or the new one is refused
    int idleTimeoutMs = 30000; // no bytes for this long: an unfinished request gets 408, an idle connection closes
    int requestTimeoutMs = 300000; // a request must arrive whole within this
};

class HttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const HttpRequest &, const HttpResponder &)>;

    explicit HttpServer(QObject *parent = nullptr);
    ~HttpServer() override;

    void setHandler(Handler handler);
    // Loopback only: the reference server and the tests never listen elsewhere.
    bool listen(quint16 port = 0, const QHostAddress &address = QHostAddress::LocalHost);
    quint16 port() const;
    QString baseUrl() const; // "http://127.0.0.1:{port}"
    QString errorString() const;
    void close();

    const HttpLimits &limits() const { return m_limits; }
    void setLimits(const HttpLimits &limits) { m_limits = limits; }
    qint64 maxBodySize() const { return m_limits.maxBodySize; }
    void setMaxBodySize(qint64 bytes) { m_limits.maxBodySize = bytes; }
    int connectionCount() const { return int(m_connections.size()); }

private:
    friend class HttpConnection;
    void handle(const HttpRequest &request, HttpConnection *connection);
    void accept(QTcpSocket *socket);
    void forget(HttpConnection *connection);
    // Moves a connection's share of the buffered bytes; false when the total would exceed its bound.
    bool account(qint64 delta);

    QTcpServer *m_server = nullptr;
    Handler m_handler;
    HttpLimits m_limits;
    QList<HttpConnection *> m_connections;
    qint64 m_buffered = 0;
    bool m_destroying = false;
};

QByteArray reasonPhrase(int status);

} // namespace plocktorn::http
