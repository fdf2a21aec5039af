#pragma once

#include "Export.h"

#include <QSettings>

#include <memory>

// The app's key-value preference store: one INI file in the user's application-data
// folder on every platform (atomic writes, no registry limits).
PLOCKTORN_EXPORT QString preferencesFilePath();
PLOCKTORN_EXPORT std::unique_ptr<QSettings> openPreferences();
// Flushes and throws StoreError when the file could not be written.
PLOCKTORN_EXPORT void commitPreferences(QSettings &settings);
