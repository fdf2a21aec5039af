/*
 * Holds the request helpers that the endpoint calls share, and the calls for finds, images,
 * analyses, candidates, trash and book lists. A call builds its path and body and hands them to
 * accepted, which goes through exchange to the sender for the verb and lets expectStatus judge the
 * answer; the JSON is then turned into finds or plain objects. acceptedOrAbsent is the variant
 * where 404 is an answer and not an error. Creating a find and uploading an image build their own
 * send steps, because they add an idempotency key or stream a file.
 */
#include "services/ApiService.h"

#include "models/Errors.h"
#include "models/JsonRead.h"
#include "services/FileUpload.h"

#include <QPointer>

namespace {

// The parts are joined unchanged, so rest must bring its own slash: "abc" and "/trash" give
// /api/finds/abc/trash.
QString findPath(const QString &publicId, const QString &rest = QString())
{
    return QStringLiteral("/api/finds/") + publicId + rest;
}

QString imagePath(const QString &publicId, qint64 imageId, const QString &rest)
{
    // The rest is added after arg() has run, so a percent sign in it is not taken for a
    // placeholder. "abc", 7 and "/file" give /api/finds/abc/images/7/file.
    return findPath(publicId, QStringLiteral("/images/%1").arg(imageId) + rest);
}

// Without a rest the path names the candidate itself, as the update of a decision needs:
// /api/finds/abc/candidates/3.
QString candidatePath(const QString &publicId, qint64 candidateId, const QString &rest = QString())
{
    return findPath(publicId, QStringLiteral("/candidates/%1").arg(candidateId) + rest);
}

} // namespace

// ---- Shared by the endpoint operations ---------------------------------------------

QCoro::Task<HttpResponse> ApiService::exchange(const QByteArray &verb, const QUrl &url, const std::optional<Json> &body)
{
    // Turned into bytes here and kept in this coroutine's frame, so they last until the answer has
    // come.
    const std::optional<QByteArray> bytes = body ? std::optional<QByteArray>(body->toJson()) : std::nullopt;
    // GET and DELETE have nowhere to put a body: one given with them is dropped without a word.
    if (verb == "GET")
        co_return co_await _get(url);
    if (verb == "DELETE")
        co_return co_await _delete(url);
    // PUT and PATCH send an empty body when none is given; POST below is told apart by its flag.
    if (verb == "PUT")
        co_return co_await _put(url, bytes.value_or(QByteArray()));
    if (verb == "PATCH")
        co_return co_await _patch(url, bytes.value_or(QByteArray()));
    // Reached by every verb not named above, so a new verb needs its own branch or it goes out as
    // a POST.
    co_return co_await _post(url, bytes, body.has_value());
}

// The parameters are references, also to temporaries made by the caller. They live only to the end
// of the caller's full expression, so the returned task must be awaited in the same expression and
// not stored for later.
QCoro::Task<HttpResponse> ApiService::accepted(const QByteArray &verb, const QString &path, const QString &fallback,
                                               const QueryItems &query, const std::optional<Json> &body)
{
    HttpResponse response = co_await exchange(verb, address(path, query), body);
    // The response reaches the caller only when expectStatus returns, so callers read the body
    // without looking at the status. The fallback is the Swedish text for a failure of this call.
    expectStatus(response, fallback);
    co_return response;
}

QCoro::Task<std::optional<HttpResponse>> ApiService::acceptedOrAbsent(const QString &path, const QString &fallback,
                                                                      const QueryItems &query)
{
    HttpResponse response = co_await _get(address(path, query));
    // Must come before expectStatus, which would otherwise get the 404 as a failed request. Other
    // statuses are judged as usual.
    if (response.status == 404)
        co_return std::nullopt;
    expectStatus(response, fallback);
    co_return response;
}

QList<QJsonObject> ApiService::objectsOf(const QJsonValue &value, const QString &what)
{
    QList<QJsonObject> objects;
    // Each element is checked on its own, named by its list: for "bildlistan" the label is "ett
    // element i bildlistan". An empty array gives an empty list.
    for (const QJsonValue &element : jsonread::asArray(value, what))
        objects.append(jsonread::asObject(element, QStringLiteral("ett element i %1").arg(what)));
    return objects;
}

// ---- Finds -------------------------------------------------------------------------

QCoro::Task<QList<FindItem>> ApiService::listFinds(qint64 ownerId)
{
    // The owner is a query item, so address() puts it after the path and the path itself stays the
    // same for every owner.
    const QueryItems query{{QStringLiteral("owner_id"), QString::number(ownerId)}};
    co_return findsOf(
        co_await accepted("GET", QStringLiteral("/api/finds"), QStringLiteral("Kunde inte läsa fynd"), query));
}

QCoro::Task<FindItem> ApiService::getFind(QString publicId)
{
    const HttpResponse response
        = co_await accepted("GET", findPath(publicId), QStringLiteral("Kunde inte läsa fyndet"));
    co_return FindItem::fromJson(objectOf(response));
}

// Sends just the changes the caller put together. The find returned is read from the server's
// answer, so it also holds what the server itself altered.
QCoro::Task<FindItem> ApiService::updateFind(QString publicId, Json changes)
{
    const HttpResponse response = co_await accepted(
        "PATCH", findPath(publicId), QStringLiteral("Kunde inte uppdatera fyndet"), QueryItems(), changes);
    co_return FindItem::fromJson(objectOf(response));
}

// The key lets the server recognise a repeated request as the same one. A caller that tries again
// after a lost answer must pass the same key, or a second find may be made.
QCoro::Task<FindItem> ApiService::createFind(qint64 ownerId, QString kind, std::optional<double> askingPrice,
                                             std::optional<double> capturedLatitude,
                                             std::optional<double> capturedLongitude, QString purchaseState,
                                             QString idempotencyKey)
{
    const Json body = Json::object({
        {QStringLiteral("owner_id"), ownerId},
        {QStringLiteral("kind"), kind},
        {QStringLiteral("asking_price"), askingPrice},
        {QStringLiteral("captured_latitude"), capturedLatitude},
        {QStringLiteral("captured_longitude"), capturedLongitude},
        {QStringLiteral("purchase_state"), purchaseState},
    });
    const QUrl url = address(QStringLiteral("/api/finds"));
    // Serialised once, outside the step, so a repeated send carries exactly the same bytes under
    // the same key.
    const QByteArray bytes = body.toJson();
    const QByteArray key = idempotencyKey.toUtf8();
    // Named, not written inside the co_await: see sendWithRenewal. The repeat after a
    // renewal carries the same key.
    const SendStep step = [bounds = transferBounds(), url, bytes, key](const HeaderPairs &headers) {
        HeaderPairs all = headers;
        // An empty key means none: the header is left out, not sent empty.
        if (!key.isEmpty())
            all.append(qMakePair(QByteArray("Idempotency-Key"), key));
        return transfer(bounds, "POST", url, all, bytes);
    };
    const HttpResponse response = co_await sendWithRenewal(step, true);
    expectStatus(response, QStringLiteral("Kunde inte skapa fynd"));
    co_return FindItem::fromJson(objectOf(response));
}

QCoro::Task<FindItem> ApiService::setSingleObjectOverride(QString publicId, bool enabled)
{
    // The wanted state is sent, not a toggle, so asking twice for the same value asks for the same
    // result.
    const Json body = Json::object({{QStringLiteral("enabled"), enabled}});
    const HttpResponse response
        = co_await accepted("PATCH", findPath(publicId, QStringLiteral("/single-object-override")),
                            QStringLiteral("Kunde inte ändra objektgrupperingen"), QueryItems(), body);
    co_return FindItem::fromJson(objectOf(response));
}

QCoro::Task<QJsonObject> ApiService::sendFindToWorkshop(QString publicId)
{
    co_return objectOf(co_await accepted("POST", findPath(publicId, QStringLiteral("/send-to-workshop")),
                                         QStringLiteral("Kunde inte skicka fyndet till Skruvbo")));
}

QCoro::Task<QJsonObject> ApiService::mapPlaceSuggestions(double latitude, double longitude)
{
    const Json body = Json::object({
        {QStringLiteral("latitude"), latitude},
        {QStringLiteral("longitude"), longitude},
        {QStringLiteral("radius_m"), 500.0},
    });
    co_return objectOf(co_await accepted("POST", QStringLiteral("/api/maps/place-suggestions"),
                                         QStringLiteral("Kunde inte föreslå butik från fotoplatsen"), QueryItems(),
                                         body));
}

// ---- Images ------------------------------------------------------------------------

QCoro::Task<HttpResponse> ApiService::sendUpload(TransferBounds bounds, QUrl url, QString path, HeaderPairs headers,
                                                 UploadProgress progress)
{
    // Checked before postFile is given the address and the file.
    checkAddress(url);
    // Opened anew for every attempt: a repeat after a renewal reads the file again.
    co_return co_await postFile(bounds, url, headers, path, progress);
}

// Streams the file from its path, so the file must stay in place until the call has ended,
// including a possible second attempt.
QCoro::Task<> ApiService::uploadImage(QString publicId, QString path, std::optional<qint64> candidateId,
                                      bool triggerQuick, QString idempotencyKey)
{
    QueryItems query;
    if (candidateId)
        query.append(qMakePair(QStringLiteral("candidate_id"), QString::number(*candidateId)));
    // Only the exception is sent; with true the item is left out and the server's default applies.
    // Candidate 5 with triggerQuick false gives ?candidate_id=5&trigger_quick=false.
    if (!triggerQuick)
        query.append(qMakePair(QStringLiteral("trigger_quick"), QStringLiteral("false")));
    const QUrl url = address(findPath(publicId, QStringLiteral("/images")), query);

    // Named, not written inside the co_await: see sendWithRenewal.
    // Progress goes to this client only while it exists.
    const UploadProgress progress = [self = QPointer<ApiService>(this), url](qint64 sent, qint64 total) {
        if (self)
            Q_EMIT self->uploadProgress(url, sent, total);
    };
    const QByteArray key = idempotencyKey.toUtf8();
    // The path is captured, not the file's contents, so a large image is not held in memory by the
    // step.
    const SendStep step = [bounds = transferBounds(), url, path, progress, key](const HeaderPairs &headers) {
        HeaderPairs all = headers;
        if (!key.isEmpty())
            all.append(qMakePair(QByteArray("Idempotency-Key"), key));
        return sendUpload(bounds, url, path, all, progress);
    };
    const HttpResponse response = co_await sendWithRenewal(step, false);
    // Judged here and not by expectStatus: only 200 passes, and the message shows both the status
    // and the server's own text.
    if (response.status != 200)
        throw MessageError(QStringLiteral("Bilduppladdning misslyckades: %1 %2")
                               .arg(response.status)
                               .arg(QString::fromUtf8(response.body)));
}

QCoro::Task<QList<QJsonObject>> ApiService::listImages(QString publicId)
{
    const HttpResponse response = co_await accepted("GET", findPath(publicId, QStringLiteral("/images")),
                                                    QStringLiteral("Kunde inte läsa bilder"));
    const QList<QJsonObject> images = objectsOf(response.json(), QStringLiteral("bildlistan"));
    // Every image path is built from this id.
    for (const QJsonObject &image : images)
        jsonread::requiredInteger(image, QStringLiteral("id"));
    co_return images;
}

// Returns the response with its status unchecked. Callers must judge it before using the body, as
// imageBytes does.
QCoro::Task<HttpResponse> ApiService::imageFile(QString publicId, qint64 imageId)
{
    co_return co_await _get(address(imagePath(publicId, imageId, QStringLiteral("/file"))));
}

QCoro::Task<QByteArray> ApiService::imageBytes(QString publicId, qint64 imageId)
{
    const HttpResponse response = co_await imageFile(publicId, imageId);
    // Has to stand before fileOf, or the body of an error answer could be taken for an image.
    expectStatus(response, QStringLiteral("Kunde inte läsa bilden"));
    co_return fileOf(response);
}

QCoro::Task<std::optional<QByteArray>> ApiService::findThumbnail(QString publicId)
{
    // Asks for a smaller size than imageThumbnail, 360 against 720.
    const QueryItems query{{QStringLiteral("size"), QStringLiteral("360")}};
    // 404: the find has no image yet.
    const std::optional<HttpResponse> response = co_await acceptedOrAbsent(
        findPath(publicId, QStringLiteral("/thumbnail")), QStringLiteral("Kunde inte läsa miniatyrbild"), query);
    co_return response ? std::optional<QByteArray>(fileOf(*response)) : std::nullopt;
}

// Has no absent case, unlike findThumbnail: the caller names a certain image, so a 404 goes to
// expectStatus like other statuses.
QCoro::Task<QByteArray> ApiService::imageThumbnail(QString publicId, qint64 imageId)
{
    const QueryItems query{{QStringLiteral("size"), QStringLiteral("720")}};
    const HttpResponse response = co_await accepted("GET", imagePath(publicId, imageId, QStringLiteral("/thumbnail")),
                                                    QStringLiteral("Kunde inte läsa miniatyrbild"), query);
    co_return fileOf(response);
}

// ---- Analyses, candidates and components -------------------------------------------

QCoro::Task<> ApiService::queueAnalysis(QString publicId)
{
    // Returns once the server has answered the request; how the job goes is asked for with
    // analysisJobStatus.
    co_await accepted("POST", findPath(publicId, QStringLiteral("/analyze")), QStringLiteral("Kunde inte köa analys"));
}

QCoro::Task<std::optional<QJsonObject>> ApiService::analysisJobStatus(QString publicId)
{
    // 404: no job.
    const std::optional<HttpResponse> response = co_await acceptedOrAbsent(
        findPath(publicId, QStringLiteral("/analysis-job")), QStringLiteral("Kunde inte läsa Snabbkollens jobbstatus"));
    // Callers can tell "no job" from a job by the empty optional; a failure is never reported that
    // way.
    co_return response ? std::optional<QJsonObject>(objectOf(*response)) : std::nullopt;
}

QCoro::Task<std::optional<QJsonObject>> ApiService::deepAnalysisStatus(QString publicId)
{
    // 404: never asked for.
    const std::optional<HttpResponse> response = co_await acceptedOrAbsent(
        findPath(publicId, QStringLiteral("/deep-analysis")), QStringLiteral("Kunde inte läsa analysstatus"));
    co_return response ? std::optional<QJsonObject>(objectOf(*response)) : std::nullopt;
}

QCoro::Task<QJsonObject> ApiService::queueDeepAnalysis(QString publicId, bool force)
{
    // Sent as a word in both cases, so the server's default never decides. The value goes in the
    // query and the POST has no body.
    const QueryItems query{{QStringLiteral("force"), force ? QStringLiteral("true") : QStringLiteral("false")}};
    co_return objectOf(co_await accepted("POST", findPath(publicId, QStringLiteral("/deep-analysis")),
                                         QStringLiteral("Kunde inte starta fördjupad analys"), query));
}

QCoro::Task<QList<QJsonObject>> ApiService::findAiHistory(QString publicId)
{
    const std::optional<HttpResponse> response = co_await acceptedOrAbsent(
        findPath(publicId, QStringLiteral("/ai-history")), QStringLiteral("Kunde inte läsa AI-historik"));
    // Here a 404 becomes an empty list, so callers cannot tell a missing history from one without
    // entries.
    co_return response ? objectsOf(response->json(), QStringLiteral("AI-historiken")) : QList<QJsonObject>();
}

QCoro::Task<QList<QJsonObject>> ApiService::listFindCandidates(QString publicId)
{
    const HttpResponse response = co_await accepted("GET", findPath(publicId, QStringLiteral("/candidates")),
                                                    QStringLiteral("Kunde inte läsa spaningsobjekt"));
    co_return objectsOf(response.json(), QStringLiteral("spaningsobjekten"));
}

QCoro::Task<QJsonObject> ApiService::analyzeFindCandidate(QString publicId, qint64 candidateId)
{
    // Returns the server's answer as a plain object; unlike queueAnalysis, which drops the body,
    // this one gives the caller something to show.
    co_return objectOf(co_await accepted("POST", candidatePath(publicId, candidateId, QStringLiteral("/analyze")),
                                         QStringLiteral("Kunde inte analysera spaningsobjektet")));
}

QCoro::Task<QJsonObject> ApiService::updateFindCandidate(QString publicId, qint64 candidateId, QString decision)
{
    // The word is passed on as given, with no check on this side.
    const Json body = Json::object({{QStringLiteral("decision"), decision}});
    co_return objectOf(co_await accepted("PATCH", candidatePath(publicId, candidateId),
                                         QStringLiteral("Kunde inte uppdatera spaningsobjektet"), QueryItems(), body));
}

// The find returned is read from the answer and need not have the publicId passed in, which names
// the find the candidate belongs to.
QCoro::Task<FindItem> ApiService::promoteFindCandidate(QString publicId, qint64 candidateId,
                                                       std::optional<double> purchasePrice)
{
    const Json body = Json::object({{QStringLiteral("purchase_price"), purchasePrice}});
    const HttpResponse response
        = co_await accepted("POST", candidatePath(publicId, candidateId, QStringLiteral("/promote")),
                            QStringLiteral("Kunde inte skapa eget fynd av objektet"), QueryItems(), body);
    co_return FindItem::fromJson(objectOf(response));
}

QCoro::Task<QList<QJsonObject>> ApiService::listComponentCandidates(QString publicId)
{
    // The path ends in "components", though the call speaks of candidates; these are not the
    // entries that listFindCandidates reads.
    const HttpResponse response = co_await accepted("GET", findPath(publicId, QStringLiteral("/components")),
                                                    QStringLiteral("Kunde inte läsa komponentförslag"));
    co_return objectsOf(response.json(), QStringLiteral("komponentförslagen"));
}

// ---- Trash -------------------------------------------------------------------------

QCoro::Task<> ApiService::trashFind(QString publicId)
{
    co_await accepted("POST", findPath(publicId, QStringLiteral("/trash")),
                      QStringLiteral("Kunde inte flytta fyndet till papperskorgen"));
}

QCoro::Task<QList<FindItem>> ApiService::listTrash()
{
    // Yields the same FindItem type as listFinds, so the trash can be shown with the same fields.
    co_return findsOf(
        co_await accepted("GET", QStringLiteral("/api/finds/trash"), QStringLiteral("Kunde inte läsa papperskorgen")));
}

QCoro::Task<> ApiService::restoreFind(QString publicId)
{
    co_await accepted("POST", findPath(publicId, QStringLiteral("/restore")),
                      QStringLiteral("Kunde inte återställa fyndet"));
}

// Deletes a single find. Emptying the trash repeats it for each find, which is how one refusal can
// be counted without stopping the others.
QCoro::Task<> ApiService::permanentlyDeleteFind(QString publicId)
{
    co_await accepted("DELETE", findPath(publicId, QStringLiteral("/permanent")),
                      QStringLiteral("Kunde inte radera fyndet permanent"));
}

// ---- Book lists --------------------------------------------------------------------

QCoro::Task<QList<QJsonObject>> ApiService::listBookEntries(qint64 userId)
{
    const QueryItems query{{QStringLiteral("user_id"), QString::number(userId)}};
    const HttpResponse response = co_await accepted("GET", QStringLiteral("/api/booklists"),
                                                    QStringLiteral("Kunde inte läsa boklistan"), query);
    // The list types come mixed in one answer: only the user is sent as a filter, so sorting them
    // apart is left to the caller.
    co_return objectsOf(response.json(), QStringLiteral("boklistan"));
}

QCoro::Task<> ApiService::createBookEntry(qint64 userId, QString title, QString author, QString listType)
{
    const Json body = Json::object({
        {QStringLiteral("user_id"), userId},
        {QStringLiteral("title"), title},
        {QStringLiteral("author"), author.isEmpty() ? Json(nullptr) : Json(author)},
        {QStringLiteral("list_type"), listType},
    });
    // The answer's body is dropped, so the new entry's id is not known here; callers must list the
    // books again to get it.
    co_await accepted("POST", QStringLiteral("/api/booklists"), QStringLiteral("Kunde inte lägga till bok"),
                      QueryItems(), body);
}
