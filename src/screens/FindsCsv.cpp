/*
 * Makes a semicolon-separated table of finds and takes it through the save dialog to the disk.
 * write() turns finds into rows of finished fields, table() joins them under the header, and
 * exportFile() asks for a place, settles the file name and hands the bytes to saveFile(). Escaping
 * happens field by field before the rows are joined, so whoever builds rows for table() must do it
 * first. Failures travel as Swedish texts, and an empty text means success.
 */
#include "screens/FindsCsv.h"

#include "models/Errors.h"
#include "models/Formats.h"
#include "models/Labels.h"
#include "screens/FindFilters.h"
#include "screens/Screen.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QStandardPaths>

#include <cmath>

namespace findscsv {

QStringList header()
{
    return {QStringLiteral("Id"),
            QStringLiteral("Titel"),
            QStringLiteral("Kategori"),
            QStringLiteral("AI-rekommendation"),
            QStringLiteral("Inköpsplats"),
            QStringLiteral("Fyndstatus"),
            QStringLiteral("Begärt pris"),
            QStringLiteral("Inköpspris"),
            QStringLiteral("Uppskattat värde lägst"),
            QStringLiteral("Uppskattat värde högst"),
            QStringLiteral("Försäljningspris"),
            QStringLiteral("Skapad")};
}

QString textField(const QString &text)
{
    QString field = text;
    // "=1+1", "+46…", "-2" or "@SUM(…)" would be run as a formula: an apostrophe keeps it text.
    if (!field.isEmpty()
        && (field.front() == QLatin1Char('=') || field.front() == QLatin1Char('+') || field.front() == QLatin1Char('-')
            || field.front() == QLatin1Char('@')))
        field.prepend(QLatin1Char('\''));
    // Tested after the apostrophe is added, so it ends up inside the quotes: =A;B is written as
    // "'=A;B".
    if (field.contains(QLatin1Char(';')) || field.contains(QLatin1Char('"')) || field.contains(QLatin1Char('\n'))
        || field.contains(QLatin1Char('\r'))) {
        // Inner quotes are doubled before the outer ones are put on, or those would be doubled
        // too: 5" fat becomes "5"" fat".
        field.replace(QLatin1String("\""), QLatin1String("\"\""));
        field = QLatin1Char('"') + field + QLatin1Char('"');
    }
    return field;
}

QString amountField(const std::optional<double> &amount)
{
    // NaN and infinity have no form a spreadsheet reads as a number, so they are left empty like a
    // missing amount.
    if (!amount || !std::isfinite(*amount))
        return {};
    // The C locale makes the text independent of the user's settings, so the point is known to be
    // the decimal sign: 1250.5 gives 1250,5. The comma needs no quotes because fields are parted
    // by semicolons, and a negative amount gets no apostrophe, as it must stay a number.
    QString text = QLocale::c().toString(*amount, 'f', QLocale::FloatingPointShortest);
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

QByteArray table(const QStringList &header, const QList<QStringList> &rows)
{
    QStringList lines;
    lines.reserve(rows.size() + 1);
    QStringList head;
    for (const QString &name : header)
        head.append(textField(name));
    lines.append(head.join(QLatin1Char(';')));
    for (const QStringList &row : rows)
        lines.append(row.join(QLatin1Char(';')));
    // Rows end in CR LF, as spreadsheets write them themselves.
    return QByteArray("\xEF\xBB\xBF") + lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
}

QByteArray write(const QList<FindItem> &finds)
{
    QList<QStringList> rows;
    rows.reserve(finds.size());
    for (const FindItem &f : finds) {
        // The order must follow header() column by column; nothing checks it, and a field added
        // here needs its name there.
        const QStringList fields{
            textField(f.publicId),
            textField(f.title.value_or(QString())),
            textField(labels::category(f.kind)),
            textField(labels::verdictMixed(f.verdict)),
            textField(f.sourcePlaceName.value_or(QString()).trimmed()),
            textField(findfilters::purchaseLabel(f.purchaseState)),
            amountField(f.askingPrice),
            amountField(f.purchasePrice),
            amountField(f.estimatedValueLow),
            amountField(f.estimatedValueHigh),
            amountField(f.salePrice),
            textField(f.createdAt ? formats::localDateTime(*f.createdAt) : QString()),
        };
        rows.append(fields);
    }
    return table(header(), rows);
}

QString suggestedPath(const QDate &today)
{
    return suggestedPath(QStringLiteral("plocktornet-fynd-%1.csv").arg(formats::date(today)));
}

QString suggestedPath(const QString &fileName)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // mkpath() also succeeds when the folder is already there.
    if (folder.isEmpty() || !QDir().mkpath(folder))
        folder = QDir::homePath();
    return QDir(folder).filePath(fileName);
}

QString withSuffix(const QString &path)
{
    // Whatever follows the last dot counts as a suffix, so "fynd.2024" stays as it is while "fynd"
    // becomes "fynd.csv".
    return QFileInfo(path).suffix().isEmpty() ? path + QStringLiteral(".csv") : path;
}

QString saveFile(const QString &path, const QByteArray &bytes)
{
    const QFileInfo target(path);
    const QString shown = QDir::toNativeSeparators(target.absoluteFilePath());
    const QString folder = target.absolutePath();
    // The checks before the open give the common failures a message of their own; the open and the
    // commit still decide whether the file is written.
    if (target.isDir())
        return QStringLiteral("%1 är en mapp.").arg(shown);
    if (!QDir().mkpath(folder))
        return QStringLiteral("Mappen %1 kunde inte skapas.").arg(QDir::toNativeSeparators(folder));
    if (target.exists() && !target.isWritable())
        return QStringLiteral("Filen %1 är skrivskyddad.").arg(shown);
    QSaveFile file(target.absoluteFilePath());
    if (!file.open(QIODevice::WriteOnly)) {
        if (!QFileInfo(folder).isWritable())
            return QStringLiteral("Du har inte behörighet att skriva i mappen %1.")
                .arg(QDir::toNativeSeparators(folder));
        return QStringLiteral("Filen %1 kunde inte öppnas för skrivning.").arg(shown);
    }
    // QSaveFile writes to a temporary file and commit() puts it in place of the target. After a
    // short write commit() is not reached, and an earlier file keeps its content.
    if (file.write(bytes) != bytes.size() || !file.commit())
        return QStringLiteral("Filen %1 kunde inte skrivas klart. Finns det plats kvar på disken?").arg(shown);
    return QString();
}

// The texts and bytes are taken by value because the coroutine outlives the call. The screen is a
// reference and is used only before the first wait.
QCoro::Task<QString> exportFile(Screen &screen, QString title, QString suggested, QByteArray bytes)
{
    // The services are copied into the coroutine, so that nothing has to be read from the screen
    // after a wait, when it may be gone.
    ScreenGuard guard(&screen);
    const UiServices ui = screen.ui();
    const QStringList filters{QStringLiteral("CSV-filer (*.csv)")};
    QString chosen;
    try {
        chosen = co_await ui.saveFiles->pickSavePath(title, suggested, filters);
    } catch (...) {
        // A place the dialog could not give as a file is said, like a file not written.
        if (!guard.gone())
            ui.messages->show(QStringLiteral("Kunde inte exportera: %1").arg(errorText(std::current_exception())));
        co_return QString();
    }
    if (guard.gone() || chosen.isEmpty())
        co_return QString();
    const QString path = withSuffix(chosen);
    const QFileInfo existing(path);
    // Asked about the path with its suffix added: a user who chose "fynd" may have an old
    // "fynd.csv", which is the file that would be replaced.
    if (existing.isFile()) {
        const QString question = QStringLiteral("Ersätta filen?");
        const QString text = QStringLiteral("%1 finns redan. Vill du ersätta den?").arg(existing.fileName());
        const bool replace = co_await ui.dialogs->confirm(question, text, QStringLiteral("Ersätt"));
        if (guard.gone() || !replace)
            co_return QString();
    }
    const QString failure = saveFile(path, bytes);
    if (!failure.isEmpty()) {
        ui.messages->show(QStringLiteral("Kunde inte exportera: %1").arg(failure));
        co_return QString();
    }
    co_return path;
}

} // namespace findscsv
