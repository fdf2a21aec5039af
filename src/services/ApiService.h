#pragma once

#include "Export.h"
#include "models/FindItem.h"
#include "models/Json.h"
#include "models/UserProfile.h"
#include "services/HttpResponse.h"
#include "services/SessionService.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QObject>
#include <QUrl>

#include <exception>
#include <functional>
#include <optional>

class QHttpMultiPart;
class QNetworkAccessManager;

using HeaderPairs = QList<QPair<QByteArray, QByteArray>>;

// The one client of the household server. Holds only the base address and a token
// store; every operation builds its request here, renews the access token once on
// a 401 and turns a refused request into a MessageError.
class PLOCKTORN_EXPORT ApiService : public QObject {
    Q_OBJECT
public:
    explicit ApiService(QString baseUrl, SessionService session = SessionService(), QObject *parent = nullptr);

    QString baseUrl() const { return m_baseUrl; }
    SessionService session() const { return m_session; }

    // A transfer that receives no byte for this long is aborted (a dead connection
    // must not leave a screen loading forever).
    static constexpr int idleTimeoutMs = 60'000;

    // ---- Request operations -------------------------------------------------------
    QUrl address(const QString &path, const QueryItems &query = {}) const;
    QCoro::Task<HeaderPairs> _headers(bool json = false);
    QCoro::Task<HttpResponse> _get(const QUrl &uri);
    QCoro::Task<HttpResponse> _post(const QUrl &uri, const std::optional<QByteArray> &body = std::nullopt,
                                    bool json = false);
    QCoro::Task<HttpResponse> _put(const QUrl &uri, const QByteArray &body);
    QCoro::Task<HttpResponse> _patch(const QUrl &uri, const QByteArray &body);
    QCoro::Task<HttpResponse> _delete(const QUrl &uri);
    QCoro::Task<bool> _refresh();
    static QString _message(const HttpResponse &response, const QString &fallback);

    // ---- Account ------------------------------------------------------------------
    QCoro::Task<UserProfile> login(const QString &password, const QString &username);
    QCoro::Task<UserProfile> activateAccount(const QString &activationToken, const QString &password);
    QCoro::Task<UserProfile> me();
    QCoro::Task<bool> healthCheck();

protected:
    // Sends one request with the given headers; the renewal rule may call it twice.
    using SendStep = std::function<QCoro::Task<HttpResponse>(const HeaderPairs &headers)>;
    QCoro::Task<HttpResponse> sendWithRenewal(SendStep send, bool json);

    // One exchange on the network. timeoutMs > 0 bounds the whole exchange.
    QCoro::Task<HttpResponse> sendRaw(const QByteArray &verb, const QUrl &url, const HeaderPairs &headers,
                                      const std::optional<QByteArray> &body, int timeoutMs = 0,
                                      QHttpMultiPart *multipart = nullptr);
    QCoro::Task<HttpResponse> sendJson(const QByteArray &verb, const QUrl &url, const std::optional<QByteArray> &body,
                                       bool json);

    // Throws MessageError with _message(response, fallback) unless the status is expected.
    static void expectStatus(const HttpResponse &response, const QString &fallback, int expected = 200);
    static QJsonObject objectOf(const HttpResponse &response);
    static QJsonArray arrayOf(const HttpResponse &response);
    static QList<FindItem> findsOf(const HttpResponse &response);

private:
    QCoro::Task<UserProfile> signIn(const QString &path, const Json &body, const QString &fallback);
    QCoro::Task<bool> renewAfter(const std::optional<QString> &usedToken);

    QString m_baseUrl;
    SessionService m_session;

    // One refresh in flight at a time; parallel 401s wait for it instead of sending
    // their own (a server that rotates refresh tokens would refuse the second).
    bool m_refreshing = false;
    bool m_refreshResult = false;
    std::exception_ptr m_refreshError;

Q_SIGNALS:
    void refreshFinished();
};

// The network access manager of the UI thread: no cookies, same-origin redirects only.
PLOCKTORN_EXPORT QNetworkAccessManager *networkAccessManager();
