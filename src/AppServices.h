#pragma once

#include "Export.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

class SecretStore;
class UrlOpener;

// The app's in-process halves of its platform services, registered once when the app
// library starts in the engine: thin adapters over the platform layer the screens use.
class PLOCKTORN_EXPORT AppServices {
public:
    struct Registration {
        QString name;
        // Throws (any std::exception) when the service cannot be offered.
        std::function<void(AppServices &)> install;
    };

    AppServices();
    ~AppServices();

    // The eight, in order: file selection, secure storage, image picking, package
    // information, standard folders, sharing, preferences, URL launching.
    static std::vector<Registration> standard();
    // Registers each in turn; a failure is printed on `console` and the others are
    // still registered. Answers how many were.
    int registerAll(const std::vector<Registration> &registrations, std::FILE *console);
    QStringList registered() const { return m_registered; }

    // What the registered services offer.
    QString documentsFolder; // file selection starts here
    QString picturesFolder; // image picking starts here
    QString appName, version;
    QString tempFolder, dataFolder;
    QString shareFolder; // files handed to other programs are written here
    QString preferencesFile;
    std::unique_ptr<SecretStore> secrets;
    std::unique_ptr<UrlOpener> urls;

private:
    QStringList m_registered;
};

// The registry of this process, filled by the engine's start of the app library.
PLOCKTORN_EXPORT AppServices &appServices();
