/*
 * Builds a FindItem from one JSON object, reading each key with a jsonread helper. The values are
 * handled in three ways: kept as the helper gives them, replaced by a fallback when it gives none,
 * or read and then dropped. The item is filled in a local variable and returned at the end, so the
 * caller gets it only after every read has returned.
 */
#include "models/FindItem.h"

#include "models/JsonRead.h"

using namespace jsonread;

FindItem FindItem::fromJson(const QJsonObject &o)
{
    FindItem f;
    optionalNumberAsInteger(o, QStringLiteral("id")); // type tested only
    f.publicId = requiredText(o, QStringLiteral("public_id"));
    f.kind = requiredText(o, QStringLiteral("kind"));
    f.status = requiredText(o, QStringLiteral("status"));
    // No fallback here, so an item without a verdict stays distinguishable from one whose verdict
    // is an empty text.
    f.verdict = optionalText(o, QStringLiteral("verdict"));
    f.title = optionalText(o, QStringLiteral("title"));
    f.askingPrice = optionalReal(o, QStringLiteral("asking_price"));
    f.estimatedValueLow = optionalReal(o, QStringLiteral("estimated_value_low"));
    f.estimatedValueHigh = optionalReal(o, QStringLiteral("estimated_value_high"));
    f.quickSummary = optionalText(o, QStringLiteral("quick_summary"));
    f.fullAnalysis = optionalText(o, QStringLiteral("full_analysis"));
    f.isMultiObject = optionalBool(o, QStringLiteral("is_multi_object")).value_or(false);
    // Without a count the item gets 0, even if is_multi_object is true, because the two keys are
    // read independently. The cast narrows the helper's number to int.
    f.multiObjectCount = int(optionalNumberAsInteger(o, QStringLiteral("multi_object_count")).value_or(0));
    f.singleObjectOverride = optionalBool(o, QStringLiteral("single_object_override")).value_or(false);
    f.capturedLatitude = optionalReal(o, QStringLiteral("captured_latitude"));
    f.capturedLongitude = optionalReal(o, QStringLiteral("captured_longitude"));
    optionalText(o, QStringLiteral("source_place_id")); // type tested only
    f.sourcePlaceName = optionalText(o, QStringLiteral("source_place_name"));
    f.sourcePlaceAddress = optionalText(o, QStringLiteral("source_place_address"));
    // Items without these two keys get "unknown" and "undecided", so later code always finds a
    // word in both.
    f.purchaseState = optionalText(o, QStringLiteral("purchase_state")).value_or(QStringLiteral("unknown"));
    f.disposition = optionalText(o, QStringLiteral("disposition")).value_or(QStringLiteral("undecided"));
    f.purchasePrice = optionalReal(o, QStringLiteral("purchase_price"));
    f.salePrice = optionalReal(o, QStringLiteral("sale_price"));
    f.soldAt = optionalDateTime(o, QStringLiteral("sold_at"));
    f.deletedAt = optionalDateTime(o, QStringLiteral("deleted_at"));
    // The same key is read a second time, as microseconds since the epoch, so both fields describe
    // one moment and must be changed together.
    f.deletedAtMicros = optionalEpochMicroseconds(o, QStringLiteral("deleted_at"));
    f.isFavorite = optionalBool(o, QStringLiteral("is_favorite")).value_or(false);
    optionalNumberAsInteger(o, QStringLiteral("parent_find_id")); // type tested only
    optionalNumberAsInteger(o, QStringLiteral("source_candidate_id")); // type tested only
    f.createdAt = optionalDateTime(o, QStringLiteral("created_at"));
    return f;
}
