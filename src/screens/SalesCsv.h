#pragma once

#include "Export.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// The sales of one calendar year as a table for the tax return, in the same Swedish
// spreadsheet form as the finds export: one row per sold draft, oldest first, and a
// closing row with the sum of each amount column.
namespace salescsv {

// The years (local time) in which drafts were sold, newest first. A sold draft without a
// readable sale date belongs to no year.
PLOCKTORN_EXPORT QList<int> years(const QList<QJsonObject> &drafts);
// The drafts sold in `year`, oldest first.
PLOCKTORN_EXPORT QList<QJsonObject> soldIn(const QList<QJsonObject> &drafts, int year);
PLOCKTORN_EXPORT QStringList header();
// The given sold drafts and their sum row. A column's sum is empty when no row has an
// amount there; the net needs the sale and the purchase price.
PLOCKTORN_EXPORT QByteArray write(const QList<QJsonObject> &sales);

} // namespace salescsv
