#include "platform/Preferences.h"

#include "models/Errors.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString preferencesFilePath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QDir(folder).filePath(QStringLiteral("preferences.ini"));
}

std::unique_ptr<QSettings> openPreferences()
{
    auto settings = std::make_unique<QSettings>(preferencesFilePath(), QSettings::IniFormat);
    if (settings->status() == QSettings::FormatError)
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
