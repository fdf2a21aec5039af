/*
 * Stores and restores queued captures as JSON and makes changed copies of them. fromJson runs the
 * shared readers plus requiredTexts, and whatever ShapeError they throw leaves as a StoreError
 * that speaks of the upload queue. toJson writes the same keys that fromJson reads, so an entry
 * can be read back from its own output.
 */
#include "models/PendingFind.h"

#include "models/Errors.h"
#include "models/JsonRead.h"

#include <QJsonArray>

using namespace jsonread;

namespace {

// The readers speak of a server answer; here the text is our own stored queue.
[[noreturn]] void rethrowAsStoreError(const AppError &error)
{
    // Keeps what follows the first ": ", so "A: B: C" gives "B: C". A text without that separator
    // gives an empty detail, and the whole text is used instead.
    const QString detail = error.text().section(QStringLiteral(": "), 1);
    throw StoreError(
        QStringLiteral("Uppladdningskön kunde inte läsas: %1").arg(detail.isEmpty() ? error.text() : detail));
}

QStringList requiredTexts(const QJsonObject &o, const QString &key)
{
    // A missing member is undefined and so fails this test as well. An empty list passes, while a
    // single element that isn't a text rejects the whole list.
    const QJsonValue value = o.value(key);
    if (!value.isArray())
        throw ShapeError(QStringLiteral("fältet \"%1\" ska vara en lista av texter").arg(key));
    QStringList texts;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isString())
            throw ShapeError(QStringLiteral("fältet \"%1\" ska vara en lista av texter").arg(key));
        texts.append(element.toString());
    }
    return texts;
}

} // namespace

PendingFind PendingFind::copyWith(const Changes &changes) const
{
    PendingFind copy = *this;
    // The state is set without a test, so Changes has to carry it even when it stays the same.
    copy.state = changes.state;
    // An empty optional means "keep", so an id once set can't be cleared through this method.
    if (changes.serverPublicId)
        copy.serverPublicId = changes.serverPublicId;
    if (changes.uploadedImageCount)
        copy.uploadedImageCount = *changes.uploadedImageCount;
    if (changes.imagePaths)
        copy.imagePaths = *changes.imagePaths;
    if (changes.readyToSync)
        copy.readyToSync = *changes.readyToSync;
    // clearError wins when both it and a new error are given. A flag is needed because an empty
    // error already means that the old one stays.
    if (changes.clearError)
        copy.error.reset();
    else if (changes.error)
        copy.error = changes.error;
    return copy;
}

PendingFind PendingFind::fromJson(const QJsonObject &o)
{
    // Only ShapeError is translated; other exceptions pass through unchanged.
    try {
        PendingFind p;
        p.localId = requiredText(o, QStringLiteral("local_id"));
        p.ownerId = requiredInteger(o, QStringLiteral("owner_id"));
        p.kind = requiredText(o, QStringLiteral("kind"));
        p.imagePaths = requiredTexts(o, QStringLiteral("image_paths"));
        p.askingPrice = optionalReal(o, QStringLiteral("asking_price"));
        p.capturedLatitude = optionalReal(o, QStringLiteral("captured_latitude"));
        p.capturedLongitude = optionalReal(o, QStringLiteral("captured_longitude"));
        // Here and below, a missing member or null gets the value a new PendingFind starts with,
        // while a wrong type still throws.
        p.state = optionalText(o, QStringLiteral("state")).value_or(QStringLiteral("waiting"));
        p.serverPublicId = optionalText(o, QStringLiteral("server_public_id"));
        p.error = optionalText(o, QStringLiteral("error"));
        p.uploadedImageCount = optionalNumberAsInteger(o, QStringLiteral("uploaded_image_count")).value_or(0);
        p.readyToSync = optionalBool(o, QStringLiteral("ready_to_sync")).value_or(true);
        p.purchaseState = optionalText(o, QStringLiteral("purchase_state")).value_or(QStringLiteral("unknown"));
        return p;
    } catch (const ShapeError &e) {
        // The helper is marked noreturn, so this path needs no return value.
        rethrowAsStoreError(e);
    }
}

Json PendingFind::toJson() const
{
    Json::Array paths;
    for (const QString &path : imagePaths)
        paths.emplace_back(path);
    return Json::object({
        {QStringLiteral("local_id"), localId},
        {QStringLiteral("owner_id"), ownerId},
        {QStringLiteral("kind"), kind},
        {QStringLiteral("image_paths"), Json::array(std::move(paths))},
        {QStringLiteral("asking_price"), askingPrice},
        {QStringLiteral("captured_latitude"), capturedLatitude},
        {QStringLiteral("captured_longitude"), capturedLongitude},
        {QStringLiteral("state"), state},
        {QStringLiteral("server_public_id"), serverPublicId},
        {QStringLiteral("error"), error},
        {QStringLiteral("uploaded_image_count"), uploadedImageCount},
        {QStringLiteral("ready_to_sync"), readyToSync},
        {QStringLiteral("purchase_state"), purchaseState},
    });
}
