/*
 * A small HTTP/1.x server for loopback addresses, driven by Qt's event loop. HttpServer accepts
 * sockets and wraps them in HttpConnection objects, which gather bytes in a buffer and run them
 * through a staged parser until a request is complete. The request then goes to the installed
 * handler together with an HttpResponder, and the connection stays busy until that responder sends
 * or drops. Only then is the next request parsed. The server also keeps one total of the bytes its
 * connections hold, so they share a common memory limit.
 */
#include "HttpServer.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <cctype>
#include <cstring>

namespace plocktorn::http {

namespace {

// Plus signs are turned into blanks before the percent decoding, so an encoded plus survives:
// "a+b%2Bc" gives "a b+c".
QString formDecode(QByteArray part)
{
    part.replace('+', ' ');
    return QUrl::fromPercentEncoding(part);
}

} // namespace

// The first match wins, and a missing header looks the same as an empty one; hasHeader tells the
// two apart.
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

// Keeps order and duplicates, and splits at the first equals sign only: "a=1&b&c=x=y" gives a with
// 1, b with an empty value and c with "x=y".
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

// The fallback stands in for an absent name only; a name given with an empty value returns that
// empty value. With duplicates the first one counts.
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

// A body that does not parse gives a null document instead of an error, so callers must check for
// it.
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
    // QJsonDocument takes only an array or an object at the top. A bare value is therefore wrapped
    // in an array and the two brackets are cut off again: true becomes [true], then true.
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

// An empty contentType leaves the header out altogether.
HttpReply HttpReply::bytes(int status, const QByteArray &body, const QByteArray &contentType)
{
    HttpReply reply;
    reply.status = status;
    if (!contentType.isEmpty())
        reply.headers.append(qMakePair(QByteArray("Content-Type"), contentType));
    reply.body = body;
    return reply;
}

// An unlisted status still gets a word, so the status line keeps its three parts.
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
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 413:
        return "Payload Too Large";
    case 422:
        return "Unprocessable Entity";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

namespace {

constexpr qsizetype kMaxChunkLine = 4096;
constexpr int kLingerMs = 1000;
constexpr qint64 kSocketReadBuffer = 256 * 1024;

bool isTokenChar(char c)
{
    // The test for zero is needed because strchr also finds the terminating null of its string,
    // which would make a null byte a valid token character.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || (c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

bool isToken(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (!isTokenChar(c))
            return false;
    }
    return true;
}

// Field values may hold visible characters, blanks and tabs; no other controls.
bool isFieldValue(QByteArrayView text)
{
    for (char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would fall below 0x20; the
        // cast keeps UTF-8 text acceptable.
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t') || u == 0x7f)
            return false;
    }
    return true;
}

// Stricter than a number conversion: signs, blanks and the empty text are refused, so "+5" is no
// length.
bool isDigits(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// "name: value" with nothing between the name and the colon; false when malformed.
bool splitField(const QByteArray &line, QByteArray *name, QByteArray *value)
{
    const qsizetype colon = line.indexOf(':');
    // A blank is not a token character, so both "Host : x" and a line that begins with a blank
    // fail here.
    if (colon <= 0 || !isToken(QByteArrayView(line).first(colon)))
        return false;
    *name = line.left(colon);
    *value = line.mid(colon + 1).trimmed();
    return isFieldValue(*value);
}

// A Content-Length already among the headers is kept; otherwise bodySize is announced, also for a
// HEAD reply whose body send leaves out.
QByteArray replyHead(int status, const HeaderList &headers, qint64 bodySize, bool close)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    bool hasLength = false;
    for (const auto &[key, value] : headers) {
        if (key.compare("Content-Length", Qt::CaseInsensitive) == 0)
            hasLength = true;
        out += key + ": " + value + "\r\n";
    }
    if (!hasLength)
        out += "Content-Length: " + QByteArray::number(bodySize) + "\r\n";
    if (close)
        out += "Connection: close\r\n";
    return out + "\r\n";
}

} // namespace

// One client connection. Requests are read one at a time (the next is read only after
// the current one has been answered) by an incremental parser, so a slow or huge body
// is never scanned twice and every limit is checked as the bytes arrive.
class HttpConnection : public QObject {
public:
    // Takes over the socket by becoming its parent. The connection deletes itself once the socket
    // reports that it is disconnected.
    HttpConnection(QTcpSocket *socket, HttpServer *server) : QObject(server), m_socket(socket), m_server(server)
    {
        socket->setParent(this);
        // While a request is being answered its successor stays in the socket: bounded there.
        socket->setReadBufferSize(kSocketReadBuffer);
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &HttpConnection::onTimeout);
        connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::onReadyRead);
        connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
        m_idleSince.start();
        arm();
    }

    ~HttpConnection() override
    {
        // With both buffers emptied, account hands this connection's share back to the server's
        // total before the server forgets it.
        m_buffer.clear();
        m_body.clear();
        account();
        m_server->forget(this);
    }

    // Idle between requests and not answering one: may give way to a new client.
    bool isIdle() const { return !m_busy && !m_closing && m_stage == Stage::Head && m_buffer.isEmpty(); }
    qint64 idleMs() const { return m_idleSince.elapsed(); }

    void send(const HttpReply &reply)
    {
        // The connection is busy only from dispatch until the first answer, so a second reply to
        // the same request is ignored.
        if (!m_busy || !m_socket)
            return;
        m_socket->write(replyHead(reply.status, reply.headers, reply.body.size(), m_closeAfter));
        // Written as it is: the socket's buffer shares the body (a kept list of megabytes) instead of copying it.
        if (m_method != "HEAD")
            m_socket->write(reply.body);
        finishExchange(m_closeAfter);
    }

    // The bytes go out untouched, so the caller supplies the status line and headers too, and its
    // close argument alone decides whether the connection ends.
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
        // Cleared first, so that a reply arriving between the abort and the delayed deletion is
        // ignored.
        m_busy = false;
        m_socket->abort();
        deleteLater();
    }

    // Answers and closes without reading a request (the server is full).
    void refuse(int status) { fail(status); }

private:
    enum class Stage { Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailer };

    const HttpLimits &limits() const { return m_server->limits(); }

    void finishExchange(bool close)
    {
        m_busy = false;
        m_idleSince.start();
        if (close) {
            m_closing = true;
            // Unlike the abort in drop, this lets the bytes already written go out before the
            // connection closes.
            m_socket->disconnectFromHost();
            return;
        }
        // Invalidated before arm, which would otherwise measure the wait for the next request
        // against the deadline of the finished one.
        m_requestClock.invalidate();
        arm();
        // The next request may already wait in the buffer or the socket.
        QMetaObject::invokeMethod(this, &HttpConnection::onReadyRead, Qt::QueuedConnection);
    }

    // A request the server will not read: answer it, then keep draining what the client
    // still sends for a moment, so the answer is not lost to a reset.
    void fail(int status)
    {
        if (!m_socket || m_closing)
            return;
        // Set before anything is written: from here on onReadyRead throws incoming bytes away and
        // a second fail does nothing.
        m_closing = true;
        m_busy = false;
        m_buffer.clear();
        m_body.clear();
        account();
        const HttpReply reply = HttpReply::detail(status, QString::fromLatin1(reasonPhrase(status)));
        m_socket->write(replyHead(reply.status, reply.headers, reply.body.size(), true) + reply.body);
        m_socket->readAll();
        // When this runs out, onTimeout sees m_closing and disconnects.
        m_timer.start(kLingerMs);
    }

    // One timer serves three cases: the linger after a refusal is over, a begun request took too
    // long and gets 408, or a connection with no request pending is closed without an answer.
    void onTimeout()
    {
        if (!m_socket)
            return;
        if (m_closing) {
            m_socket->disconnectFromHost();
            return;
        }
        if (m_busy)
            return;
        if (m_requestClock.isValid())
            return fail(408);
        m_closing = true;
        m_socket->disconnectFromHost();
    }

    // Waits for the next bytes: the idle limit, and the request's own deadline once it has begun.
    void arm()
    {
        if (m_closing)
            return; // the linger timer runs
        if (m_busy) {
            m_timer.stop(); // a handler may take its time
            return;
        }
        qint64 wait = limits().idleTimeoutMs;
        // New bytes restart the idle wait but never the deadline. With an idle limit of 10 s and a
        // request limit of 30 s, a request begun 25 s ago waits 5 s more; past the deadline the
        // wait is 0 and the timer fires at once.
        if (m_requestClock.isValid())
            wait = qMin(wait, qMax<qint64>(0, limits().requestTimeoutMs - m_requestClock.elapsed()));
        m_timer.start(int(wait));
    }

    // Keeps the server's count of buffered bytes in step with this connection's.
    bool account()
    {
        // Only the change is reported: going from 4096 held bytes to 1024 sends -3072.
        const qint64 held = m_buffer.size() + m_body.size();
        const bool within = m_server->account(held - m_accounted);
        // Updated even when the server says no, because it has added the difference all the same;
        // the next call then gives back the right amount.
        m_accounted = held;
        return within;
    }

    void onReadyRead()
    {
        if (!m_socket)
            return;
        if (m_closing) {
            m_socket->readAll();
            return;
        }
        // Unread bytes stay in the socket, and finishExchange queues another call here to fetch
        // them.
        if (m_busy)
            return;
        m_buffer += m_socket->readAll();
        // The clock starts at the first byte and not at the connect, so a silent client falls
        // under the idle limit alone.
        if (!m_buffer.isEmpty() && !m_requestClock.isValid())
            m_requestClock.start();
        if (!account())
            return fail(503);
        if (m_requestClock.isValid() && m_requestClock.elapsed() > limits().requestTimeoutMs)
            return fail(408);
        for (;;) {
            const int state = step();
            if (state < 0)
                return fail(-state);
            if (state == 0)
                break;
            // Leaves the loop after one request; bytes of a following one remain in m_buffer until
            // this one has been answered.
            if (state == 2)
                return dispatch();
        }
        // Parsing only moves bytes from the buffer to the body or removes them, so the total
        // cannot have grown and the result needs no check.
        account();
        arm();
    }

    // The parser is reset in full before the handler runs, since the handler may answer at once
    // and so make the connection ready for its next request.
    void dispatch()
    {
        HttpRequest request = std::move(m_request);
        request.body = std::move(m_body);
        m_request = HttpRequest();
        m_body = QByteArray();
        m_stage = Stage::Head;
        // The body now belongs to the request and leaves the count; what is still counted is the
        // start of any following request.
        account();
        // Must come before handle: send ignores replies while the connection is not busy, so an
        // immediate answer would be lost.
        m_busy = true;
        m_timer.stop();
        // Kept because send needs it after the request is gone, to leave out the body for HEAD.
        m_method = request.method;
        request.peerAddress = m_socket->peerAddress().toString();
        m_server->handle(request, this);
    }

    // Takes what it can from the buffer. 1: progress, go on; 0: needs more bytes;
    // 2: a whole request is ready; negative: -status of a request that is refused.
    int step()
    {
        switch (m_stage) {
        case Stage::Head:
            return readHead();
        case Stage::Body:
        case Stage::ChunkData:
            return readData();
        case Stage::ChunkSize:
            return readChunkSize();
        case Stage::ChunkEnd:
            if (m_buffer.size() < 2)
                return 0;
            if (!m_buffer.startsWith("\r\n"))
                return -400;
            m_buffer.remove(0, 2);
            m_stage = Stage::ChunkSize;
            return 1;
        case Stage::Trailer:
            return readTrailer();
        }
        return -400;
    }

    int readHead()
    {
        // Blank lines before a request are tolerated.
        while (m_buffer.startsWith("\r\n"))
            m_buffer.remove(0, 2);
        if (m_buffer.isEmpty()) {
            // Blank lines alone do not begin a request, so the clock they started is stopped again
            // and the idle limit applies.
            m_requestClock.invalidate();
            return 0;
        }
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        // An unfinished head is refused as soon as it outgrows the limit, without waiting for its
        // end.
        if (end < 0)
            return m_buffer.size() > limits().maxHeaderSize ? -431 : 0;
        if (end + 4 > limits().maxHeaderSize)
            return -431;
        // Only the head is removed afterwards; bytes behind the blank line stay in the buffer as
        // the body or the next request.
        const int state = parseHead(m_buffer.left(end));
        m_buffer.remove(0, end + 4);
        return state;
    }

    int parseHead(const QByteArray &head)
    {
        const QList<QByteArray> lines = head.split('\n');
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            if (!lines[i].endsWith('\r'))
                return -400; // a bare line feed
        }
        // The head was cut before its final line break, so the last line has no carriage return to
        // chop: "GET / HTTP/1.1\r\nHost: a" splits into "GET / HTTP/1.1\r" and "Host: a".
        auto line = [&lines](qsizetype i) { return i + 1 < lines.size() ? lines[i].chopped(1) : lines[i]; };
        const QList<QByteArray> requestLine = line(0).split(' ');
        // Exactly three parts with single blanks between them. The target must be a path, so a
        // full URL or "*" gets 400.
        if (requestLine.size() != 3 || !isToken(requestLine[0]) || !requestLine[1].startsWith('/')
            || !isFieldValue(requestLine[1]) || requestLine[1].contains(' ')
            || (requestLine[2] != "HTTP/1.1" && requestLine[2] != "HTTP/1.0"))
            return -400;
        HttpRequest &request = m_request;
        request.method = requestLine[0];
        const QByteArray target = requestLine[1];
        const qsizetype q = target.indexOf('?');
        request.rawPath = q < 0 ? target : target.left(q);
        request.rawQuery = q < 0 ? QByteArray() : target.mid(q + 1);
        // Decoded after the split at the question mark: "/a%3Fb?x=1" has the path "/a?b" and the
        // query "x=1". An encoded slash can be told from a real one only in rawPath.
        request.path = QUrl::fromPercentEncoding(request.rawPath);
        int lengths = 0;
        int codings = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            QByteArray name;
            QByteArray value;
            // A line that starts with a blank would continue the previous one: not accepted.
            if (!splitField(line(i), &name, &value))
                return -400;
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                ++lengths;
            else if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0)
                ++codings;
            request.headers.append(qMakePair(name, value));
        }
        const bool http10 = requestLine[2] == "HTTP/1.0";
        // HTTP/1.0 closes after the reply whatever its Connection header says.
        m_closeAfter = request.header("Connection").compare("close", Qt::CaseInsensitive) == 0 || http10;

        // Exactly one way to find the end of the body, or the rest could be read as another request.
        if (lengths > 1 || (lengths && codings))
            return -400;
        if (codings) {
            // Chunked is the one coding the parser can undo; a list such as "gzip, chunked" is
            // answered with 501.
            if (codings > 1 || request.header("Transfer-Encoding").compare("chunked", Qt::CaseInsensitive) != 0)
                return -501;
            m_stage = Stage::ChunkSize;
            continueIfExpected();
            return 1;
        }
        qint64 length = 0;
        if (lengths) {
            const QByteArray text = request.header("Content-Length");
            if (!isDigits(text))
                return -400;
            // Eighteen digits always fit in a qint64, so the conversion below cannot overflow.
            // Leading zeros count as digits here.
            if (text.size() > 18)
                return -413;
            length = text.toLongLong();
        }
        // Refused before continueIfExpected, so a client that asks first never sends the oversized
        // body.
        if (length > limits().maxBodySize)
            return -413;
        // Without a body the request is complete at once, and the stage never leaves Head.
        if (length == 0)
            return 2;
        m_remaining = length;
        m_stage = Stage::Body;
        continueIfExpected();
        return 1;
    }

    // A client that asks before sending a large body is told to go on.
    void continueIfExpected()
    {
        if (m_request.header("Expect").compare("100-continue", Qt::CaseInsensitive) == 0)
            m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    }

    // Serves plain bodies and chunks alike. With 10 bytes remaining and 4 in the buffer it takes
    // the 4 and asks for more; a plain body is then complete at zero, while a chunk must still
    // show its closing line break.
    int readData()
    {
        if (m_buffer.isEmpty())
            return 0;
        // Never takes more than remains, as the bytes after it belong to the next chunk line or
        // the next request.
        const qsizetype take = qsizetype(qMin<qint64>(m_remaining, m_buffer.size()));
        m_body.append(m_buffer.constData(), take);
        m_buffer.remove(0, take);
        m_remaining -= take;
        if (m_remaining > 0)
            return 0;
        if (m_stage == Stage::Body)
            return 2;
        m_stage = Stage::ChunkEnd;
        return 1;
    }

    int readChunkSize()
    {
        const qsizetype end = m_buffer.indexOf("\r\n");
        if (end < 0)
            return m_buffer.size() > kMaxChunkLine ? -400 : 0;
        if (end > kMaxChunkLine)
            return -400;
        const QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 2);
        // Anything after a semicolon is an extension and is dropped: "1A;x=1" is a chunk of 26
        // bytes.
        const qsizetype semicolon = line.indexOf(';');
        QByteArray digits = semicolon < 0 ? line : line.left(semicolon);
        if (digits.isEmpty())
            return -400;
        for (char c : digits) {
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                return -400;
        }
        // Padding zeros go first, so they do not count toward the length check; "0000" becomes "0"
        // and still ends the body.
        while (digits.size() > 1 && digits.startsWith('0'))
            digits.remove(0, 1);
        // Fifteen hex digits stay far below the range of the sum; anything longer is too large anyway.
        if (digits.size() > 15)
            return -413;
        const qint64 size = digits.toLongLong(nullptr, 16);
        // Compares with the room left instead of adding, which cannot overflow. With a limit of
        // 100 and 90 bytes held, a chunk of "10" (16 bytes) gets 413.
        if (size > limits().maxBodySize - m_body.size())
            return -413;
        if (size == 0) {
            m_trailerBytes = 0;
            m_stage = Stage::Trailer;
            return 1;
        }
        m_remaining = size;
        m_stage = Stage::ChunkData;
        return 1;
    }

    // Reads one line per call. Trailer fields are checked for form and then discarded; the empty
    // line completes the request.
    int readTrailer()
    {
        const qsizetype end = m_buffer.indexOf("\r\n");
        if (end < 0)
            return m_trailerBytes + m_buffer.size() > limits().maxHeaderSize ? -431 : 0;
        // Summed over the lines, so many short fields meet the same limit as one long field.
        m_trailerBytes += end + 2;
        if (m_trailerBytes > limits().maxHeaderSize)
            return -431;
        const QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 2);
        if (line.isEmpty())
            return 2;
        QByteArray name;
        QByteArray value;
        return splitField(line, &name, &value) ? 1 : -400;
    }

    QPointer<QTcpSocket> m_socket;
    HttpServer *m_server;
    QTimer m_timer;
    QElapsedTimer m_requestClock; // valid from a request's first byte until it is answered
    QElapsedTimer m_idleSince;
    QByteArray m_buffer; // received, not yet parsed
    QByteArray m_body; // the current request's body so far
    HttpRequest m_request;
    Stage m_stage = Stage::Head;
    // Bytes still to come of the plain body or of the current chunk.
    qint64 m_remaining = 0;
    qint64 m_trailerBytes = 0;
    // The share last reported to the server, from which account works out the next difference.
    qint64 m_accounted = 0;
    QByteArray m_method;
    bool m_busy = false;
    bool m_closeAfter = false;
    // Once true it stays true; no further request is read.
    bool m_closing = false;
};

HttpResponder::HttpResponder(HttpConnection *connection) : m_connection(connection) {}

void HttpResponder::send(const HttpReply &reply) const
{
    // A client may leave before its answer is ready; the reply is then dropped without notice.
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
        // One signal can stand for several waiting sockets, so they are taken until none is left.
        while (QTcpSocket *socket = m_server->nextPendingConnection())
            accept(socket);
    });
    // Out of file handles: stop asking for a moment instead of spinning on the listening socket.
    connect(m_server, &QTcpServer::acceptError, this, [this] {
        m_server->pauseAccepting();
        QTimer::singleShot(200, this, [this] { m_server->resumeAccepting(); });
    });
}

HttpServer::~HttpServer()
{
    // Tells forget to leave the list alone while the connections are deleted. This happens here
    // because their destructors still use this server's members.
    m_destroying = true;
    const QList<HttpConnection *> connections = m_connections;
    m_connections.clear();
    qDeleteAll(connections);
}

void HttpServer::accept(QTcpSocket *socket)
{
    if (m_connections.size() >= m_limits.maxConnections) {
        // Full: the connection idle longest gives way; with none idle the newcomer is refused.
        HttpConnection *idlest = nullptr;
        for (HttpConnection *connection : std::as_const(m_connections)) {
            if (connection->isIdle() && (!idlest || connection->idleMs() > idlest->idleMs()))
                idlest = connection;
        }
        if (idlest) {
            // Deleted at once and not later: its destructor calls forget, which frees the place in
            // the list before the newcomer is added.
            delete idlest;
        } else {
            // Not added to the list, so it takes no place from others; it lives until its answer
            // has lingered and the socket disconnects.
            auto *refused = new HttpConnection(socket, this);
            refused->refuse(503);
            return;
        }
    }
    m_connections.append(new HttpConnection(socket, this));
}

void HttpServer::forget(HttpConnection *connection)
{
    if (!m_destroying)
        m_connections.removeOne(connection);
}

bool HttpServer::account(qint64 delta)
{
    // Added even when the answer is no; the connection then fails and returns its share. With a
    // limit of 100 and 90 in use, a growth of 20 gives 110 and false. Releasing bytes always
    // succeeds.
    m_buffered += delta;
    return delta <= 0 || m_buffered <= m_limits.maxBufferedTotal;
}

void HttpServer::setHandler(Handler handler)
{
    m_handler = std::move(handler);
}

bool HttpServer::listen(quint16 port, const QHostAddress &address)
{
    // Any address that other machines could reach is turned down before the socket is opened. Port
    // 0 lets the system choose, and port() then tells which one it was.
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
    // Stops new connections only; those already accepted carry on.
    m_server->close();
}

void HttpServer::handle(const HttpRequest &request, HttpConnection *connection)
{
    HttpResponder responder(connection);
    // The handler may return without having answered; the connection waits, with its timer
    // stopped, until the responder is used.
    if (m_handler)
        m_handler(request, responder);
    else
        responder.send(HttpReply::detail(404, QStringLiteral("Not Found")));
}

} // namespace plocktorn::http
