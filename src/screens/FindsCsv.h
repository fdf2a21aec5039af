#pragma once

#include "Export.h"
#include "models/FindItem.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The finds as a table a Swedish spreadsheet opens as it is: UTF-8 with a byte-order
// mark, semicolons between fields, decimal commas, local times, one row per find.
namespace findscsv {

PLOCKTORN_EXPORT QStringList header();
PLOCKTORN_EXPORT QByteArray write(const QList<FindItem> &finds);
// One field as written: quoted when it holds a semicolon, a quote or a line break.
// A text that a spreadsheet would run as a formula gets an apostrophe in front.
PLOCKTORN_EXPORT QString textField(const QString &text);
// An amount with a decimal comma and no grouping; none gives an empty field.
PLOCKTORN_EXPORT QString amountField(const std::optional<double> &amount);

} // namespace findscsv
