#pragma once

#include "Export.h"

#include <QByteArray>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

// The app's key-value preference store: one INI file in the user's application-data
// folder on every platform, in the form QSettings reads and writes. Read whole into
// memory at one moment, with no cache shared between readers (after a failed save
// every reader sees what is on disk) and no copy of the file elsewhere.
class PLOCKTORN_EXPORT Preferences {
public:
    explicit Preferences(QVariantMap values = {});

    // As QSettings gives them back: a text, or a list of texts for an unquoted value
    // with commas; a value set here keeps its type.
    QVariant value(const QString &key, const QVariant &fallback = QVariant()) const;
    bool contains(const QString &key) const;
    void setValue(const QString &key, const QVariant &value);
    // The key and every key below it ("key/…").
    void remove(const QString &key);
    QStringList allKeys() const;

    // The values an INI text holds, or nothing when the text is damaged (it would not
    // read back as it was written, or has lines that are neither a section nor a key).
    static std::optional<QVariantMap> parseIni(const QByteArray &text);
    // The INI text of the values, as QSettings writes it: texts, numbers, truth
    // values, byte arrays and lists of texts.
    static QByteArray iniText(const QVariantMap &values);

private:
    friend PLOCKTORN_EXPORT void commitPreferences(Preferences &preferences);
    QVariantMap m_values;
    QVariantMap m_original; // as read, to tell this reader's changes from others'
};

PLOCKTORN_EXPORT QString preferencesFilePath();
// Throws StoreError when the file cannot be read or is damaged.
PLOCKTORN_EXPORT std::unique_ptr<Preferences> openPreferences();
// Writes this reader's changes over the file as it is now, in one atomic replace
// flushed to disk once; throws StoreError when the file could not be written.
PLOCKTORN_EXPORT void commitPreferences(Preferences &preferences);
