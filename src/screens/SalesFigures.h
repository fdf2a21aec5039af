#pragma once

#include "Export.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// Reading the sales screens' generic server objects (sale drafts, statistics) by key. A
// member of another kind than the one read counts as missing, so one odd member never
// hides a whole list.
namespace salesfigures {

// A number member in kronor; none when missing, null or not a number.
PLOCKTORN_EXPORT std::optional<double> amount(const QJsonObject &object, const QString &key);
// A count: a number with its fraction cut off; 0 when missing or not a number.
PLOCKTORN_EXPORT qint64 count(const QJsonObject &object, const QString &key);
// A draft's "status"; "draft" when missing or null.
PLOCKTORN_EXPORT QString status(const QJsonObject &draft);
// A draft's "public_id" in text form; empty when missing.
PLOCKTORN_EXPORT QString publicId(const QJsonObject &draft);
// "title" unless blank, else "source_title" unless blank, else the public id.
PLOCKTORN_EXPORT QString title(const QJsonObject &draft);
// Sale price less purchase price, platform fee, own shipping and other costs (a missing
// cost counts as 0); none unless both the sale and the purchase price are known.
PLOCKTORN_EXPORT std::optional<double> net(const QJsonObject &draft);
// When the draft was sold; none when it has no readable "sold_at".
PLOCKTORN_EXPORT std::optional<QDateTime> soldAt(const QJsonObject &draft);

} // namespace salesfigures
