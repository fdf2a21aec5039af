#include "platform/Preferences.h"

#include "models/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {

[[noreturn]] void unreadable(const QString &path)
{
    throw StoreError(QStringLiteral("Inställningsfilen %1 går inte att läsa.").arg(path));
}

[[noreturn]] void corrupt(const QString &path)
{
    throw StoreError(QStringLiteral("Inställningsfilen %1 är skadad.").arg(path));
}

[[noreturn]] void notSaved(const QString &path)
{
    throw StoreError(QStringLiteral("Kunde inte spara inställningarna i %1.").arg(path));
}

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

// The store's bytes as they are on disk; no file reads as an empty store.
QByteArray readStore(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return QByteArray();
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        unreadable(path);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        unreadable(path);
    if (!readsBackAsWritten(bytes))
        corrupt(path);
    return bytes;
}

// Removes the snapshot once the QSettings over it has gone (bases die last).
struct SnapshotFile {
    QString path;
    ~SnapshotFile()
    {
        if (!path.isEmpty())
            QFile::remove(path);
    }
};

QString writeSnapshot(const QByteArray &bytes)
{
    QTemporaryFile file(QDir(QDir::tempPath()).filePath(QStringLiteral("plocktorn-preferences-XXXXXX.ini")));
    file.setAutoRemove(false);
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush()) {
        file.remove();
        throw StoreError(QStringLiteral("Kunde inte läsa inställningarna: den tillfälliga mappen %1 går inte att "
                                        "skriva i.")
                             .arg(QDir::tempPath()));
    }
    return file.fileName();
}

QVariantMap valuesOf(const QSettings &settings)
{
    QVariantMap values;
    for (const QString &key : settings.allKeys())
        values.insert(key, settings.value(key));
    return values;
}

// The values as the file gives them back: every value a text (lists as INI writes them).
QMap<QString, QString> textsOf(const QVariantMap &values)
{
    QMap<QString, QString> texts;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        texts.insert(it.key(),
                     it.value().typeId() == QMetaType::QStringList ? it.value().toStringList().join(QLatin1Char(','))
                                                                   : it.value().toString());
    return texts;
}

// The preference store as read at one moment. QSettings keeps one shared cache per
// file for the whole process, and unsaved changes stay in it after a failed write;
// working on a private copy keeps what other readers see equal to what is on disk.
class PreferenceFile : private SnapshotFile, public QSettings {
public:
    explicit PreferenceFile(const QByteArray &bytes)
        : SnapshotFile{writeSnapshot(bytes)}, QSettings(SnapshotFile::path, QSettings::IniFormat),
          original(valuesOf(*this))
    {
    }
    QVariantMap original; // as read, to tell this caller's changes from others'
};

} // namespace

QString preferencesFilePath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QDir(folder).filePath(QStringLiteral("preferences.ini"));
}

std::unique_ptr<QSettings> openPreferences()
{
    const QString path = preferencesFilePath();
    auto settings = std::make_unique<PreferenceFile>(readStore(path));
    if (settings->status() != QSettings::NoError)
        corrupt(path);
    return settings;
}

void commitPreferences(QSettings &settings)
{
    const QString path = preferencesFilePath();
    auto *file = dynamic_cast<PreferenceFile *>(&settings);
    if (!file) {
        settings.sync();
        if (settings.status() != QSettings::NoError)
            notSaved(settings.fileName());
        return;
    }
    // Only this caller's changes go in; everything else is what the store holds now.
    const QVariantMap changed = valuesOf(*file);
    PreferenceFile merged(readStore(path));
    for (auto it = file->original.cbegin(); it != file->original.cend(); ++it) {
        if (!changed.contains(it.key()))
            merged.remove(it.key());
    }
    for (auto it = changed.cbegin(); it != changed.cend(); ++it) {
        if (file->original.value(it.key()) != it.value() || !file->original.contains(it.key()))
            merged.setValue(it.key(), it.value());
    }
    merged.sync();
    QFile written(merged.fileName());
    if (merged.status() != QSettings::NoError || !written.open(QIODevice::ReadOnly))
        notSaved(path);
    const QByteArray bytes = written.readAll();
    // QSettings does not notice every failed write (a file cut short by a size limit
    // is "saved"): only text that reads back as the values goes to the store.
    if (!readsBackAsWritten(bytes) || textsOf(valuesOf(PreferenceFile(bytes))) != textsOf(valuesOf(merged)))
        notSaved(path);

    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        notSaved(path);
    file->original = changed;
}
