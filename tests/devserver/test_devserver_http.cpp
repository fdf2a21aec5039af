// The server's HTTP framing and limits, spoken byte by byte over raw loopback sockets:
// malformed and ambiguous requests, oversized ones, slow and idle clients, and floods
// of connections. Whatever one client sends, the others are still served.

#include "ServerProcess.h"

#include <QTcpSocket>

namespace {

// What one client has seen so far. The two flags set while parsing are only ever turned on, so a
// caller who needs a clean slate passes a new object, as RawClient::read does.
struct RawAnswer {
    QList<int> statuses; // final answers in order (a 100 Continue is left out)
    bool continued = false; // a 100 Continue came first
    bool closeAnnounced = false; // an answer said "Connection: close"
    bool closed = false; // the server closed the connection
};

// Reads the answers in `bytes`; false when the last one is not complete yet.
bool readAnswers(const QByteArray &bytes, RawAnswer *answer)
{
    // read parses the same growing buffer from its start again and again; without the clear, one
    // answer would be counted once per pass.
    answer->statuses.clear();
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        const qsizetype headEnd = bytes.indexOf("\r\n\r\n", pos);
        if (headEnd < 0 || !bytes.mid(pos).startsWith("HTTP/1.1 "))
            return false;
        const QByteArray head = bytes.mid(pos, headEnd - pos);
        // "HTTP/1.1 " takes nine characters, so "HTTP/1.1 401 ..." has its three status digits at
        // offset 9.
        const int status = head.mid(9, 3).toInt();
        // An answer without a length is taken to end with its header block.
        qint64 length = 0;
        // Splitting at the line feed leaves a carriage return on each line, which trimmed()
        // removes before the compare.
        for (const QByteArray &line : head.split('\n')) {
            const QByteArray lower = line.trimmed().toLower();
            if (lower.startsWith("content-length:"))
                length = lower.mid(15).trimmed().toLongLong();
            if (lower == "connection: close")
                answer->closeAnnounced = true;
        }
        // An interim answer has no body, so the next answer starts right after its blank line.
        if (status == 100) {
            answer->continued = true;
            pos = headEnd + 4;
            continue;
        }
        // Whole answers found before this one stay in the list even though the result is false.
        if (bytes.size() < headEnd + 4 + length)
            return false;
        answer->statuses.append(status);
        pos = headEnd + 4 + length;
    }
    // An empty buffer also counts as complete, with no statuses; read(0) relies on this to return
    // quickly.
    return true;
}

// A blocking client that sends exactly the bytes it is given. Everything received is kept for the
// life of the connection, so the count passed to read is counted from the first answer, not from
// the previous call.
class RawClient {
public:
    explicit RawClient(quint16 port)
    {
        // A failed connect is not reported here; connected() tells, and later reads then come back
        // closed and without answers.
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        m_socket.waitForConnected(3000);
    }
    bool connected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    void write(const QByteArray &bytes)
    {
        m_socket.write(bytes);
        // Loops until the bytes have left Qt's buffer, or gives up when a wait fails, as it does
        // when the server closes in the middle of a large request.
        while (m_socket.bytesToWrite() > 0 && m_socket.waitForBytesWritten(3000)) {}
    }
    // Reads until `count` answers are whole (and, with waitForClose, the server has closed), or the time is up.
    RawAnswer read(int count, int ms = 4000, bool waitForClose = false)
    {
        RawAnswer answer;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            // Short waits let the loop notice a close or the end of its time soon after it
            // happens.
            m_socket.waitForReadyRead(25);
            m_received += m_socket.readAll();
            answer.closed = m_socket.state() != QAbstractSocket::ConnectedState;
            const bool whole = readAnswers(m_received, &answer) && answer.statuses.size() >= count;
            // A closed connection with nothing left to read ends the loop even with fewer answers
            // than asked for, since no more can come.
            if ((whole && (!waitForClose || answer.closed)) || (answer.closed && !m_socket.bytesAvailable()))
                break;
        }
        readAnswers(m_received, &answer);
        return answer;
    }

private:
    QTcpSocket m_socket;
    QByteArray m_received;
};

// Each header in `headers` must bring its own line end; the blank line is added here. No length is
// added either, so the caller alone decides how the body is framed, rightly or wrongly.
QByteArray post(const QByteArray &headers, const QByteArray &body = {})
{
    return "POST /api/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" + headers + "\r\n"
        + body;
}

// A wrong password on purpose: a 401 shows that the body was framed, parsed and handed to the
// login, while a framing error gives another status.
const QByteArray kLogin = R"({"username":"cilla","password":"fel-losen"})";

} // namespace

class TestDevserverHttp : public QObject {
    Q_OBJECT

private:
    ServerProcess m_server; // generous time limits: framing only
    ServerProcess m_strict; // short time limits, few connections, little memory

    quint16 port(const ServerProcess &server) const { return quint16(QUrl(server.base()).port()); }

    // The server still answers a plain request on a fresh connection.
    int healthStatus(const ServerProcess &server)
    {
        RawClient client(port(server));
        client.write("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        const RawAnswer answer = client.read(1);
        // value(0) yields 0 when no answer came, so the caller's compare fails instead of reading
        // outside the list.
        return answer.statuses.value(0);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_server.start(), m_server.stderrText());
        // The timings and counts in the later tests follow from these limits: 400 ms of silence,
        // 1500 ms for a whole request, 8 connections and 8 MB of buffered bytes. Change them
        // together.
        QVERIFY2(m_strict.start({QStringLiteral("--http-idle-ms"), QStringLiteral("400"),
                                 QStringLiteral("--http-request-ms"), QStringLiteral("1500"),
                                 QStringLiteral("--max-connections"), QStringLiteral("8"),
                                 QStringLiteral("--max-buffered-mb"), QStringLiteral("8")}),
                 m_strict.stderrText());
    }

    void framing_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        const QByteArray length = "Content-Length: " + QByteArray::number(kLogin.size()) + "\r\n";
        QTest::newRow("plain") << post(length, kLogin) << 401;
        // The 43 bytes of the login are cut into chunks of 10 and 33, written in hex as "a" and
        // "21"; the 401 shows they were joined again without the extension or the trailer.
        QTest::newRow("chunked with extension and trailer")
            << post("Transfer-Encoding: chunked\r\n",
                    "a;name=x\r\n" + kLogin.left(10) + "\r\n" + QByteArray::number(kLogin.size() - 10, 16) + "\r\n"
                        + kLogin.mid(10) + "\r\n0\r\nX-Trailer: 1\r\n\r\n")
            << 401;
        QTest::newRow("chunked, upper-case coding") << post(
            "Transfer-Encoding: Chunked\r\n", QByteArray::number(kLogin.size(), 16) + "\r\n" + kLogin + "\r\n0\r\n\r\n")
                                                    << 401;
        // Even two equal lengths are refused, so the server never has to choose between headers.
        QTest::newRow("same length twice") << post(length + length, kLogin) << 400;
        QTest::newRow("conflicting lengths") << post(length + "Content-Length: 0\r\n", kLogin) << 400;
        QTest::newRow("length list") << post("Content-Length: 44, 44\r\n", kLogin) << 400;
        QTest::newRow("blank before colon") << post("Content-Length : 0\r\n") << 400;
        QTest::newRow("signed length") << post("Content-Length: +44\r\n", kLogin) << 400;
        QTest::newRow("negative length") << post("Content-Length: -1\r\n") << 400;
        QTest::newRow("hex length") << post("Content-Length: 0x2c\r\n", kLogin) << 400;
        // The value does not fit in 64 bits, but it is a well-formed number, so the answer is "too
        // large" and not "malformed".
        QTest::newRow("huge length") << post("Content-Length: 99999999999999999999999\r\n") << 413;
        // This is 100 MiB announced with no body sent, so the refusal has to come from the header
        // alone.
        QTest::newRow("length over the body limit") << post("Content-Length: 104857600\r\n") << 413;
        // Read as chunked the body ends at once, read by length it is 43 bytes; two readers could
        // disagree on where the next request starts.
        QTest::newRow("length and chunked") << post(length + "Transfer-Encoding: chunked\r\n", "0\r\n\r\n") << 400;
        QTest::newRow("unknown coding") << post("Transfer-Encoding: gzip\r\n", kLogin) << 501;
        QTest::newRow("coding list") << post("Transfer-Encoding: gzip, chunked\r\n", "0\r\n\r\n") << 501;
        QTest::newRow("two coding headers")
            << post("Transfer-Encoding: chunked\r\nTransfer-Encoding: identity\r\n", "0\r\n\r\n") << 501;
        // Three bytes plus 0x7fffffffffffffff goes past the signed 64-bit maximum, so a limit
        // check that simply adds them would overflow.
        QTest::newRow("chunk size overflows")
            << post("Transfer-Encoding: chunked\r\n", "3\r\nabc\r\n7fffffffffffffff\r\nabc\r\n") << 413;
        // Seventeen hex digits need more than 64 bits; a parser that dropped the top digit would
        // see a chunk of 1 byte.
        QTest::newRow("chunk size of 17 digits")
            << post("Transfer-Encoding: chunked\r\n", "10000000000000001\r\nabc\r\n") << 413;
        QTest::newRow("chunk over the body limit")
            << post("Transfer-Encoding: chunked\r\n", "4000001\r\nabc\r\n") << 413;
        QTest::newRow("chunk size not hex") << post("Transfer-Encoding: chunked\r\n", "zz\r\nabc\r\n") << 400;
        QTest::newRow("chunk size negative") << post("Transfer-Encoding: chunked\r\n", "-1\r\nabc\r\n") << 400;
        // The size covers "abc" only, and "def" stands where the line end has to be.
        QTest::newRow("chunk without its line end")
            << post("Transfer-Encoding: chunked\r\n", "3\r\nabcdef\r\n0\r\n\r\n") << 400;
        QTest::newRow("folded header") << post("X-Long: a\r\n b\r\n" + length, kLogin) << 400;
        // The block still ends with a proper blank line, so the server can find its end and the
        // row tests the bare line feeds, not a timeout.
        QTest::newRow("bare line feeds") << QByteArray("GET /health HTTP/1.1\nHost: x\n\r\n\r\n") << 400;
        // The escape ends at 'z' because that is no hex digit; a letter from a to f there would
        // become part of the escape.
        QTest::newRow("control character in a value") << post(QByteArray("X-Bad: a\x01z\r\n") + length, kLogin) << 400;
        QTest::newRow("request line of four parts") << QByteArray("GET /health x HTTP/1.1\r\n\r\n") << 400;
        QTest::newRow("unknown version") << QByteArray("GET /health HTTP/2.0\r\n\r\n") << 400;
        QTest::newRow("target without slash") << QByteArray("GET health HTTP/1.1\r\n\r\n") << 400;
        QTest::newRow("header block over the limit in one write")
            << QByteArray("GET /health HTTP/1.1\r\nX-Big: " + QByteArray(70 * 1024, 'a') + "\r\n\r\n") << 431;
        // Without any line end the server must refuse on size alone, as the end of the header
        // never comes.
        QTest::newRow("endless header line")
            << QByteArray("GET /health HTTP/1.1\r\nX-Big: " + QByteArray(70 * 1024, 'a')) << 431;
    }

    void framing()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        RawClient client(port(m_server));
        QVERIFY(client.connected());
        client.write(request);
        const RawAnswer answer = client.read(1);
        QCOMPARE(answer.statuses.value(0), status);
        // After a framing error the start of the next request is unknown, so the connection cannot
        // be reused. A 401 is an ordinary answer and leaves it open to further requests.
        if (status >= 400 && status != 401)
            QVERIFY(answer.closeAnnounced);
        QCOMPARE(healthStatus(m_server), 200);
    }

    // A request hidden in the body of an ambiguous one is never run.
    void noSmuggledRequest()
    {
        const QByteArray hidden = "GET /api/auth/me HTTP/1.1\r\nHost: x\r\n\r\n";
        RawClient client(port(m_server));
        // A server that believed the first length, 0, would take the hidden bytes for a second
        // request and answer it too.
        client.write(
            post("Content-Length: 0\r\nContent-Length: " + QByteArray::number(hidden.size()) + "\r\n", hidden));
        // Asking for two answers keeps the read going after the 400, so a second one would be
        // seen.
        const RawAnswer answer = client.read(2, 1500);
        QCOMPARE(answer.statuses, QList<int>{400});
    }

    void pipelinedRequestsAreAnsweredInOrder()
    {
        RawClient client(port(m_server));
        const QByteArray length = "Content-Length: " + QByteArray::number(kLogin.size()) + "\r\n";
        client.write("GET /health HTTP/1.1\r\nHost: x\r\n\r\n" + post(length, kLogin)
                     + "GET /finns-inte HTTP/1.1\r\nHost: x\r\n\r\n");
        // Three different statuses, so a swapped or missing answer shows.
        QCOMPARE(client.read(3).statuses, (QList<int>{200, 401, 404}));
    }

    void expectContinueIsHonoured()
    {
        RawClient client(port(m_server));
        client.write(post("Expect: 100-continue\r\nContent-Length: " + QByteArray::number(kLogin.size()) + "\r\n"));
        // Only the header has been sent so far. read(0) needs no final answer and may return
        // before anything has come, so the macro repeats it until the interim answer is there.
        QTRY_VERIFY_WITH_TIMEOUT(client.read(0, 100).continued, 2000);
        client.write(kLogin);
        QCOMPARE(client.read(1).statuses, QList<int>{401});
    }

    void silentClientIsClosed()
    {
        RawClient client(port(m_strict));
        // No request was begun, so the connection ends at the idle limit without a 408.
        const RawAnswer answer = client.read(1, 3000);
        QVERIFY(answer.closed);
        QVERIFY(answer.statuses.isEmpty());
    }

    void unfinishedRequestTimesOut_data()
    {
        QTest::addColumn<QByteArray>("start");
        QTest::newRow("half a header") << QByteArray("GET /health HTTP/1.1\r\nHo");
        QTest::newRow("half a body") << post("Content-Length: 1000\r\n", QByteArray(500, 'x'));
        // The chunk size is hex: 256 bytes are promised and three are sent.
        QTest::newRow("half a chunk") << post("Transfer-Encoding: chunked\r\n", "100\r\nabc");
    }

    void unfinishedRequestTimesOut()
    {
        QFETCH(QByteArray, start);
        RawClient client(port(m_strict));
        client.write(start);
        // Waits for the close as well, since the 408 can arrive a moment before it.
        const RawAnswer answer = client.read(1, 3000, true);
        QCOMPARE(answer.statuses, QList<int>{408});
        QVERIFY(answer.closed);
    }

    // Bytes that trickle in just faster than the idle limit still meet the request's deadline.
    void tricklingRequestMeetsItsDeadline()
    {
        RawClient client(port(m_strict));
        client.write(post("Content-Length: 100000\r\n"));
        QElapsedTimer timer;
        timer.start();
        RawAnswer answer;
        // Each round sends one byte and waits up to 200 ms, half the idle limit, so only the 1500
        // ms deadline can end the request; the full body would take hours at this pace.
        while (timer.elapsed() < 5000 && answer.statuses.isEmpty() && !answer.closed) {
            client.write("x");
            answer = client.read(1, 200);
        }
        QCOMPARE(answer.statuses, QList<int>{408});
        QVERIFY(timer.elapsed() < 4000);
    }

    void idleConnectionsGiveWayToNewClients()
    {
        std::vector<std::unique_ptr<RawClient>> idle;
        // Twenty silent connections against a limit of 8. They are held in the vector so that the
        // client side does not close them.
        for (int i = 0; i < 20; ++i)
            idle.push_back(std::make_unique<RawClient>(port(m_strict)));
        for (int i = 0; i < 5; ++i)
            QCOMPARE(healthStatus(m_strict), 200);
    }

    void busyConnectionsAreCappedAndOthersServedAfter()
    {
        std::vector<std::unique_ptr<RawClient>> busy;
        for (int i = 0; i < 8; ++i) {
            busy.push_back(std::make_unique<RawClient>(port(m_strict)));
            // A started request makes the connection busy, so it may not be dropped to make room
            // as a silent one may.
            busy.back()->write("GET /health HTTP/1.1\r\nHo");
        }
        // Gives the server time to read the partial requests, while staying well below the 400 ms
        // after which they could time out.
        QTest::qWait(100);
        RawClient extra(port(m_strict));
        extra.write("GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
        QCOMPARE(extra.read(1).statuses, QList<int>{503});
        busy.clear();
        // The server learns of the closed sockets a little later, so the check is repeated until
        // there is room.
        QTRY_COMPARE_WITH_TIMEOUT(healthStatus(m_strict), 200, 3000);
    }

    // Unfinished bodies together may hold only so much; the one that goes over is refused.
    void bufferedBytesAreBounded()
    {
        const QByteArray head = post("Content-Length: 6000000\r\n");
        RawClient first(port(m_strict));
        first.write(head + QByteArray(5000000, 'a'));
        RawClient second(port(m_strict));
        // Either body fits alone, but together they are 10 million bytes, over the 8 MB limit.
        second.write(head + QByteArray(5000000, 'b'));
        const RawAnswer refused = second.read(1, 1000);
        QCOMPARE(refused.statuses, QList<int>{503});
        // The first may still finish its request.
        first.write(QByteArray(1000000, 'a'));
        // The finished body is six million letters and no JSON, so the 400 shows that it was read
        // to its end and judged on its content.
        QCOMPARE(first.read(1).statuses, QList<int>{400});
        QCOMPARE(healthStatus(m_strict), 200);
    }
};

// The generated moc file has to be included below because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_GUILESS_MAIN(TestDevserverHttp)
#include "test_devserver_http.moc"
