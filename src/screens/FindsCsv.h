#pragma once

#include "Export.h"
#include "models/FindItem.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class Screen;

// The finds as a table a Swedish spreadsheet opens as it is: UTF-8 with a byte-order
// mark, semicolons between fields, decimal commas, local times, one row per find.
namespace findscsv {

PLOCKTORN_EXPORT QStringList header();
PLOCKTORN_EXPORT QByteArray write(const QList<FindItem> &finds);
// Any table in that form: the header's names as text fields, then the rows' fields as
// given (made with textField and amountField).
PLOCKTORN_EXPORT QByteArray table(const QStringList &header, const QList<QStringList> &rows);
// One field as written: quoted when it holds a semicolon, a quote or a line break.
// A text that a spreadsheet would run as a formula gets an apostrophe in front.
PLOCKTORN_EXPORT QString textField(const QString &text);
// An amount with a decimal comma and no grouping; none gives an empty field.
PLOCKTORN_EXPORT QString amountField(const std::optional<double> &amount);

// Where the export is suggested: "plocktornet-fynd-{date}.csv" in the user's documents
// folder, which is made when a fresh account has none (the home folder when it cannot be).
PLOCKTORN_EXPORT QString suggestedPath(const QDate &today);
// A file of this name in that folder.
PLOCKTORN_EXPORT QString suggestedPath(const QString &fileName);
// The chosen path, with ".csv" added when it has no suffix.
PLOCKTORN_EXPORT QString withSuffix(const QString &path);
// Writes the file whole or not at all, making its folder when missing. Why it failed,
// in Swedish; empty when written.
PLOCKTORN_EXPORT QString saveFile(const QString &path, const QByteArray &bytes);
// The whole export of a screen: the save dialog, a question before an existing file is
// replaced, then the file. The path written; empty when the user cancelled, the screen
// closed, or the dialog gave no file or writing failed (each said in a short message).
PLOCKTORN_EXPORT QCoro::Task<QString> exportFile(Screen &screen, QString title, QString suggested, QByteArray bytes);

} // namespace findscsv
