/*
 * Collects what the platform offers the app: folder paths, name and version, the preferences file,
 * a secret store and a URL opener. standard() builds a list of named steps, each writing into the
 * AppServices it is given, and registerAll() runs such a list in order. A step reports failure by
 * throwing, which keeps its name out of registered() and lets the next one run.
 */
#include "AppServices.h"

#include "PlocktornApp.h"
#include "models/CurrentVersion.h"
#include "platform/Preferences.h"
#include "platform/SecretStore.h"
#include "platform/UrlOpener.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <stdexcept>

namespace {

QString folder(QStandardPaths::StandardLocation location, const char *what)
{
    const QString path = QStandardPaths::writableLocation(location);
    if (path.isEmpty())
        throw std::runtime_error(std::string("no ") + what + " folder");
    return path;
}

QString madeFolder(const QString &path)
{
    if (!QDir().mkpath(path))
        throw std::runtime_error("cannot create " + path.toStdString());
    return path;
}

} // namespace

// Defined here, where SecretStore and UrlOpener are complete types, because the unique_ptr members
// need that to delete them.
AppServices::AppServices() = default;
AppServices::~AppServices() = default;

std::vector<AppServices::Registration> AppServices::standard()
{
    return {
        {QStringLiteral("file_selector"),
         [](AppServices &s) { s.documentsFolder = folder(QStandardPaths::DocumentsLocation, "documents"); }},
        {QStringLiteral("secure_storage"), [](AppServices &s) { s.secrets = std::make_unique<KeychainSecretStore>(); }},
        {QStringLiteral("image_picker"),
         [](AppServices &s) { s.picturesFolder = folder(QStandardPaths::PicturesLocation, "pictures"); }},
        {QStringLiteral("package_info"),
         [](AppServices &s) {
             static const QRegularExpression form(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\+\\d+$"));
             // 1.4.0+12 passes; 1.4.0 without the plus part throws before either field is written.
             if (!form.match(currentVersion()).hasMatch())
                 throw std::runtime_error("version text " + currentVersion().toStdString());
             s.appName = QStringLiteral("Plocktornet");
             s.version = currentVersion();
         }},
        {QStringLiteral("path_provider"),
         [](AppServices &s) {
             s.tempFolder = folder(QStandardPaths::TempLocation, "temporary");
             // If this throws, tempFolder stays set although path_provider is not registered.
             s.dataFolder = madeFolder(folder(QStandardPaths::AppDataLocation, "application data"));
         }},
        {QStringLiteral("share"),
         [](AppServices &s) { s.shareFolder = folder(QStandardPaths::TempLocation, "temporary"); }},
        {QStringLiteral("shared_preferences"),
         [](AppServices &s) {
             const QString file = preferencesFilePath();
             madeFolder(QFileInfo(file).absolutePath());
             // Assigned last, so the path is only offered once its folder exists.
             s.preferencesFile = file;
         }},
        {QStringLiteral("url_launcher"), [](AppServices &s) { s.urls = std::make_unique<DesktopUrlOpener>(); }},
    };
}

int AppServices::registerAll(const std::vector<Registration> &registrations, std::FILE *console)
{
    int count = 0;
    for (const Registration &registration : registrations) {
        try {
            registration.install(*this);
            // Reached only when install returned. The list grows across calls, while count covers
            // this call alone.
            m_registered.append(registration.name);
            ++count;
        } catch (const std::exception &error) {
            std::fprintf(console, "Tjänsten %s kunde inte registreras: %s\n", qPrintable(registration.name),
                         error.what());
            std::fflush(console);
        }
    }
    return count;
}

AppServices &appServices()
{
    // Built on the first call; C++ guards that construction against concurrent callers, but not
    // later access to the fields.
    static AppServices services;
    return services;
}
