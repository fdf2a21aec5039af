/*
 * Sends HTTP requests to the server and turns each outcome into a parsed answer or a typed error.
 * An authorised call goes from a verb method through sendJson and renewing to transfer, which does
 * the exchange and judges whether the reply is complete. On a 401, renewAfter gets a new token and
 * the request is sent once more; sign-in, the health check and the refresh call go round that
 * step. The base address, session, cache and renewal state sit in a shared Core, which coroutines
 * copy before they first suspend so they can outlive the client.
 */
#include "services/ApiService.h"

#include "models/Errors.h"
#include "models/FindList.h"
#include "models/JsonRead.h"
#include "services/OfflineCache.h"
#include "services/ServerAddress.h"
#include "services/TransferWatchdog.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QHttpMultiPart>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

// The threshold is warning, so the qCDebug lines in transfer stay silent until this category is
// switched on.
Q_LOGGING_CATEGORY(lcHttp, "plocktorn.http", QtWarningMsg)

QString durationText(int ms)
{
    // Rounds to the nearest second but never below one: 1499 ms gives 1, 1500 ms gives 2, and 200
    // ms, which would round to 0, is raised to 1.
    const int seconds = qMax(1, (ms + 500) / 1000);
    // Only whole minutes from two upwards are shown as minutes, so no singular form is needed:
    // 120000 ms reads "2 minuter", while 60000 ms and 90000 ms stay "60 sekunder" and "90
    // sekunder".
    if (seconds >= 120 && seconds % 60 == 0)
        return QStringLiteral("%1 minuter").arg(seconds / 60);
    return seconds == 1 ? QStringLiteral("1 sekund") : QStringLiteral("%1 sekunder").arg(seconds);
}

namespace {

// Keeps no cookie at all: the client is stateless towards the server.
class NoCookieJar : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    // False tells Qt that nothing was stored. transfer also sets cookie handling to manual on each
    // request, so the jar covers other users of the shared manager.
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
};

const QByteArray kJsonContentType = "application/json; charset=utf-8";

// The only header of requests that must not carry the bearer token.
HeaderPairs jsonOnlyHeaders()
{
    // Used for sign-in and for the refresh call, which carry their credentials in the body.
    return {{"Content-Type", kJsonContentType}};
}

// Qt reports an HTTP error status as a reply error as well (this is its mapping);
// such a reply is an answer, and the endpoint decides what it means.
bool isStatusError(QNetworkReply::NetworkError error, int status)
{
    // Status and error must belong together. A 404 with ContentNotFoundError is a plain answer,
    // but a 404 with RemoteHostClosedError gives false, because the connection broke while the
    // answer was arriving.
    switch (status) {
    case 400:
    case 418:
        return error == QNetworkReply::ProtocolInvalidOperationError;
    case 401:
        return error == QNetworkReply::AuthenticationRequiredError;
    case 403:
        return error == QNetworkReply::ContentAccessDenied;
    case 404:
        return error == QNetworkReply::ContentNotFoundError;
    case 405:
        return error == QNetworkReply::ContentOperationNotPermittedError;
    case 407:
        return error == QNetworkReply::ProxyAuthenticationRequiredError;
    case 409:
        return error == QNetworkReply::ContentConflictError;
    case 410:
        return error == QNetworkReply::ContentGoneError;
    case 500:
        return error == QNetworkReply::InternalServerError;
    case 501:
        return error == QNetworkReply::OperationNotImplementedError;
    case 503:
        return error == QNetworkReply::ServiceUnavailableError;
    default:
        // Statuses without an error code of their own: 502 must come with UnknownServerError and
        // 422 with UnknownContentError. Below 400 the result is false, so any error on a 200
        // counts as a broken transfer.
        if (status > 500)
            return error == QNetworkReply::UnknownServerError;
        return status >= 400 && error == QNetworkReply::UnknownContentError;
    }
}

const QString kIncompleteAnswer = QStringLiteral("Svaret från servern avbröts innan det var komplett");

// What went wrong, in the user's words: Qt's own texts are English (they go to the log).
QString failureReason(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("anslutningen nekades");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("servern stängde anslutningen");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("namnuppslagningen misslyckades");
    case QNetworkReply::TimeoutError:
        return QStringLiteral("anslutningen tog för lång tid");
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("överföringen avbröts");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("den krypterade anslutningen kunde inte upprättas");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return QStringLiteral("nätverket är inte tillgängligt");
    case QNetworkReply::TooManyRedirectsError:
        return QStringLiteral("för många omdirigeringar");
    case QNetworkReply::InsecureRedirectError:
        return QStringLiteral("servern omdirigerade till en annan adress");
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return QStringLiteral("proxyservern kräver inloggning");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::UnknownProxyError:
        return QStringLiteral("proxyservern gick inte att använda");
    case QNetworkReply::ProtocolUnknownError:
        return QStringLiteral("adressens protokoll stöds inte");
    case QNetworkReply::ProtocolFailure:
        return QStringLiteral("svaret var inte giltig HTTP");
    case QNetworkReply::UnknownNetworkError:
        return QStringLiteral("anslutningen bröts");
    default:
        return QStringLiteral("okänt nätverksfel");
    }
}

void logFailureDetail(QNetworkReply *reply)
{
    // The query and any user name or password in the address are removed before it is written to
    // the log.
    qCInfo(lcErrorDetail).noquote() << reply->url().toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo) << ":"
                                    << reply->error() << reply->errorString();
}

// Why a finished reply with a status is still no answer, or an empty text when it is one.
QString brokenAnswerText(QNetworkReply *reply, const HttpResponse &response)
{
    const QNetworkReply::NetworkError error = reply->error();
    // Reached only when a status line has arrived. An error that the status does not explain means
    // that the rest of the answer cannot be relied on, even if some body bytes were read.
    if (error != QNetworkReply::NoError && !isStatusError(error, response.status)) {
        logFailureDetail(reply);
        if (error == QNetworkReply::RemoteHostClosedError || error == QNetworkReply::OperationCanceledError
            || error == QNetworkReply::TimeoutError)
            return kIncompleteAnswer;
        return QStringLiteral("Svaret från servern var felaktigt: %1").arg(failureReason(error));
    }
    // Only unencoded bodies are asked for, so the length below is the body's own.
    const QByteArray encoding = response.header("Content-Encoding").trimmed().toLower();
    // An encoded body would make the length comparison below meaningless, so it is refused first.
    // An absent header and "identity" both mean unencoded.
    if (!encoding.isEmpty() && encoding != "identity")
        return QStringLiteral("Servern skickade svaret i en kodning som inte begärdes (%1)")
            .arg(QString::fromLatin1(encoding));
    const QByteArray declared = response.header("Content-Length");
    // An answer without Content-Length, such as a chunked one, has nothing to compare with and
    // passes here. With the header, 500 declared and 480 received is reported as incomplete, and
    // so is a value that is not a number.
    if (!declared.isEmpty()) {
        bool ok = false;
        const qint64 length = declared.trimmed().toLongLong(&ok);
        if (!ok || length != response.body.size())
            return kIncompleteAnswer;
    }
    return QString();
}

// The watchdog of a Qt reply.
void watch(TransferWatchdog &watchdog, QNetworkReply *reply)
{
    // The lambdas hold the watchdog by reference, so the connections are bound to its context
    // object and must not outlast it.
    QObject::connect(reply, &QNetworkReply::uploadProgress, watchdog.context(),
                     [&watchdog](qint64 sent, qint64 total) { watchdog.uploaded(sent, total); });
    // Qt also reports progress before anything has arrived; only a status line or
    // body bytes mean the answer has begun.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, watchdog.context(), [&watchdog, reply] {
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            watchdog.answered();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, watchdog.context(), [&watchdog](qint64 received, qint64) {
        // A zero-byte report counts only after the answer has begun; before that it would end the
        // long wait for the first byte too early.
        if (received > 0 || watchdog.answering())
            watchdog.answered();
    });
}

// Opens once a renewal has ended; the requests that waited for it go on.
class RefreshGate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    // Emitted after a failed renewal as well as a successful one. The signal carries no result:
    // waiters read refreshError and refreshResult from Core.
    void opened();
    // The server refused to renew the session.
    void refused();
};

} // namespace

QString networkErrorText(QNetworkReply *reply)
{
    logFailureDetail(reply);
    return networkErrorText(reply->error(), reply->url().host());
}

QString networkErrorText(QNetworkReply::NetworkError error, const QString &host)
{
    // The cases listed here get a full sentence of their own; the rest share a prefix, so a
    // TimeoutError reads "Nätverksfel: anslutningen tog för lång tid".
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("Kunde inte ansluta till servern (anslutningen nekades): %1").arg(host);
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("Hittade inte servern %1 (namnuppslagningen misslyckades)").arg(host);
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("Den krypterade anslutningen till servern %1 kunde inte upprättas (certifikatet eller "
                              "krypteringen godtogs inte)")
            .arg(host);
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("Servern stängde anslutningen utan att svara");
    case QNetworkReply::UnknownNetworkError:
        return QStringLiteral("Anslutningen till servern bröts innan den svarade");
    default:
        return QStringLiteral("Nätverksfel: %1").arg(failureReason(error));
    }
}

QString incompleteAnswerText()
{
    return kIncompleteAnswer;
}

// Owned through shared_ptr by the client and by each coroutine that copied it. Code that runs
// after a co_await should reach state through that copy, not through the client's members.
struct ApiService::Core {
    Core(QString baseUrl, SessionService session) : baseUrl(std::move(baseUrl)), session(session) {}
    QString baseUrl;
    SessionService session;
    TransferBounds bounds;
    // Where GET answers are kept, and whether this client only replays them.
    std::shared_ptr<OfflineCache> cache;
    // Checked in sendJson, where it replaces the network exchange with a lookup in the cache.
    bool replay = false;
    std::optional<QDateTime> oldestServed;

    // One refresh in flight at a time; parallel 401s wait for it instead of sending
    // their own (a server that rotates refresh tokens would refuse the second).
    bool refreshing = false;
    // Outcome of the latest renewal, kept for the requests waiting at the gate. With no error set,
    // an empty result means there is no token to repeat with.
    std::optional<QString> refreshResult;
    std::exception_ptr refreshError;
    RefreshGate gate;

    QUrl address(const QString &path, const QueryItems &query = {}) const
    {
        // One trailing slash is dropped because paths begin with their own: a base ending in "/"
        // joined with "/health" would otherwise contain "//health".
        const QString base = baseUrl.endsWith(QLatin1Char('/')) ? baseUrl.chopped(1) : baseUrl;
        QUrl url(base + path);
        // Without parameters the query is left unset, so the address gets no bare "?". StrictMode
        // takes the text as already percent-encoded.
        if (!query.isEmpty())
            url.setQuery(QString::fromLatin1(encodeQuery(query)), QUrl::StrictMode);
        return url;
    }
};

ApiService::TransferBounds ApiService::transferBounds() const
{
    return m_core->bounds;
}

void ApiService::setTransferBounds(TransferBounds bounds)
{
    // Affects transfers and send steps created from now on; those already made carry their own
    // copy of the bounds.
    m_core->bounds = bounds;
}

QNetworkAccessManager *networkAccessManager()
{
    // A network access manager must be used from the thread it lives in, hence one per thread.
    // QPointer turns null if the manager is deleted elsewhere, and the next call then creates a
    // new one.
    static thread_local QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new QNetworkAccessManager();
        manager->setCookieJar(new NoCookieJar(manager));
        // This is the default for requests that set no policy; transfer sets one explicitly on
        // each request.
        manager->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    }
    return manager;
}

ApiService::ApiService(QString baseUrl, SessionService session, QObject *parent)
    : QObject(parent), m_core(std::make_shared<Core>(std::move(baseUrl), session))
{
    // The gate lives in Core and may outlast the client. With this object as receiver, Qt drops
    // the connection when the client is deleted, so a late refusal reaches nobody.
    connect(&m_core->gate, &RefreshGate::refused, this, &ApiService::sessionEnded);
}

ApiService::~ApiService() = default;

QString ApiService::baseUrl() const
{
    return m_core->baseUrl;
}

SessionService ApiService::session() const
{
    return m_core->session;
}

bool ApiService::unreachable(const std::exception_ptr &failure)
{
    // A null pointer means there was no failure, and rethrowing it would be undefined behaviour.
    if (!failure)
        return false;
    // An exception_ptr can only be inspected by throwing it again. A MessageError or a plain
    // NetworkError ends in the last branch, since in those cases the server answered or the
    // request was never allowed out.
    try {
        std::rethrow_exception(failure);
    } catch (const UnreachableError &) {
        return true;
    } catch (const TimeoutError &) {
        return true;
    } catch (...) {
        return false;
    }
}

void ApiService::keepAnswersIn(std::shared_ptr<OfflineCache> cache)
{
    m_core->cache = std::move(cache);
}

const std::shared_ptr<OfflineCache> &ApiService::answerCache() const
{
    return m_core->cache;
}

std::unique_ptr<ApiService> ApiService::keptReplay() const
{
    // The replay gets a Core of its own, so its oldestServed starts empty and its flag leaves this
    // client untouched. Only the cache object is shared, and it must be set before this call to be
    // picked up.
    auto replay = std::make_unique<ApiService>(m_core->baseUrl, m_core->session);
    replay->m_core->cache = m_core->cache;
    replay->m_core->replay = true;
    return replay;
}

std::optional<QDateTime> ApiService::oldestServed() const
{
    return m_core->oldestServed;
}

QUrl ApiService::address(const QString &path, const QueryItems &query) const
{
    return m_core->address(path, query);
}

HeaderPairs ApiService::headersFor(const std::optional<QString> &token, bool json)
{
    HeaderPairs headers;
    // A missing or empty token leaves the Authorization header out altogether instead of sending
    // an empty bearer value.
    if (token && !token->isEmpty())
        headers.append({"Authorization", "Bearer " + token->toUtf8()});
    if (json)
        headers.append({"Content-Type", kJsonContentType});
    return headers;
}

QCoro::Task<HeaderPairs> ApiService::_headers(bool json)
{
    const CorePtr core = m_core;
    const std::optional<QString> token = co_await core->session.accessToken();
    co_return headersFor(token, json);
}

QCoro::Task<HttpResponse> ApiService::sendRaw(const QByteArray &verb, const QUrl &url, const HeaderPairs &headers,
                                              const std::optional<QByteArray> &body, int timeoutMs,
                                              QHttpMultiPart *multipart) const
{
    // Not a coroutine itself: transfer takes these arguments by value, so the references need to
    // last only for this call. The multipart is passed as a bare pointer and must stay alive until
    // the transfer has ended.
    return transfer(m_core->bounds, verb, url, headers, body, timeoutMs, multipart);
}

ApiService::SendStep ApiService::sendStep(const QByteArray &verb, const QUrl &url,
                                          const std::optional<QByteArray> &body) const
{
    // The bounds, address and body are captured by value, so a repeat after a 401 sends the same
    // request with only the headers changed.
    return [bounds = m_core->bounds, verb, url, body](const HeaderPairs &headers) {
        return transfer(bounds, verb, url, headers, body);
    };
}

void ApiService::checkAddress(const QUrl &url)
{
    // The form of the address is checked before the plain-http rule, so a missing host or another
    // scheme is reported as an invalid address rather than as an insecure one.
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        throw NetworkError(QStringLiteral("Ogiltig serveradress: %1").arg(url.toString()));
    const QString refusal = plainHttpRefusal(url);
    if (!refusal.isEmpty())
        throw InsecureAddressError(refusal);
}

QCoro::Task<HttpResponse> ApiService::transfer(TransferBounds bounds, QByteArray verb, QUrl url, HeaderPairs headers,
                                               std::optional<QByteArray> body, int timeoutMs, QHttpMultiPart *multipart,
                                               UploadProgress progress, bool followRedirects)
{
    // Comes before the request is built, so no token or body leaves for a refused address. As this
    // is a coroutine, the exception reaches the caller when it awaits the task.
    checkAddress(url);

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         followRedirects ? QNetworkRequest::SameOriginRedirectPolicy
                                         : QNetworkRequest::ManualRedirectPolicy);
    // Qt decodes compressed answers itself but lets some broken ones pass as empty
    // bodies; unencoded answers keep every fault visible.
    request.setRawHeader("Accept-Encoding", "identity");
    // Applied after Accept-Encoding, so a caller's header of the same name replaces the one set
    // above.
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);

    QNetworkAccessManager *manager = networkAccessManager();
    QNetworkReply *raw = nullptr;
    // A multipart wins over a body if both are given. A body that is present but empty is still
    // sent as a body, unlike an absent one.
    if (multipart)
        raw = manager->sendCustomRequest(request, verb, multipart);
    else if (body)
        raw = manager->sendCustomRequest(request, verb, *body);
    else
        raw = manager->sendCustomRequest(request, verb);
    // The coroutine may be resumed from inside one of the reply's own signals, where deleting it
    // directly would crash. deleteLater waits for the event loop, and the holder applies it on the
    // throwing paths too.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(raw, [](QNetworkReply *r) { r->deleteLater(); });
    qCDebug(lcHttp) << verb << url.toString(QUrl::RemoveQuery);
    TransferWatchdog watchdog(bounds, [raw] { raw->abort(); });
    watch(watchdog, raw);
    if (progress)
        QObject::connect(raw, &QNetworkReply::uploadProgress, raw, progress);

    // Records that the abort came from the timer. The reply itself would only report a cancelled
    // operation, the same as after an abort by the watchdog.
    bool timedOut = false;
    QTimer timer;
    if (timeoutMs > 0) {
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, raw, [&timedOut, raw] {
            timedOut = true;
            raw->abort();
        });
        timer.start(timeoutMs);
    }

    // A reply that has already finished will not signal again, so it is not waited for.
    if (!raw->isFinished())
        co_await qCoro(raw).waitForFinished();
    // Both are stopped before the outcome is read, so neither can abort the reply any more.
    timer.stop();
    watchdog.stop();

    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Own aborts are judged before the status. Otherwise a time-out before the status line would
    // be reported as a connection failure, and one in the middle of the body as an incomplete
    // answer.
    if (timedOut)
        throw TimeoutError(QStringLiteral("Servern svarade inte inom %1").arg(durationText(timeoutMs)));
    const QString stalled = watchdog.stallText();
    if (!stalled.isEmpty())
        throw TimeoutError(stalled);
    // No status means that no HTTP answer began, which is the case callers recognise through
    // unreachable().
    if (!status.isValid())
        throw UnreachableError(networkErrorText(raw));
    HttpResponse response;
    response.status = status.toInt();
    response.headers = raw->rawHeaderPairs();
    response.body = raw->readAll();
    // Needs the body, which is why readAll comes first. A complete 404 or 500 passes and is
    // returned as a normal response for the caller to judge.
    const QString broken = brokenAnswerText(raw, response);
    if (!broken.isEmpty())
        throw NetworkError(broken);
    qCDebug(lcHttp) << verb << url.toString(QUrl::RemoveQuery) << response.status;
    co_return response;
}

QCoro::Task<std::optional<QString>> ApiService::renewAfter(CorePtr core, std::optional<QString> usedToken)
{
    // Another request may already have renewed the token this one was sent with.
    const std::optional<QString> current = co_await core->session.accessToken();
    // Example: two requests go out with token A and both get 401. The first renews to B; the
    // second then finds B in the store, sees that it differs from A and repeats with it, without
    // another refresh. During a renewal the stored token may be about to change, so it is not
    // used.
    if (current && !current->isEmpty() && current != usedToken && !core->refreshing)
        co_return current;
    if (core->refreshing) {
        // Waits for the renewal already running and then shares its outcome, including its
        // exception.
        co_await qCoro(&core->gate, &RefreshGate::opened);
        if (core->refreshError)
            std::rethrow_exception(core->refreshError);
        // Copied first: GCC 12 returns an empty value for `co_return core->refreshResult`.
        const std::optional<QString> shared = core->refreshResult;
        co_return shared;
    }
    // There is no co_await between the check above and this line, so on one thread no second
    // request can slip in and start a renewal too.
    core->refreshing = true;
    core->refreshError = nullptr;
    core->refreshResult.reset();
    // The exception is held back so that the flag is cleared and the gate opened on failure as
    // well. Without that, waiting requests would never continue and later ones would queue behind
    // them.
    try {
        core->refreshResult = co_await refreshSession(core);
    } catch (...) {
        core->refreshError = std::current_exception();
    }
    core->refreshing = false;
    // Copied before the gate opens, because a request that resumes there may start a new renewal
    // and overwrite the shared fields. The flag is already cleared for the same reason.
    const std::optional<QString> result = core->refreshResult;
    const std::exception_ptr error = core->refreshError;
    Q_EMIT core->gate.opened();
    if (error)
        std::rethrow_exception(error);
    co_return result;
}

QCoro::Task<HttpResponse> ApiService::sendWithRenewal(SendStep send, bool json)
{
    // Hands over the shared Core and returns the task, so the work that follows does not depend on
    // this object.
    return renewing(m_core, std::move(send), json);
}

QCoro::Task<HttpResponse> ApiService::renewing(CorePtr core, SendStep send, bool json)
{
    // The secure store is slow (a keyring round trip): the token is read once, and
    // once more only to decide on a repeat after a 401. GCC 12 miscompiles co_await
    // inside conditions and nested co_awaits, so every awaited value goes into a local.
    const std::optional<QString> usedToken = co_await core->session.accessToken();
    const HeaderPairs firstHeaders = headersFor(usedToken, json);
    HttpResponse first = co_await send(firstHeaders);
    if (first.status != 401)
        co_return first;
    const std::optional<QString> repeatWith = co_await renewAfter(core, usedToken);
    // With no token to repeat with, the caller gets the original 401 and reports it like any other
    // refused status.
    if (!repeatWith)
        co_return first;
    const HeaderPairs secondHeaders = headersFor(repeatWith, json);
    // The second answer is final even if it is another 401, so one call sends at most two requests
    // and cannot loop.
    HttpResponse second = co_await send(secondHeaders);
    co_return second;
}

// verb and url are references, and both are read again after the exchange. Callers must keep them
// alive until the task ends, as the verb methods do by awaiting within the same expression.
QCoro::Task<HttpResponse> ApiService::sendJson(const QByteArray &verb, const QUrl &url,
                                               const std::optional<QByteArray> &body, bool json)
{
    const CorePtr core = m_core;
    // A replay never reaches the network code below. Anything but a GET skips the lookup and fails
    // as unreachable.
    if (core->replay) {
        std::optional<OfflineCache::Kept> kept;
        bool held = false;
        if (core->cache && verb == "GET") {
            held = core->cache->holds(url);
            kept = core->cache->kept(url);
        }
        // A kept file that does not read is not the same as none: the screen says so.
        if (!kept && held)
            throw AppError(QStringLiteral("Det sparade svaret gick inte att läsa"));
        if (!kept)
            throw UnreachableError(QStringLiteral("Servern nås inte, och svaret finns inte sparat"));
        // Keeps the minimum: answers kept at 10:00, 09:00 and 11:00 leave 09:00.
        if (!core->oldestServed || kept->keptAt < *core->oldestServed)
            core->oldestServed = kept->keptAt;
        co_return kept->response;
    }
    // Named, not a temporary: GCC 12 destroys a capturing lambda written inside a
    // co_await expression twice.
    const SendStep step = sendStep(verb, url, body);
    const HttpResponse response = co_await sendWithRenewal(step, json);
    if (core->cache && verb == "GET")
        core->cache->keep(url, response);
    co_return response;
}

QCoro::Task<HttpResponse> ApiService::_get(const QUrl &uri)
{
    // No body, and false leaves out the JSON content type.
    co_return co_await sendJson("GET", uri, std::nullopt, false);
}

QCoro::Task<HttpResponse> ApiService::_post(const QUrl &uri, const std::optional<QByteArray> &body, bool json)
{
    // A POST without a body still states its empty length.
    co_return co_await sendJson("POST", uri, body.value_or(QByteArray()), json);
}

QCoro::Task<HttpResponse> ApiService::_put(const QUrl &uri, const QByteArray &body)
{
    co_return co_await sendJson("PUT", uri, body, true);
}

QCoro::Task<HttpResponse> ApiService::_patch(const QUrl &uri, const QByteArray &body)
{
    co_return co_await sendJson("PATCH", uri, body, true);
}

QCoro::Task<HttpResponse> ApiService::_delete(const QUrl &uri)
{
    co_return co_await sendJson("DELETE", uri, std::nullopt, false);
}

QCoro::Task<bool> ApiService::_refresh()
{
    return refreshed(m_core);
}

QCoro::Task<bool> ApiService::refreshed(CorePtr core)
{
    const std::optional<QString> access = co_await refreshSession(core);
    co_return access.has_value();
}

QCoro::Task<std::optional<QString>> ApiService::refreshSession(CorePtr core)
{
    // Also serves as the silent exit: without a stored refresh token nothing is sent, nothing is
    // cleared and no refusal is signalled.
    const std::optional<QString> refresh = co_await core->session.refreshToken();
    if (!refresh || refresh->isEmpty())
        co_return std::nullopt;
    const Json body = Json::object({{QStringLiteral("refresh_token"), *refresh}});
    // Calls transfer directly instead of sendJson, so a 401 to the refresh itself cannot start
    // another renewal. If the exchange fails without a usable answer, it throws here and the
    // stored tokens stay.
    const HttpResponse response = co_await transfer(
        core->bounds, "POST", core->address(QStringLiteral("/api/auth/refresh")), jsonOnlyHeaders(), body.toJson());
    if (response.status != 200) {
        // The tokens are cleared before the refusal is signalled, so whoever reacts to
        // sessionEnded finds the session already empty.
        co_await core->session.clear();
        // The session has ended: what was kept for this user goes with it.
        if (core->cache)
            OfflineCache::removeUser(core->cache->serverUrl(), core->cache->userId());
        Q_EMIT core->gate.refused();
        co_return std::nullopt;
    }
    const QJsonObject answer = objectOf(response);
    // Both tokens are read before either is saved; if reading one of them throws, the stored pair
    // is left as it was.
    const QString access = jsonread::requiredText(answer, QStringLiteral("access_token"));
    const QString renewed = jsonread::requiredText(answer, QStringLiteral("refresh_token"));
    // Stored before the token is returned, so requests that start afterwards read the new one from
    // the session.
    co_await core->session.saveTokens(access, renewed);
    co_return access;
}

QString ApiService::_message(const HttpResponse &response, const QString &fallback)
{
    // The fallback with the status, for example "Kunde inte läsa profilen (500)". It is used when
    // the body has no readable text or no usable "detail".
    const QString generic = QStringLiteral("%1 (%2)").arg(fallback).arg(response.status);
    const std::optional<QString> text = response.text();
    if (!text)
        return generic;
    return detailTextForm(*text, QStringLiteral("detail")).value_or(generic);
}

void ApiService::expectStatus(const HttpResponse &response, const QString &fallback, int expected)
{
    // An exact comparison: with the default of 200, a 204 is refused too.
    if (response.status != expected)
        throw MessageError(_message(response, fallback));
}

QJsonObject ApiService::objectOf(const HttpResponse &response)
{
    return jsonread::asObject(response.json(), QStringLiteral("svaret"));
}

QJsonArray ApiService::arrayOf(const HttpResponse &response)
{
    return jsonread::asArray(response.json(), QStringLiteral("svaret"));
}

QByteArray ApiService::fileOf(const HttpResponse &response)
{
    // No image or package is empty; an empty body is what a broken transfer leaves.
    if (response.body.isEmpty())
        throw NetworkError(QStringLiteral("Servern skickade en tom fil"));
    return response.body;
}

QList<FindItem> ApiService::findsOf(const HttpResponse &response)
{
    // Long lists are read straight into the records; whatever that reading leaves (and
    // every error) goes the general way.
    if (response.isUtf8()) {
        // An empty list inside the optional is a valid result and is returned. Only an empty
        // optional falls through, and the body is then parsed again from the start.
        if (std::optional<QList<FindItem>> read = findlist::read(response.body))
            return *std::move(read);
    }
    QList<FindItem> finds;
    for (const QJsonValue &element : arrayOf(response))
        finds.append(FindItem::fromJson(jsonread::asObject(element, QStringLiteral("ett fynd i listan"))));
    return finds;
}

QCoro::Task<UserProfile> ApiService::signIn(QString path, Json body, QString fallback)
{
    const CorePtr core = m_core;
    // Sent without the renewal step, because a 401 here concerns the credentials in the body and
    // not an expired token.
    const HttpResponse response = co_await sendRaw("POST", address(path), jsonOnlyHeaders(), body.toJson());
    // Comes before parsing, so a refusal shows the server's own message instead of an error about
    // missing fields.
    expectStatus(response, fallback);
    const QJsonObject answer = objectOf(response);
    const QString access = jsonread::requiredText(answer, QStringLiteral("access_token"));
    const QString refresh = jsonread::requiredText(answer, QStringLiteral("refresh_token"));
    co_await core->session.saveTokens(access, refresh);
    co_return UserProfile::fromJson(
        jsonread::asObject(answer.value(QStringLiteral("user")), QStringLiteral("\"user\"")));
}

// The password comes before the user name. Both are strings, so swapped arguments would compile
// without a warning.
QCoro::Task<UserProfile> ApiService::login(const QString &password, const QString &username)
{
    const Json body = Json::object({{QStringLiteral("username"), username}, {QStringLiteral("password"), password}});
    co_return co_await signIn(QStringLiteral("/api/auth/login"), body, QStringLiteral("Inloggningen misslyckades"));
}

QCoro::Task<UserProfile> ApiService::activateAccount(const QString &activationToken, const QString &password)
{
    const Json body
        = Json::object({{QStringLiteral("activation_token"), activationToken}, {QStringLiteral("password"), password}});
    // Shares signIn with login, so a successful activation also stores tokens and leaves the user
    // signed in.
    co_return co_await signIn(QStringLiteral("/api/auth/activate"), body, QStringLiteral("Kunde inte aktivera kontot"));
}

QCoro::Task<UserProfile> ApiService::me()
{
    // Goes through the ordinary GET path, so token renewal, the cache and replay all apply to the
    // profile.
    const HttpResponse response = co_await _get(address(QStringLiteral("/api/auth/me")));
    expectStatus(response, QStringLiteral("Kunde inte läsa profilen"));
    co_return UserProfile::fromJson(objectOf(response));
}

QCoro::Task<bool> ApiService::healthCheck()
{
    // Sent without a token, so it works before sign-in and cannot trigger a renewal. The limit
    // covers the whole exchange: with the default of 5000 ms a silent server gives a TimeoutError
    // that says "5 sekunder".
    const HttpResponse response = co_await sendRaw("GET", address(QStringLiteral("/health")), HeaderPairs(),
                                                   std::nullopt, shortLimits.healthMs);
    // False means that the server answered with another status; a server that cannot be reached
    // makes the call throw instead.
    co_return response.status == 200;
}

#include "ApiService.moc"
