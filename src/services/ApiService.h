#pragma once

#include "Export.h"
#include "models/Errors.h"
#include "models/FindItem.h"
#include "models/Json.h"
#include "models/UserProfile.h"
#include "services/HttpResponse.h"
#include "services/SessionService.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QUrl>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class OfflineCache;
class QHttpMultiPart;
class QNetworkAccessManager;

// No answer came at all: the server could not be reached (nothing listens, the name
// does not resolve, the computer sleeps). A refusal is an answer and never this.
class PLOCKTORN_EXPORT UnreachableError : public NetworkError {
public:
    using NetworkError::NetworkError;
};

using HeaderPairs = QList<QPair<QByteArray, QByteArray>>;

// The one client of the household server. Holds only the base address and a token
// store (and, for a signed-in user, where the answers to the find reads are kept);
// every operation builds its request here, renews the access token once on
// a 401 and turns a refused request into a MessageError. It may be deleted at any
// time: what its running operations use is shared with them and lives until the
// last one ends.
class PLOCKTORN_EXPORT ApiService : public QObject {
    Q_OBJECT
public:
    ApiService(QString baseUrl, SessionService session, QObject *parent = nullptr);

    ~ApiService() override;

    QString baseUrl() const;
    SessionService session() const;

    // Whether a failure means the server could not be reached (no answer, or none in
    // time), as opposed to a refusal or a broken answer.
    static bool unreachable(const std::exception_ptr &failure);

    // Every GET answer that the cache keeps (200, or 404 for "none") is written to it.
    void keepAnswersIn(std::shared_ptr<OfflineCache> cache);
    const std::shared_ptr<OfflineCache> &answerCache() const;
    // A client that sends nothing: its GETs are answered from this client's cache, as
    // the server last answered them, and anything not kept fails as unreachable.
    std::unique_ptr<ApiService> keptReplay() const;
    // For a replay: when the oldest answer it served was kept.
    std::optional<QDateTime> oldestServed() const;

    // Nothing waits for ever, but slow is not dead: an answer may take this long to
    // begin (AI drafts, marketplace tests, analyses are computed before the first
    // byte), and once an answer or an upload is under way, a pause of idleMs without
    // progress aborts it. Tests shorten both.
    struct TransferBounds {
        int answerWaitMs = 5 * 60'000;
        int idleMs = 60'000;
    };
    TransferBounds transferBounds() const;
    void setTransferBounds(TransferBounds bounds);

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

    // Endpoint operations take their arguments by value: a coroutine frame must not
    // hold references to a caller's temporaries.

    // ---- Finds, images and book lists ----------------------------------------------
    QCoro::Task<QList<FindItem>> listFinds(qint64 ownerId);
    QCoro::Task<FindItem> getFind(QString publicId);
    QCoro::Task<FindItem> updateFind(QString publicId, Json changes);
    // A non-empty idempotencyKey goes out as the Idempotency-Key header: a server that
    // knows it answers a repeat with the find it already made for that key.
    QCoro::Task<FindItem> createFind(qint64 ownerId, QString kind, std::optional<double> askingPrice,
                                     std::optional<double> capturedLatitude, std::optional<double> capturedLongitude,
                                     QString purchaseState, QString idempotencyKey = QString());
    QCoro::Task<FindItem> setSingleObjectOverride(QString publicId, bool enabled);
    QCoro::Task<QJsonObject> sendFindToWorkshop(QString publicId);
    QCoro::Task<QJsonObject> mapPlaceSuggestions(double latitude, double longitude);

    // A non-empty idempotencyKey goes out as the Idempotency-Key header, on every repeat
    // too: a server that knows it answers a repeat with the image it already stored.
    QCoro::Task<> uploadImage(QString publicId, QString path, std::optional<qint64> candidateId = std::nullopt,
                              bool triggerQuick = true, QString idempotencyKey = QString());
    QCoro::Task<QList<QJsonObject>> listImages(QString publicId);
    QCoro::Task<HttpResponse> imageFile(QString publicId, qint64 imageId);
    QCoro::Task<QByteArray> imageBytes(QString publicId, qint64 imageId);
    QCoro::Task<std::optional<QByteArray>> findThumbnail(QString publicId);
    QCoro::Task<QByteArray> imageThumbnail(QString publicId, qint64 imageId);

    QCoro::Task<> queueAnalysis(QString publicId);
    QCoro::Task<std::optional<QJsonObject>> analysisJobStatus(QString publicId);
    QCoro::Task<std::optional<QJsonObject>> deepAnalysisStatus(QString publicId);
    QCoro::Task<QJsonObject> queueDeepAnalysis(QString publicId, bool force);
    QCoro::Task<QList<QJsonObject>> findAiHistory(QString publicId);
    QCoro::Task<QList<QJsonObject>> listFindCandidates(QString publicId);
    QCoro::Task<QJsonObject> analyzeFindCandidate(QString publicId, qint64 candidateId);
    QCoro::Task<QJsonObject> updateFindCandidate(QString publicId, qint64 candidateId, QString decision);
    QCoro::Task<FindItem> promoteFindCandidate(QString publicId, qint64 candidateId,
                                               std::optional<double> purchasePrice);
    QCoro::Task<QList<QJsonObject>> listComponentCandidates(QString publicId);

    QCoro::Task<> trashFind(QString publicId);
    QCoro::Task<QList<FindItem>> listTrash();
    QCoro::Task<> restoreFind(QString publicId);
    QCoro::Task<> permanentlyDeleteFind(QString publicId);

    QCoro::Task<QList<QJsonObject>> listBookEntries(qint64 userId);
    // An empty author is sent as null.
    QCoro::Task<> createBookEntry(qint64 userId, QString title, QString author, QString listType);

    // ---- Sales and marketplace -----------------------------------------------------
    QCoro::Task<QList<QJsonObject>> listSaleDrafts();
    QCoro::Task<QJsonObject> getSaleDraft(qint64 saleId);
    QCoro::Task<QJsonObject> createSaleDraft(QString publicId);
    QCoro::Task<QJsonObject> generateSaleDraft(QString publicId);
    QCoro::Task<QJsonObject> updateSaleDraft(qint64 saleId, Json changes);
    QCoro::Task<QJsonObject> updateSaleImages(qint64 saleId, QList<qint64> imageIds);
    QCoro::Task<QByteArray> salePackage(qint64 saleId);
    QCoro::Task<QJsonObject> markSaleSold(qint64 saleId, double salePrice,
                                          std::optional<double> platformFee = std::nullopt,
                                          std::optional<double> sellerShippingCost = std::nullopt,
                                          std::optional<double> otherCosts = std::nullopt);
    QCoro::Task<QJsonObject> salesStatistics();

    QCoro::Task<QJsonObject> traderaStatus();
    // The login address, or an empty text when the server gives none.
    QCoro::Task<QString> startTraderaAuth();
    QCoro::Task<QJsonObject> verifyTradera();
    QCoro::Task<> disconnectTradera();
    QCoro::Task<QList<QJsonObject>> searchTraderaCategories(QString query);
    QCoro::Task<QJsonObject> traderaListingOptions(qint64 categoryId);
    QCoro::Task<QJsonObject> traderaShippingSuggestions(qint64 categoryId, double heightCm, double lengthCm,
                                                        double weightG, double widthCm);
    QCoro::Task<QJsonObject> testTraderaDraft(qint64 saleId);

    // ---- Administration, AI, system and recovery -----------------------------------
    QCoro::Task<QList<QJsonObject>> adminListUsers();
    QCoro::Task<QJsonObject> adminCreateMember(QString username, QString displayName, bool simpleMode,
                                               bool electronicsEnabled);
    QCoro::Task<> adminSetActive(qint64 userId, bool isActive);
    QCoro::Task<QJsonObject> adminIssueActivation(qint64 userId);

    QCoro::Task<QJsonObject> aiBudgetStatus();
    QCoro::Task<QJsonObject> updateAiMonthlyBudget(double monthlyBudgetSek);
    QCoro::Task<QJsonObject> myAiCreditStatus();

    QCoro::Task<QJsonObject> systemStatus();
    QCoro::Task<QJsonObject> shutdownServer(bool whenIdle);
    QCoro::Task<QJsonObject> cancelServerShutdown();

    // The short time-outs of the health check and of the recovery channel beside the
    // API (authorised with the refresh token in the body, never renewed). Tests shorten them.
    struct ShortLimits {
        int healthMs = 5'000;
        int recoveryStatusMs = 5'000;
        int recoveryActionMs = 8'000;
    };
    ShortLimits shortLimits;
    QCoro::Task<QJsonObject> recoveryStatus();
    QCoro::Task<QJsonObject> recoveryRestart();
    QCoro::Task<QJsonObject> recoveryReboot();
    QCoro::Task<QJsonObject> recoveryShutdown();
    QCoro::Task<QJsonObject> _recoveryAction(QString action);

protected:
    // Sends one request with the given headers; the renewal rule may call it twice.
    using SendStep = std::function<QCoro::Task<HttpResponse>(const HeaderPairs &headers)>;
    // Pass a named step: GCC 12 destroys a capturing lambda written inside a co_await
    // twice. A step may run after the client is gone, so it must not capture `this`:
    // build it with sendStep, or capture transferBounds() and call transfer.
    QCoro::Task<HttpResponse> sendWithRenewal(SendStep send, bool json);
    SendStep sendStep(const QByteArray &verb, const QUrl &url, const std::optional<QByteArray> &body) const;

    // One exchange on the network. timeoutMs > 0 bounds the whole exchange. A redirect
    // within the same origin is followed; without followRedirects it is the answer.
    // Bytes of an upload sent so far (total is -1 while unknown).
    using UploadProgress = std::function<void(qint64 sent, qint64 total)>;
    static QCoro::Task<HttpResponse> transfer(TransferBounds bounds, QByteArray verb, QUrl url, HeaderPairs headers,
                                              std::optional<QByteArray> body, int timeoutMs = 0,
                                              QHttpMultiPart *multipart = nullptr, UploadProgress progress = {},
                                              bool followRedirects = true);
    // Throws unless the address may be sent to (http or https, plain http only to this computer).
    static void checkAddress(const QUrl &url);
    // transfer with this client's bounds.
    QCoro::Task<HttpResponse> sendRaw(const QByteArray &verb, const QUrl &url, const HeaderPairs &headers,
                                      const std::optional<QByteArray> &body, int timeoutMs = 0,
                                      QHttpMultiPart *multipart = nullptr) const;
    QCoro::Task<HttpResponse> sendJson(const QByteArray &verb, const QUrl &url, const std::optional<QByteArray> &body,
                                       bool json);

    // Throws MessageError with _message(response, fallback) unless the status is expected.
    static void expectStatus(const HttpResponse &response, const QString &fallback, int expected = 200);
    static QJsonObject objectOf(const HttpResponse &response);
    static QJsonArray arrayOf(const HttpResponse &response);
    static QList<FindItem> findsOf(const HttpResponse &response);
    // The bytes of a file answer (image, package); an empty one is a failure.
    static QByteArray fileOf(const HttpResponse &response);

    // ---- Shared by the endpoint operations -----------------------------------------
    // Sends through the request operation of the verb (renewal included); a body is
    // sent as JSON.
    QCoro::Task<HttpResponse> exchange(const QByteArray &verb, const QUrl &url, const std::optional<Json> &body);
    // As exchange, and refuses every status but 200 with fallback.
    QCoro::Task<HttpResponse> accepted(const QByteArray &verb, const QString &path, const QString &fallback,
                                       const QueryItems &query = QueryItems(),
                                       const std::optional<Json> &body = std::nullopt);
    // As accepted for a GET, but a 404 gives no answer instead of an error.
    QCoro::Task<std::optional<HttpResponse>> acceptedOrAbsent(const QString &path, const QString &fallback,
                                                              const QueryItems &query = QueryItems());
    // A JSON list whose every element is an object.
    static QList<QJsonObject> objectsOf(const QJsonValue &value, const QString &what);

private:
    // The construction values and the renewal in flight, shared with every running
    // operation.
    struct Core;
    using CorePtr = std::shared_ptr<Core>;

    QCoro::Task<UserProfile> signIn(QString path, Json body, QString fallback);
    static QCoro::Task<HttpResponse> renewing(CorePtr core, SendStep send, bool json);
    // The access token to repeat a refused request with, or none: no repeat.
    static QCoro::Task<std::optional<QString>> renewAfter(CorePtr core, std::optional<QString> usedToken);
    // _refresh, giving the new access token.
    static QCoro::Task<std::optional<QString>> refreshSession(CorePtr core);
    static QCoro::Task<bool> refreshed(CorePtr core);
    static HeaderPairs headersFor(const std::optional<QString> &token, bool json);
    static QCoro::Task<HttpResponse> sendUpload(TransferBounds bounds, QUrl url, QString path, HeaderPairs headers,
                                                UploadProgress progress);

    CorePtr m_core;

Q_SIGNALS:
    // Bytes of a multipart upload sent so far (total is -1 while unknown).
    void uploadProgress(const QUrl &url, qint64 sent, qint64 total);
    // The server refused to renew the session: the tokens are gone.
    void sessionEnded();
};

// The network access manager of the UI thread: no cookies, same-origin redirects only.
PLOCKTORN_EXPORT QNetworkAccessManager *networkAccessManager();
// The description of a transfer that failed without an answer.
PLOCKTORN_EXPORT QString networkErrorText(QNetworkReply *reply);
PLOCKTORN_EXPORT QString networkErrorText(QNetworkReply::NetworkError error, const QString &host);
// The failure of an answer that broke off after it had begun.
PLOCKTORN_EXPORT QString incompleteAnswerText();
// A wait as shown in failures: "5 minuter", "60 sekunder", "1 sekund".
PLOCKTORN_EXPORT QString durationText(int ms);
