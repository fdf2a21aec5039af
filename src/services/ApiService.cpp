#include "services/ApiService.h"

#include "models/Errors.h"
#include "models/JsonRead.h"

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

Q_LOGGING_CATEGORY(lcHttp, "plocktorn.http", QtWarningMsg)

namespace {

// Keeps no cookie at all: the client is stateless towards the server.
class NoCookieJar : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
};

const QByteArray kJsonContentType = "application/json; charset=utf-8";

// The only header of requests that must not carry the bearer token.
HeaderPairs jsonOnlyHeaders()
{
    return {{"Content-Type", kJsonContentType}};
}

QString networkErrorText(QNetworkReply *reply)
{
    switch (reply->error()) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("Kunde inte ansluta till servern (anslutningen nekades): %1").arg(reply->url().host());
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("Hittade inte servern %1 (namnuppslagningen misslyckades)").arg(reply->url().host());
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("Den krypterade anslutningen till servern kunde inte upprättas: %1")
            .arg(reply->errorString());
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("Servern stängde anslutningen utan att svara");
    default:
        return QStringLiteral("Nätverksfel: %1").arg(reply->errorString());
    }
}

int g_idleTimeoutMs = ApiService::defaultIdleTimeoutMs;

} // namespace

int ApiService::idleTimeoutMs()
{
    return g_idleTimeoutMs;
}

void ApiService::setIdleTimeoutMs(int ms)
{
    g_idleTimeoutMs = ms;
}

QNetworkAccessManager *networkAccessManager()
{
    static thread_local QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new QNetworkAccessManager();
        manager->setCookieJar(new NoCookieJar(manager));
        manager->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    }
    return manager;
}

ApiService::ApiService(QString baseUrl, SessionService session, QObject *parent)
    : QObject(parent), m_baseUrl(std::move(baseUrl)), m_session(session)
{
}

QUrl ApiService::address(const QString &path, const QueryItems &query) const
{
    const QString base = m_baseUrl.endsWith(QLatin1Char('/')) ? m_baseUrl.chopped(1) : m_baseUrl;
    QUrl url(base + path);
    if (!query.isEmpty())
        url.setQuery(QString::fromLatin1(encodeQuery(query)), QUrl::StrictMode);
    return url;
}

QCoro::Task<HeaderPairs> ApiService::_headers(bool json)
{
    HeaderPairs headers;
    const std::optional<QString> token = co_await m_session.accessToken();
    if (token && !token->isEmpty())
        headers.append({"Authorization", "Bearer " + token->toUtf8()});
    if (json)
        headers.append({"Content-Type", kJsonContentType});
    co_return headers;
}

QCoro::Task<HttpResponse> ApiService::sendRaw(const QByteArray &verb, const QUrl &url, const HeaderPairs &headers,
                                              const std::optional<QByteArray> &body, int timeoutMs,
                                              QHttpMultiPart *multipart)
{
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        throw NetworkError(QStringLiteral("Ogiltig serveradress: %1").arg(url.toString()));

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setTransferTimeout(idleTimeoutMs());
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);

    QNetworkAccessManager *manager = networkAccessManager();
    QNetworkReply *raw = nullptr;
    if (multipart)
        raw = manager->sendCustomRequest(request, verb, multipart);
    else if (body)
        raw = manager->sendCustomRequest(request, verb, *body);
    else
        raw = manager->sendCustomRequest(request, verb);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(raw, [](QNetworkReply *r) { r->deleteLater(); });
    if (multipart)
        QObject::connect(raw, &QNetworkReply::uploadProgress, this,
                         [this, url](qint64 sent, qint64 total) { Q_EMIT uploadProgress(url, sent, total); });
    qCDebug(lcHttp) << verb << url.toString(QUrl::RemoveQuery);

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

    if (!raw->isFinished())
        co_await qCoro(raw).waitForFinished();
    timer.stop();

    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (timedOut)
        throw TimeoutError(QStringLiteral("Servern svarade inte inom %1 sekunder").arg(timeoutMs / 1000));
    if (!status.isValid()) {
        if (raw->error() == QNetworkReply::OperationCanceledError || raw->error() == QNetworkReply::TimeoutError)
            throw TimeoutError(QStringLiteral("Servern slutade svara (ingen data på %1 sekunder)")
                                   .arg(qMax(1, idleTimeoutMs() / 1000)));
        throw NetworkError(networkErrorText(raw));
    }
    HttpResponse response;
    response.status = status.toInt();
    response.headers = raw->rawHeaderPairs();
    response.body = raw->readAll();
    if (raw->error() == QNetworkReply::OperationCanceledError || raw->error() == QNetworkReply::TimeoutError
        || raw->error() == QNetworkReply::RemoteHostClosedError)
        throw NetworkError(QStringLiteral("Svaret från servern avbröts innan det var komplett"));
    qCDebug(lcHttp) << verb << url.toString(QUrl::RemoveQuery) << response.status;
    co_return response;
}

QCoro::Task<bool> ApiService::renewAfter(const std::optional<QString> &usedToken)
{
    // Another request may already have renewed the token this one was sent with.
    const std::optional<QString> current = co_await m_session.accessToken();
    if (current && !current->isEmpty() && current != usedToken && !m_refreshing)
        co_return true;
    if (m_refreshing) {
        co_await qCoro(this, &ApiService::refreshFinished);
        if (m_refreshError)
            std::rethrow_exception(m_refreshError);
        co_return m_refreshResult;
    }
    m_refreshing = true;
    m_refreshError = nullptr;
    m_refreshResult = false;
    try {
        m_refreshResult = co_await _refresh();
    } catch (...) {
        m_refreshError = std::current_exception();
    }
    m_refreshing = false;
    const bool result = m_refreshResult;
    const std::exception_ptr error = m_refreshError;
    Q_EMIT refreshFinished();
    if (error)
        std::rethrow_exception(error);
    co_return result;
}

QCoro::Task<HttpResponse> ApiService::sendWithRenewal(const SendStep &send, bool json)
{
    // GCC 12 miscompiles co_await inside conditions and nested co_awaits (objects are
    // destroyed twice), so every awaited value goes into a local first.
    const std::optional<QString> usedToken = co_await m_session.accessToken();
    const HeaderPairs firstHeaders = co_await _headers(json);
    HttpResponse first = co_await send(firstHeaders);
    if (first.status != 401)
        co_return first;
    const bool renewed = co_await renewAfter(usedToken);
    if (!renewed)
        co_return first;
    const HeaderPairs secondHeaders = co_await _headers(json);
    HttpResponse second = co_await send(secondHeaders);
    co_return second;
}

QCoro::Task<HttpResponse> ApiService::sendJson(const QByteArray &verb, const QUrl &url,
                                               const std::optional<QByteArray> &body, bool json)
{
    // Named, not a temporary: GCC 12 destroys a capturing lambda written inside a
    // co_await expression twice.
    const SendStep step
        = [this, verb, url, body](const HeaderPairs &headers) { return sendRaw(verb, url, headers, body); };
    const HttpResponse response = co_await sendWithRenewal(step, json);
    co_return response;
}

QCoro::Task<HttpResponse> ApiService::_get(const QUrl &uri)
{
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
    const std::optional<QString> refresh = co_await m_session.refreshToken();
    if (!refresh || refresh->isEmpty())
        co_return false;
    const Json body = Json::object({{QStringLiteral("refresh_token"), *refresh}});
    const HttpResponse response
        = co_await sendRaw("POST", address(QStringLiteral("/api/auth/refresh")), jsonOnlyHeaders(), body.toJson());
    if (response.status != 200) {
        co_await m_session.clear();
        co_return false;
    }
    const QJsonObject answer = objectOf(response);
    const QString access = jsonread::requiredText(answer, QStringLiteral("access_token"));
    const QString renewed = jsonread::requiredText(answer, QStringLiteral("refresh_token"));
    co_await m_session.saveTokens(access, renewed);
    co_return true;
}

QString ApiService::_message(const HttpResponse &response, const QString &fallback)
{
    const QString generic = QStringLiteral("%1 (%2)").arg(fallback).arg(response.status);
    const std::optional<QString> text = response.text();
    if (!text)
        return generic;
    return detailTextForm(*text, QStringLiteral("detail")).value_or(generic);
}

void ApiService::expectStatus(const HttpResponse &response, const QString &fallback, int expected)
{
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

QList<FindItem> ApiService::findsOf(const HttpResponse &response)
{
    QList<FindItem> finds;
    for (const QJsonValue &element : arrayOf(response))
        finds.append(FindItem::fromJson(jsonread::asObject(element, QStringLiteral("ett fynd i listan"))));
    return finds;
}

QCoro::Task<UserProfile> ApiService::signIn(const QString &path, const Json &body, const QString &fallback)
{
    const HttpResponse response = co_await sendRaw("POST", address(path), jsonOnlyHeaders(), body.toJson());
    expectStatus(response, fallback);
    const QJsonObject answer = objectOf(response);
    const QString access = jsonread::requiredText(answer, QStringLiteral("access_token"));
    const QString refresh = jsonread::requiredText(answer, QStringLiteral("refresh_token"));
    co_await m_session.saveTokens(access, refresh);
    co_return UserProfile::fromJson(
        jsonread::asObject(answer.value(QStringLiteral("user")), QStringLiteral("\"user\"")));
}

QCoro::Task<UserProfile> ApiService::login(const QString &password, const QString &username)
{
    const Json body = Json::object({{QStringLiteral("username"), username}, {QStringLiteral("password"), password}});
    co_return co_await signIn(QStringLiteral("/api/auth/login"), body, QStringLiteral("Inloggningen misslyckades"));
}

QCoro::Task<UserProfile> ApiService::activateAccount(const QString &activationToken, const QString &password)
{
    const Json body
        = Json::object({{QStringLiteral("activation_token"), activationToken}, {QStringLiteral("password"), password}});
    co_return co_await signIn(QStringLiteral("/api/auth/activate"), body, QStringLiteral("Kunde inte aktivera kontot"));
}

QCoro::Task<UserProfile> ApiService::me()
{
    const HttpResponse response = co_await _get(address(QStringLiteral("/api/auth/me")));
    expectStatus(response, QStringLiteral("Kunde inte läsa profilen"));
    co_return UserProfile::fromJson(objectOf(response));
}

QCoro::Task<bool> ApiService::healthCheck()
{
    const HttpResponse response
        = co_await sendRaw("GET", address(QStringLiteral("/health")), HeaderPairs(), std::nullopt, 5000);
    co_return response.status == 200;
}
