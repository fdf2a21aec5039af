#include "platform/Preferences.h"

#include "services/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// QSettings writes every value on one line, with its quotes closed and its line breaks
// escaped. A line whose quote stays open, or that ends in an escape, runs on into the
// lines after it and swallows their keys: such a file does not read back as written.
bool readsBackAsWritten(const QByteArray &ini)
{
    bool inQuotes = false;
    bool atLineStart = true;
    for (qsizetype i = 0; i < ini.size(); ++i) {
        const char c = ini.at(i);
        if (c == '\n' || c == '\r') {
            if (inQuotes)
                return false;
            atLineStart = true;
            continue;
        }
        if (atLineStart && (c == ' ' || c == '\t'))
            continue;
        atLineStart = false;
        if (c == ';' && !inQuotes) { // a comment to the end of the line
            while (i + 1 < ini.size() && ini.at(i + 1) != '\n' && ini.at(i + 1) != '\r')
                ++i;
        } else if (c == '\\') {
            if (i + 1 < ini.size() && (ini.at(i + 1) == '\n' || ini.at(i + 1) == '\r'))
                return false;
            ++i;
        } else if (c == '"') {
            inQuotes = !inQuotes;
        }
    }
    return !inQuotes;
}

// Something that cannot be read in the store's place is an error, not an empty store,
// and so is a file that would not read back as it was written.
void checkReadable(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return;
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        throw StoreError(QStringLiteral("Inställningsfilen %1 går inte att läsa.").arg(path));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw StoreError(QStringLiteral("Inställningsfilen %1 går inte att läsa.").arg(path));
    if (!readsBackAsWritten(bytes))
        throw StoreError(QStringLiteral("Inställningsfilen %1 är skadad.").arg(path));
}

} // namespace

QString preferencesFilePath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QDir(folder).filePath(QStringLiteral("preferences.ini"));
}

std::unique_ptr<QSettings> openPreferences()
{
    checkReadable(preferencesFilePath());
    auto settings = std::make_unique<QSettings>(preferencesFilePath(), QSettings::IniFormat);
    if (settings->status() != QSettings::NoError)
        throw StoreError(QStringLiteral("Inställningsfilen %1 är skadad.").arg(preferencesFilePath()));
    return settings;
}

void commitPreferences(QSettings &settings)
{
    QDir().mkpath(QFileInfo(settings.fileName()).absolutePath());
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw StoreError(QStringLiteral("Kunde inte spara inställningarna i %1.").arg(settings.fileName()));
}
