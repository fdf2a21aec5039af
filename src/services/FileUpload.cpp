/*
 * Posts one file as a multipart form with libcurl, without blocking the thread's Qt event loop.
 * postFile opens the file, starts a Transfer and suspends until its finished signal, then returns
 * the answer or throws. CurlLoop passes libcurl's wishes for sockets and time-outs to Qt, and act
 * brings Qt's events back to libcurl, whose callbacks read the file and collect the answer in the
 * Transfer. A transfer ends once, through act or through the watchdog. The loop belongs to one
 * thread, so a Transfer must be started, run and destroyed on the same thread.
 */
#include "services/FileUpload.h"

#include "models/Errors.h"
#include "services/TransferWatchdog.h"

#include <QCoroSignal>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <curl/curl.h>

#include <memory>
#include <unordered_map>

#ifndef _WIN32
#include <sys/socket.h>
#endif

namespace {

// The largest piece libcurl reads and writes at a time, and the kernel's send buffer
// behind it: on loopback, pieces of a few MiB keep up with curl itself.
constexpr long kUploadPiece = 2 * 1024 * 1024;
constexpr int kSendBuffer = 4 * 1024 * 1024;

// For unique_ptr: the object goes only when control is back in the event loop, so code still
// running inside one of its signals keeps a live object.
struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

// One libcurl multi handle per thread, driven by socket notifiers and one timer.
// Connections stay open between uploads, as curl keeps them between the parts of one
// command.
class CurlLoop : public QObject {
public:
    static CurlLoop *instance()
    {
        // Notifiers and timers work only in the thread that made them, hence one loop per thread.
        // The QPointer turns null if the loop is deleted, and the next call makes a new one.
        static thread_local QPointer<CurlLoop> loop;
        if (!loop)
            loop = new CurlLoop();
        return loop;
    }

    // Adding a handle makes libcurl call onTimer, and that timer gives the transfer its first push
    // from the event loop.
    void add(CURL *easy) { curl_multi_add_handle(m_multi, easy); }
    void remove(CURL *easy) { curl_multi_remove_handle(m_multi, easy); }

private:
    CurlLoop()
    {
        static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
        Q_UNUSED(initialised);
        m_multi = curl_multi_init();
        curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlLoop::onSocket);
        curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlLoop::onTimer);
        curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
    }
    ~CurlLoop() override
    {
        m_sockets.clear();
        curl_multi_cleanup(m_multi);
    }

    struct Watch {
        std::unique_ptr<QSocketNotifier, DeleteLater> read;
        std::unique_ptr<QSocketNotifier, DeleteLater> write;
    };

    // type tells Qt which direction to watch and mask tells libcurl which one is ready, so the two
    // must match.
    static std::unique_ptr<QSocketNotifier, DeleteLater> notifier(CurlLoop *loop, curl_socket_t socket,
                                                                  QSocketNotifier::Type type, int mask)
    {
        std::unique_ptr<QSocketNotifier, DeleteLater> n(new QSocketNotifier(qintptr(socket), type));
        connect(n.get(), &QSocketNotifier::activated, loop, [loop, socket, mask] { loop->act(socket, mask); });
        return n;
    }

    // libcurl tells here which directions of a socket it wants watched. Each call gives the full
    // wish, not a change: going from CURL_POLL_INOUT to CURL_POLL_IN retires the write notifier
    // and keeps the read one. A write notifier left on would keep firing for as long as the socket
    // can take more data.
    static int onSocket(CURL *, curl_socket_t socket, int what, void *data, void *)
    {
        auto *loop = static_cast<CurlLoop *>(data);
        // A notifier may be inside its own signal: it is switched off and deleted later.
        auto retire = [](std::unique_ptr<QSocketNotifier, DeleteLater> &n) {
            if (n)
                n->setEnabled(false);
            n.reset();
        };
        Watch &watch = loop->m_sockets[socket];
        const bool reading = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
        const bool writing = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
        if (!reading)
            retire(watch.read);
        else if (!watch.read)
            watch.read = notifier(loop, socket, QSocketNotifier::Read, CURL_CSELECT_IN);
        if (!writing)
            retire(watch.write);
        else if (!watch.write)
            watch.write = notifier(loop, socket, QSocketNotifier::Write, CURL_CSELECT_OUT);
        // CURL_POLL_REMOVE counts as neither reading nor writing, so both notifiers are already
        // retired when the entry goes. watch must not be used after this.
        if (what == CURL_POLL_REMOVE)
            loop->m_sockets.erase(socket);
        return 0;
    }

    static int onTimer(CURLM *, long ms, void *data)
    {
        auto *loop = static_cast<CurlLoop *>(data);
        // -1 means that no timer is wanted. 0 means at once, but libcurl must not be called again
        // from its own callback, so even then act runs only from the event loop.
        if (ms < 0)
            loop->m_timer.stop();
        else
            loop->m_timer.start(int(ms));
        return 0;
    }

    void act(curl_socket_t socket, int mask);

    CURLM *m_multi = nullptr;
    QTimer m_timer;
    std::unordered_map<curl_socket_t, Watch> m_sockets;
};

// One upload: the easy handle, its body source and what has come back.
class Transfer : public QObject {
    Q_OBJECT
public:
    Transfer(ApiService::TransferBounds bounds, QString path, std::function<void(qint64, qint64)> progress)
        : m_file(path), m_progress(std::move(progress)), m_watchdog(bounds, [this] { abort(); })
    {
        m_easy = curl_easy_init();
        m_error[0] = '\0';
    }
    ~Transfer() override
    {
        // Still running means that the Transfer is dropped before its end. The handle must leave
        // the multi handle before it is cleaned up, and the form and header list may be freed only
        // when no transfer uses them.
        if (m_running)
            CurlLoop::instance()->remove(m_easy);
        curl_easy_cleanup(m_easy);
        curl_mime_free(m_mime);
        curl_slist_free_all(m_headers);
    }

    QFile &file() { return m_file; }

    void start(const QUrl &url, const HeaderPairs &headers)
    {
        m_host = url.host();
        m_url = url.toEncoded();
        CURL *e = m_easy;
        curl_easy_setopt(e, CURLOPT_URL, m_url.constData());
#if LIBCURL_VERSION_NUM >= 0x075500
        // LIBCURL_VERSION_NUM has one byte per part: 0x075500 is 7.85.0, the first release with
        // this option. Another scheme then ends as CURLE_UNSUPPORTED_PROTOCOL.
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
#endif
        // Like Qt here: no proxy from the environment, no redirect (the answer is final).
        curl_easy_setopt(e, CURLOPT_PROXY, "");
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, m_error);
        curl_easy_setopt(e, CURLOPT_PRIVATE, this);
#ifdef _WIN32
        // The system's certificate store, as Qt uses it.
        curl_easy_setopt(e, CURLOPT_SSL_OPTIONS, long(CURLSSLOPT_NATIVE_CA));
#endif
        curl_easy_setopt(e, CURLOPT_UPLOAD_BUFFERSIZE, kUploadPiece);
        curl_easy_setopt(e, CURLOPT_SOCKOPTFUNCTION, &Transfer::onSocketOptions);

        for (const auto &[name, value] : headers)
            m_headers = curl_slist_append(m_headers, (name + ": " + value).constData());
        // No wait for "100 Continue" before the body, and answers as they are sent.
        m_headers = curl_slist_append(m_headers, "Expect:");
        m_headers = curl_slist_append(m_headers, "Accept-Encoding: identity");
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, m_headers);

        m_mime = curl_mime_init(e);
        curl_mimepart *part = curl_mime_addpart(m_mime);
        // libcurl writes the disposition with the name percent-encoded where quotes and
        // line breaks would end the header, as browsers do.
        curl_mime_name(part, "file");
        // The server gets only the last part of the path: /home/a/cup.jpg is sent as cup.jpg.
        curl_mime_filename(part, QFileInfo(m_file.fileName()).fileName().toUtf8().constData());
        curl_mime_type(part, "application/octet-stream");
        // The known size lets libcurl announce the length of the whole body, which also gives
        // onProgress a total above 0. There is no free function because the Transfer owns the
        // file.
        curl_mime_data_cb(part, curl_off_t(m_file.size()), &Transfer::onRead, &Transfer::onSeek, nullptr, this);
        curl_easy_setopt(e, CURLOPT_MIMEPOST, m_mime);

        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
        curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);

        m_running = true;
        CurlLoop::instance()->add(e);
    }

    // Called by the loop when libcurl is done with the transfer.
    void finish(CURLcode result)
    {
        // Stored before end, because end emits finished and the resumed coroutine reads the result
        // in response.
        m_result = result;
        end();
    }

    bool isFinished() const
    {
        return !m_running;
    }

    HttpResponse response() const
    {
        // Asked first: a stalled transfer was ended by abort, whose result code would otherwise
        // come out as a general network error.
        const QString stalled = m_watchdog.stallText();
        if (!stalled.isEmpty())
            throw TimeoutError(stalled);
        if (m_result != CURLE_OK) {
            qCInfo(lcErrorDetail).noquote() << "curl" << m_host << ":" << curl_easy_strerror(m_result) << m_error;
            throw NetworkError(failureText());
        }
        // A refusal such as 401 is a normal answer here; judging the status is left to the caller.
        long status = 0;
        curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
        HttpResponse response = m_response;
        response.status = int(status);
        // An answer that declares 120 bytes and brings 80 is incomplete. Without the header, as in
        // a chunked answer, there is nothing to compare.
        const QByteArray declared = response.header("Content-Length");
        if (!declared.isEmpty() && declared.trimmed().toLongLong() != response.body.size())
            throw NetworkError(incompleteAnswerText());
        return response;
    }

Q_SIGNALS:
    void finished();

private:
    void end()
    {
        // Only the first end counts. m_running is cleared before the signal, since the receiver
        // may drop the Transfer from inside it.
        if (!m_running)
            return;
        m_running = false;
        CurlLoop::instance()->remove(m_easy);
        m_watchdog.stop();
        Q_EMIT finished();
    }
    void abort()
    {
        m_result = CURLE_ABORTED_BY_CALLBACK;
        end();
    }

    // A failed file read comes first, since libcurl reports it only as an abort. A connection that
    // breaks is judged by m_answered: after the first status line the answer is incomplete, before
    // it this is a network error.
    QString failureText() const
    {
        if (m_readFailed)
            return QStringLiteral("Kunde inte läsa bildfilen %1: %2").arg(m_file.fileName(), fileErrorText(m_file));
        switch (m_result) {
        case CURLE_COULDNT_CONNECT:
            return networkErrorText(QNetworkReply::ConnectionRefusedError, m_host);
        case CURLE_COULDNT_RESOLVE_HOST:
            return networkErrorText(QNetworkReply::HostNotFoundError, m_host);
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return networkErrorText(QNetworkReply::SslHandshakeFailedError, m_host);
        case CURLE_GOT_NOTHING:
            return networkErrorText(QNetworkReply::RemoteHostClosedError, m_host);
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return networkErrorText(QNetworkReply::ProtocolFailure, m_host);
        case CURLE_PARTIAL_FILE:
        case CURLE_BAD_CONTENT_ENCODING:
            return incompleteAnswerText();
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
            return m_answered ? incompleteAnswerText() : networkErrorText(QNetworkReply::UnknownNetworkError, m_host);
        default:
            return networkErrorText(QNetworkReply::UnknownNetworkError, m_host);
        }
    }

    static int onSocketOptions(void *, curl_socket_t socket, curlsocktype purpose)
    {
        if (purpose == CURLSOCKTYPE_IPCXN) {
            const int size = kSendBuffer;
            setsockopt(socket, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char *>(&size), sizeof size);
        }
        return CURL_SOCKOPT_OK;
    }

    // Returning 0 at the end of the file tells libcurl that the data is finished. A read error
    // must not look like that, so it aborts the transfer and is remembered for failureText.
    static size_t onRead(char *buffer, size_t size, size_t count, void *data)
    {
        auto *self = static_cast<Transfer *>(data);
        const qint64 read = self->m_file.read(buffer, qint64(size * count));
        if (read < 0) {
            self->m_readFailed = true;
            return CURL_READFUNC_ABORT;
        }
        return size_t(read);
    }

    // libcurl rewinds the file when it has to send the body again, for example when a kept
    // connection turns out to be closed. Only offsets from the start are accepted.
    static int onSeek(void *data, curl_off_t offset, int origin)
    {
        auto *self = static_cast<Transfer *>(data);
        if (origin != SEEK_SET || !self->m_file.seek(qint64(offset)))
            return CURL_SEEKFUNC_CANTSEEK;
        return CURL_SEEKFUNC_OK;
    }

    // Gets one header line per call. "Content-Type: text/plain" has its colon at 12 and is split
    // there; the blank line that ends the headers has no colon and is skipped. Returning anything
    // but the full length would make libcurl fail the transfer.
    static size_t onHeader(char *buffer, size_t size, size_t count, void *data)
    {
        auto *self = static_cast<Transfer *>(data);
        const QByteArray line = QByteArray(buffer, qsizetype(size * count)).trimmed();
        if (line.startsWith("HTTP/")) {
            // A new answer: an interim one (100) or the final one.
            self->m_response.headers.clear();
            self->m_watchdog.answered();
            self->m_answered = true;
        } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
            self->m_response.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        return size * count;
    }

    static size_t onBody(char *buffer, size_t size, size_t count, void *data)
    {
        auto *self = static_cast<Transfer *>(data);
        self->m_response.body.append(buffer, qsizetype(size * count));
        self->m_watchdog.answered();
        return size * count;
    }

    // Called often, also when nothing moved: only a change is progress.
    static int onProgress(void *data, curl_off_t, curl_off_t, curl_off_t total, curl_off_t sent)
    {
        auto *self = static_cast<Transfer *>(data);
        // m_sent starts at -1, so a first report of 0 bytes with a known total counts as a change.
        // Calls made before the total is known are passed over.
        if (sent != self->m_sent && total > 0) {
            self->m_sent = sent;
            self->m_watchdog.uploaded(qint64(sent), qint64(total));
            if (self->m_progress)
                self->m_progress(qint64(sent), qint64(total));
        }
        return 0;
    }

    CURL *m_easy = nullptr;
    curl_mime *m_mime = nullptr;
    curl_slist *m_headers = nullptr;
    QByteArray m_url;
    QString m_host;
    QFile m_file;
    std::function<void(qint64, qint64)> m_progress;
    TransferWatchdog m_watchdog;
    HttpResponse m_response;
    char m_error[CURL_ERROR_SIZE];
    CURLcode m_result = CURLE_OK;
    curl_off_t m_sent = -1;
    bool m_running = false;
    bool m_answered = false;
    bool m_readFailed = false;
};

// Tells libcurl that a socket is ready, or with CURL_SOCKET_TIMEOUT that its timer ran out; the
// callbacks of Transfer run inside this call. One call can complete several uploads, so the
// message queue is emptied each time.
void CurlLoop::act(curl_socket_t socket, int mask)
{
    int running = 0;
    curl_multi_socket_action(m_multi, socket, mask, &running);
    int left = 0;
    while (CURLMsg *message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        Transfer *transfer = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
        // finish() resumes the upload's coroutine; the message is not read after it.
        const CURLcode result = message->data.result;
        if (transfer)
            transfer->finish(result);
    }
}

} // namespace

// Takes its arguments by value because the coroutine outlives the call. The file is opened before
// any network work, so one that cannot be opened gives an AppError; later failures come out of
// response.
QCoro::Task<HttpResponse> postFile(ApiService::TransferBounds bounds, QUrl url, HeaderPairs headers, QString path,
                                   std::function<void(qint64, qint64)> progress)
{
    // Deleted later: it may end from inside one of its own callbacks.
    std::unique_ptr<Transfer, DeleteLater> transfer(new Transfer(bounds, path, std::move(progress)));
    if (!transfer->file().open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Kunde inte öppna bildfilen %1: %2").arg(path, fileErrorText(transfer->file())));
    transfer->start(url, headers);
    // Awaiting a signal that has already been sent would never resume, so a transfer that has
    // ended is not awaited.
    if (!transfer->isFinished())
        co_await qCoro(transfer.get(), &Transfer::finished);
    co_return transfer->response();
}

#include "FileUpload.moc"
