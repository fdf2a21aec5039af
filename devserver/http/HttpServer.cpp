#include "HttpServer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace plocktorn::http {

namespace {

QString formDecode(QByteArray part)
{
    part.replace('+', ' ');
    return QUrl::fromPercentEncoding(part);
}

} // namespace

QByteArray HttpRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool HttpRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QList<QPair<QString, QString>> HttpRequest::queryItems() const
{
    QList<QPair<QString, QString>> items;
    if (rawQuery.isEmpty())
        return items;
    for (const QByteArray &part : rawQuery.split('&')) {
        const qsizetype eq = part.indexOf('=');
        if (eq < 0)
            items.append(qMakePair(formDecode(part), QString()));
        else
            items.append(qMakePair(formDecode(part.left(eq)), formDecode(part.mid(eq + 1))));
    }
    return items;
}

QString HttpRequest::queryValue(const QString &name, const QString &fallback) const
{
    for (const auto &[key, value] : queryItems()) {
        if (key == name)
            return value;
    }
    return fallback;
}

bool HttpRequest::hasQueryItem(const QString &name) const
{
    for (const auto &item : queryItems()) {
        if (item.first == name)
            return true;
    }
    return false;
}

QJsonDocument HttpRequest::json() const
{
    QJsonParseError error;
    QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    return error.error == QJsonParseError::NoError ? doc : QJsonDocument();
}

HttpReply HttpReply::json(int status, const QJsonValue &value)
{
    HttpReply reply;
    reply.status = status;
    reply.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    if (value.isArray())
        reply.body = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    else if (value.isObject())
        reply.body = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    else
        reply.body = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    return reply;
}

HttpReply HttpReply::detail(int status, const QString &message)
{
    return json(status, QJsonObject{{"detail", message}});
}

HttpReply HttpReply::bytes(int status, const QByteArray &body, const QByteArray &contentType)
{
    HttpReply reply;
    reply.status = status;
    if (!contentType.isEmpty())
        reply.headers.append(qMakePair(QByteArray("Content-Type"), contentType));
    reply.body = body;
    return reply;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 413:
        return "Payload Too Large";
    case 422:
        return "Unprocessable Entity";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// One client connection: parses requests one at a time (no pipelining; the next
// request is read only after the current one has been answered).
class HttpConnection : public QObject {
public:
    HttpConnection(QTcpSocket *socket, HttpServer *server) : QObject(server), m_socket(socket), m_server(server)
    {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::onReadyRead);
        connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    }

    void send(const HttpReply &reply)
    {
        if (!m_busy || !m_socket)
            return;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
        bool hasLength = false;
        for (const auto &[key, value] : reply.headers) {
            if (key.compare("Content-Length", Qt::CaseInsensitive) == 0)
                hasLength = true;
            out += key + ": " + value + "\r\n";
        }
        if (!hasLength)
            out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        if (m_closeAfter)
            out += "Connection: close\r\n";
        out += "\r\n";
        if (m_method != "HEAD")
            out += reply.body;
        m_socket->write(out);
        finishExchange(m_closeAfter);
    }

    void sendRaw(const QByteArray &bytes, bool close)
    {
        if (!m_busy || !m_socket)
            return;
        m_socket->write(bytes);
        finishExchange(close);
    }

    void drop()
    {
        if (!m_socket)
            return;
        m_busy = false;
        m_socket->abort();
        deleteLater();
    }

private:
    void finishExchange(bool close)
    {
        m_busy = false;
        if (close) {
            m_socket->disconnectFromHost();
            return;
        }
        // The next request may already wait in the buffer.
        QMetaObject::invokeMethod(this, &HttpConnection::onReadyRead, Qt::QueuedConnection);
    }

    void fail(int status)
    {
        m_busy = true;
        m_closeAfter = true;
        send(HttpReply::detail(status, QString::fromLatin1(reasonPhrase(status))));
    }

    void onReadyRead()
    {
        if (!m_socket)
            return;
        m_buffer += m_socket->readAll();
        if (m_busy)
            return;
        HttpRequest request;
        const int state = parse(request);
        if (state == 0)
            return; // need more bytes
        if (state < 0)
            return fail(-state);
        m_busy = true;
        m_method = request.method;
        m_server->handle(request, this);
    }

    // 1: a whole request taken from the buffer; 0: incomplete; negative: -status of a bad request.
    int parse(HttpRequest &request)
    {
        const qsizetype headerEnd = m_buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return m_buffer.size() > 64 * 1024 ? -400 : 0;
        const QList<QByteArray> lines = m_buffer.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1."))
            return -400;
        request.method = requestLine[0];
        const QByteArray target = requestLine[1];
        const qsizetype q = target.indexOf('?');
        request.rawPath = q < 0 ? target : target.left(q);
        request.rawQuery = q < 0 ? QByteArray() : target.mid(q + 1);
        request.path = QUrl::fromPercentEncoding(request.rawPath);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                return -400;
            request.headers.append(qMakePair(line.left(colon).trimmed(), line.mid(colon + 1).trimmed()));
        }
        m_closeAfter
            = request.header("Connection").compare("close", Qt::CaseInsensitive) == 0 || requestLine[2] == "HTTP/1.0";

        qsizetype pos = headerEnd + 4;
        if (request.header("Transfer-Encoding").compare("chunked", Qt::CaseInsensitive) == 0) {
            QByteArray body;
            for (;;) {
                const qsizetype lineEnd = m_buffer.indexOf("\r\n", pos);
                if (lineEnd < 0)
                    return 0;
                bool ok = false;
                const qint64 size = m_buffer.mid(pos, lineEnd - pos).split(';').value(0).trimmed().toLongLong(&ok, 16);
                if (!ok || size < 0)
                    return -400;
                if (body.size() + size > m_server->maxBodySize())
                    return -413;
                if (m_buffer.size() < lineEnd + 2 + size + 2)
                    return 0;
                if (size == 0) {
                    const qsizetype trailerEnd = m_buffer.indexOf("\r\n", lineEnd + 2);
                    if (trailerEnd < 0)
                        return 0;
                    pos = trailerEnd + 2;
                    break;
                }
                body += m_buffer.mid(lineEnd + 2, size);
                pos = lineEnd + 2 + size + 2;
            }
            request.body = body;
            m_buffer.remove(0, pos);
            return 1;
        }
        bool ok = true;
        const QByteArray lengthText = request.header("Content-Length");
        const qint64 length = lengthText.isEmpty() ? 0 : lengthText.toLongLong(&ok);
        if (!ok || length < 0)
            return -400;
        if (length > m_server->maxBodySize())
            return -413;
        if (m_buffer.size() < pos + length)
            return 0;
        request.body = m_buffer.mid(pos, length);
        m_buffer.remove(0, pos + length);
        return 1;
    }

    QPointer<QTcpSocket> m_socket;
    HttpServer *m_server;
    QByteArray m_buffer;
    QByteArray m_method;
    bool m_busy = false;
    bool m_closeAfter = false;
};

HttpResponder::HttpResponder(HttpConnection *connection) : m_connection(connection) {}

void HttpResponder::send(const HttpReply &reply) const
{
    if (m_connection)
        m_connection->send(reply);
}

void HttpResponder::sendRaw(const QByteArray &bytes, bool close) const
{
    if (m_connection)
        m_connection->sendRaw(bytes, close);
}

void HttpResponder::drop() const
{
    if (m_connection)
        m_connection->drop();
}

bool HttpResponder::isValid() const
{
    return !m_connection.isNull();
}

HttpServer::HttpServer(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection())
            new HttpConnection(socket, this);
    });
}

HttpServer::~HttpServer() = default;

void HttpServer::setHandler(Handler handler)
{
    m_handler = std::move(handler);
}

bool HttpServer::listen(quint16 port, const QHostAddress &address)
{
    if (!address.isLoopback())
        return false;
    return m_server->listen(address, port);
}

quint16 HttpServer::port() const
{
    return m_server->serverPort();
}

QString HttpServer::baseUrl() const
{
    const QHostAddress address = m_server->serverAddress();
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
        ? QStringLiteral("[%1]").arg(address.toString())
        : address.toString();
    return QStringLiteral("http://%1:%2").arg(host).arg(port());
}

QString HttpServer::errorString() const
{
    return m_server->errorString();
}

void HttpServer::close()
{
    m_server->close();
}

void HttpServer::handle(const HttpRequest &request, HttpConnection *connection)
{
    HttpResponder responder(connection);
    if (m_handler)
        m_handler(request, responder);
    else
        responder.send(HttpReply::detail(404, QStringLiteral("Not Found")));
}

} // namespace plocktorn::http
