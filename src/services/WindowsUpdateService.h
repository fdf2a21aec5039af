#pragma once

#include "Export.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class Processes;

// The fixed names of the Windows self-update.
struct PLOCKTORN_EXPORT WindowsUpdateConfig {
    QString appName = QStringLiteral("Plocktorn");
    QString shortcutName = QStringLiteral("Plocktornet");
    QString latestPath = QStringLiteral("/api/plocktorn/windows/latest");
    QString iconFileName = QStringLiteral("Plocktorn.ico");
    QString logFileName = QStringLiteral("Plocktorn_update.log");
};

// The update manifest as read: version and download_url are never empty, the others
// are absent when the manifest left them out or empty.
struct PLOCKTORN_EXPORT WindowsUpdateInfo {
    QString version;
    QString download_url;
    std::optional<QString> sha256;
    std::optional<QString> published_at;
    std::optional<QString> size_text;
    std::optional<QString> artifact_name;
    // For signed updates: the address as the manifest gives it, the package's size in
    // bytes and the signature (base64).
    QString manifest_download_url;
    std::optional<qint64> size;
    std::optional<QString> signature;

    // Throws MessageError when version or download_url is missing; a path-style
    // download_url gets base put in front of it.
    static WindowsUpdateInfo fromManifest(const QJsonObject &manifest, const QString &base);
};

// The names and places of one installation attempt, all fixed at its start.
struct PLOCKTORN_EXPORT UpdateAttempt {
    QString stamp;
    QString safeName;
    QString tempFolder;
    QString updaterFolder;
    QString desktopFolder;
    QString packageFile;
    QString extractFolder;
    QString programFile;
    QString installFolder;
    QString programName;
    QString stageFolder;
    QString rollbackFolder;
    QString updaterScript;
    QString launcherScript;
    QString readyMarker;
    QString failedMarker;
    QString taskName;
    QString logFile;

    static UpdateAttempt plan(const WindowsUpdateConfig &config, const Processes &processes, qint64 stampMs);
};

// The publisher's Ed25519 public key (base64 of its 32 bytes) fixed in this build;
// empty when updates are not signature-checked.
PLOCKTORN_EXPORT QByteArray builtUpdatePublicKey();

class PLOCKTORN_EXPORT WindowsUpdateService {
public:
    // nullptr uses defaultProcesses(). With a public key, only a manifest signed with it
    // and announcing a newer version is installed.
    explicit WindowsUpdateService(QString serverUrl, WindowsUpdateConfig config = WindowsUpdateConfig(),
                                  Processes *processes = nullptr, QByteArray publicKey = builtUpdatePublicKey());

    QString _base() const { return m_base; }
    const WindowsUpdateConfig &config() const { return m_config; }

    QCoro::Task<WindowsUpdateInfo> check();

    bool checksSignatures() const { return !m_publicKey.isEmpty(); }
    // Why info must not be installed under this build's signature rule; empty when it
    // may (always, when signatures are not checked).
    QString trustRefusal(const WindowsUpdateInfo &info) const;

    // Whether candidate is newer than currentVersion (or than current).
    static bool isNewer(const QString &candidate);
    static bool isNewer(const QString &candidate, const QString &current);
    static QList<qint64> _versionParts(const QString &version);
    static qint64 _buildPart(const QString &version);

    // A fraction of the download from 0 to 1, or none when none can be given.
    using Progress = std::function<void(std::optional<double>)>;
    // Ends the program once the updater is ready; otherwise fails and leaves everything
    // installed as it was.
    QCoro::Task<> install(WindowsUpdateInfo info, Progress onProgress);

    // Waits of the check, the download and the hand-over; tests shorten them.
    struct Timing {
        int checkMs = 12'000;
        int headMs = 300'000;
        int launcherMs = 20'000;
        int markerMs = 60'000;
        int pollMs = 100;
        int readyGraceMs = 250;
        // A package transfer that receives nothing this long fails.
        int stallMs = 60'000;
    };
    static Timing timing();
    static void setTiming(const Timing &timing);

    // ---- Steps of install, open to tests and the benchmark --------------------------
    // Streams the body of url into file; fails on any status but 200 without creating it.
    // Follows up to kMaxRedirects redirects that redirectRefusal allows; with an
    // expected size, a longer body fails.
    static QCoro::Task<> download(QString url, QString file, Progress onProgress, int headMs,
                                  std::optional<qint64> expectedSize = std::nullopt);
    static constexpr int kMaxRedirects = 5;
    // Why the download must not follow a redirect from one address to the other;
    // empty when it may.
    static QString redirectRefusal(const QUrl &from, const QUrl &to);
    // Lower-case hexadecimal SHA-256 of a file; empty when it cannot be read.
    static QCoro::Task<QString> sha256OfFile(QString path);
    // What a package of packageBytes may unpack to: a multiple of its size, and never
    // more than the cap.
    static constexpr qint64 kUnpackFactor = 10;
    static constexpr qint64 kUnpackedCapBytes = 1024ll * 1024 * 1024;
    static qint64 unpackLimit(qint64 packageBytes);
    // The bytes of the plain files under folder, links not followed.
    static qint64 unpackedBytes(const QString &folder);
    // The folder of the first plain file named name (any case), links not followed.
    static std::optional<QString> findProgram(const QString &root, const QString &name);
    // A single-quoted literal of Windows PowerShell.
    static QString quoted(const QString &value);
    QString updaterScript(const UpdateAttempt &attempt, const QString &sourceFolder, const QString &expected,
                          qint64 pid) const;
    static QString launcherScript(const UpdateAttempt &attempt);

private:
    // One request of the download: the address it redirects to, or none once the
    // body is in the file.
    static QCoro::Task<std::optional<QUrl>> fetch(QUrl address, QString file, Progress onProgress, int headMs,
                                                  std::optional<qint64> expectedSize);
    // The steps from the download on; install cleans up after their failure.
    QCoro::Task<> prepareAndHandOver(UpdateAttempt attempt, WindowsUpdateInfo info, Progress onProgress);
    QCoro::Task<> handOver(UpdateAttempt attempt);

    QString m_base;
    WindowsUpdateConfig m_config;
    Processes *m_processes;
    QByteArray m_publicKey;
};
