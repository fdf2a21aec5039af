#include "platform/Preferences.h"

#include "services/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Something that cannot be read in the store's place is an error, not an empty store.
void checkReadable(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return;
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        throw StoreError(QStringLiteral("Inställningsfilen %1 går inte att läsa.").arg(path));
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
