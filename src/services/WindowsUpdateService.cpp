/*
 * Reads the server's manifest, decides whether it offers a newer build, and installs that build.
 * check() yields a WindowsUpdateInfo; install() takes one, refuses it if the signature or version
 * rules say so, and plans all paths of the attempt from one time stamp. It then downloads,
 * compares the digest, unpacks, writes two PowerShell scripts and waits for marker files from the
 * updater. The installed program is not replaced by this process: it exits once the updater
 * reports ready, and an attempt that fails before that throws after removing the package and the
 * unpacked files.
 */
#include "services/WindowsUpdateService.h"

#include "models/CurrentVersion.h"
#include "models/Errors.h"
#include "models/JsonRead.h"
#include "platform/Processes.h"
#include "platform/SecretStore.h"
#include "services/ApiService.h"
#include "services/ServerAddress.h"
#include "services/UpdateTexts.h"

#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QStringConverter>
#include <QTimer>

#include <memory>

#if PLOCKTORN_OPENSSL_DIGEST
#include "update/UpdateSignature.h"

#include <openssl/evp.h>
#endif

namespace {

// One set of time bounds for all services in the process. The marker wait reads its bounds anew on
// each turn, so setTiming also reaches an install that is already waiting.
WindowsUpdateService::Timing g_timing;

// Only to reach the plain exchange of the API client: the manifest is read without
// credentials and without renewal.
class PlainClient : public ApiService {
public:
    using ApiService::ApiService;
    using ApiService::sendRaw;
};

// Blank text counts as absent, so callers need only test for a value: " 1.2 " gives "1.2" and "  "
// gives nothing.
std::optional<QString> manifestText(const QJsonObject &manifest, const char *key)
{
    const QString text = jsonread::textForm(manifest.value(QLatin1String(key))).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// Paths are held with forward slashes, as Qt does, and converted only where a script, a tool or a
// message gets them: C:/a/b becomes C:\a\b on Windows.
QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Suspends the coroutine while the event loop runs on. Zero milliseconds is useful too: waiting
// events get their turn before the caller continues.
QCoro::Task<> pause(int ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(ms);
    co_await qCoro(timer).waitForTimeout();
}

// Other 3xx answers, such as 304, are not followed; fetch reports them as a failed download.
bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

void writeScript(const QString &path, const QString &text)
{
    QFile file(path);
    // Windows PowerShell reads a script without a byte order mark in the system's code page, which
    // would garble letters such as å in a path or name.
    QByteArray bytes("\xEF\xBB\xBF");
    bytes += text.toUtf8();
    // A short write or failed flush counts as failure too, since a script cut in half must not be
    // handed to PowerShell. Flushing here brings out an error that closing the file would not
    // report.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
        throw AppError(QStringLiteral("Kunde inte skriva %1: %2").arg(native(path), fileErrorText(file)));
    file.close();
}

QString readTemplate()
{
    // The template is a Qt resource inside the program, so no file beside the installation is
    // needed.
    QFile file(QStringLiteral(":/plocktorn/update/updater.ps1"));
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Updaterarens mall saknas i programmet."));
    return QString::fromUtf8(file.readAll());
}

// The user's profile scripts are kept out, and the scripts written here may run where the
// execution policy would block unsigned ones. The scheduled task does not use this list:
// launcherScript spells the same switches out in its own text.
const QStringList kScriptArguments
    = {QStringLiteral("-NoProfile"), QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass")};

} // namespace

// ---- Manifest and versions ----------------------------------------------------------

namespace {

// A version to compare: a text or a number, with digits before any build part.
bool isVersion(const QJsonValue &value, const std::optional<QString> &text)
{
    // Without a digit before the plus there is nothing to compare: "1.2+5" and "v3" pass, "+5" and
    // "beta" do not.
    static const QRegularExpression digit(QStringLiteral("^[^+]*[0-9]"));
    return (value.isString() || value.isDouble()) && text && digit.match(*text).hasMatch();
}

} // namespace

// Version and download address are required and their absence throws; every other value is
// optional and stays unset when missing or blank. base must have no trailing slash, as the
// constructor of the service ensures.
WindowsUpdateInfo WindowsUpdateInfo::fromManifest(const QJsonObject &manifest, const QString &base)
{
    const std::optional<QString> version = manifestText(manifest, "version");
    const std::optional<QString> url = manifestText(manifest, "download_url");
    // An object or a list turned into text is no version and no address.
    if (!isVersion(manifest.value(QLatin1String("version")), version) || !url
        || !manifest.value(QLatin1String("download_url")).isString())
        throw MessageError(QStringLiteral("Servern saknar komplett versionsinformation."));
    WindowsUpdateInfo info;
    info.version = *version;
    // A relative address is appended to the base as it stands, with nothing put between them, so
    // it has to begin with a slash.
    info.download_url = url->startsWith(QLatin1String("http")) ? *url : base + *url;
    info.sha256 = manifestText(manifest, "sha256");
    info.published_at = manifestText(manifest, "published_at");
    info.size_text = manifestText(manifest, "size_text");
    info.artifact_name = manifestText(manifest, "artifact_name");
    // The address is also kept as the manifest wrote it, because the signature covers that text
    // and not the completed address.
    info.manifest_download_url = *url;
    bool whole = false;
    // Only a whole, non-negative number is taken. A missing size, "12 MB" or "-1" leaves it unset,
    // and a build that checks signatures then refuses the package.
    const qint64 size = manifestText(manifest, "size").value_or(QString()).toLongLong(&whole);
    if (whole && size >= 0)
        info.size = size;
    info.signature = manifestText(manifest, "signature");
    return info;
}

// The key is fixed when the program is built. A service given an empty key does not check
// signatures.
QByteArray builtUpdatePublicKey()
{
    return QByteArrayLiteral(PLOCKTORN_UPDATE_PUBLIC_KEY_BUILD);
}

// One trailing slash is dropped, so that a path starting with a slash can be joined directly. Null
// for processes selects the default ones; an object passed in has to last as long as the service
// uses it.
WindowsUpdateService::WindowsUpdateService(QString serverUrl, WindowsUpdateConfig config, Processes *processes,
                                           QByteArray publicKey)
    : m_base(serverUrl.endsWith(QLatin1Char('/')) ? serverUrl.chopped(1) : serverUrl), m_config(std::move(config)),
      m_processes(processes ? processes : defaultProcesses()), m_publicKey(std::move(publicKey))
{
}

// Returns the reason not to install, or an empty text when the install may go on. The signature is
// judged before the version, since the version is only worth comparing once it is known to be the
// publisher's.
QString WindowsUpdateService::trustRefusal(const WindowsUpdateInfo &info) const
{
    // Without a key the whole rule is off, the version comparison included; the digest comparison
    // in prepareAndHandOver still applies.
    if (m_publicKey.isEmpty())
        return QString();
    bool verified = false;
#if PLOCKTORN_OPENSSL_DIGEST
    // The signed text is made of version, address, digest and size, so a manifest lacking one of
    // the optional parts cannot be verified. In a build without the OpenSSL code nothing sets the
    // flag, and a service with a key refuses every package.
    if (info.sha256 && info.size && info.signature)
        verified = updatesignature::verify(
            m_publicKey,
            updatesignature::canonicalText(info.version, info.manifest_download_url, *info.sha256, *info.size),
            info.signature->toLatin1());
#endif
    if (!verified)
        return updatetexts::notSignedRefusal();
    // A signed old build is still a downgrade.
    if (isNewer(currentVersion(), info.version))
        return updatetexts::olderRefusal();
    // With 1.4.0 installed, 1.3.9 was refused above as older, 1.4.0 is refused here as already
    // present, and 1.4.1 goes through.
    if (!isNewer(info.version))
        return updatetexts::upToDateStatus();
    return QString();
}

WindowsUpdateService::Timing WindowsUpdateService::timing()
{
    return g_timing;
}

void WindowsUpdateService::setTiming(const Timing &timing)
{
    g_timing = timing;
}

// Throws when the answer is not 200, is no JSON object or lacks the required values; it never
// returns a half-filled result. Whether the version is newer is for the caller to ask.
QCoro::Task<WindowsUpdateInfo> WindowsUpdateService::check()
{
    // The client gets a session without secrets, so the request has no stored login to draw on.
    PlainClient client(m_base, SessionService(noSecrets()));
    const QUrl url(m_base + m_config.latestPath);
    const HttpResponse response = co_await client.sendRaw("GET", url, HeaderPairs(), std::nullopt, g_timing.checkMs);
    if (response.status != 200)
        throw MessageError(
            QStringLiteral("Kunde inte kontrollera senaste Windows-versionen (%1).").arg(response.status));
    const QJsonObject manifest = jsonread::asObject(response.json(), QStringLiteral("versionsinformationen"));
    co_return WindowsUpdateInfo::fromManifest(manifest, m_base);
}

// Gives one number for each dot-separated piece before the first plus, namely the piece's first
// run of digits: "1.4rc2.10+7" gives 1, 4, 10 and "2.beta" gives 2, 0.
QList<qint64> WindowsUpdateService::_versionParts(const QString &version)
{
    static const QRegularExpression digits(QStringLiteral("[0-9]+"));
    QList<qint64> parts;
    const QString numbers = version.section(QLatin1Char('+'), 0, 0);
    for (const QString &piece : numbers.split(QLatin1Char('.'))) {
        const QRegularExpressionMatch match = digits.match(piece);
        bool ok = false;
        const qint64 value = match.hasMatch() ? match.captured().toLongLong(&ok) : 0;
        // A number too large for 64 bits counts as the largest one. The failed conversion itself
        // yields 0, which would make a huge version look old.
        parts.append(match.hasMatch() && !ok ? std::numeric_limits<qint64>::max() : value);
    }
    return parts;
}

// Takes the text after the last plus: "1.2+45" gives 45, while "1.2" and "1.2+abc" give 0.
qint64 WindowsUpdateService::_buildPart(const QString &version)
{
    if (!version.contains(QLatin1Char('+')))
        return 0;
    bool ok = false;
    const qint64 build = version.section(QLatin1Char('+'), -1).toLongLong(&ok);
    return ok ? build : 0;
}

bool WindowsUpdateService::isNewer(const QString &candidate, const QString &current)
{
    const QList<qint64> a = _versionParts(candidate);
    const QList<qint64> b = _versionParts(current);
    // Pieces are compared as numbers from the left, so 1.10 is newer than 1.9. The shorter version
    // is filled up with zeros, which makes 1.2 and 1.2.0 equal.
    for (qsizetype i = 0; i < qMax(a.size(), b.size()); ++i) {
        const qint64 x = a.value(i, 0);
        const qint64 y = b.value(i, 0);
        if (x != y)
            return x > y;
    }
    // The build part only breaks a tie: 1.2.0+5 is newer than 1.2.0+4, but 1.2.1 is newer than
    // 1.2.0+99. Equal versions give false.
    return _buildPart(candidate) > _buildPart(current);
}

bool WindowsUpdateService::isNewer(const QString &candidate)
{
    return isNewer(candidate, currentVersion());
}

// ---- Installation -----------------------------------------------------------------

UpdateAttempt UpdateAttempt::plan(const WindowsUpdateConfig &config, const Processes &processes, qint64 stampMs)
{
    // Only computes names; nothing is created or removed on disk here. The stamp sets the files of
    // one attempt apart from those of another.
    UpdateAttempt a;
    a.stamp = QString::number(stampMs);
    a.safeName = config.appName;
    // The name goes into file names and the task name, so anything but ASCII letters, digits,
    // underscore and hyphen becomes an underscore: "Min app" turns into "Min_app".
    for (QChar &c : a.safeName) {
        const bool allowed = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')
            || c == u'_' || c == u'-';
        if (!allowed)
            c = u'_';
    }
    a.tempFolder = QDir::cleanPath(QDir::fromNativeSeparators(processes.tempFolder()));
    // An unset variable comes out as an empty text, which the folders below take as the sign to
    // use the temporary folder.
    const auto variable = [&processes](const char *name) {
        return QDir::cleanPath(
            QDir::fromNativeSeparators(processes.environment(QLatin1String(name)).value_or(QString())));
    };
    const QString localAppData = variable("LOCALAPPDATA");
    const QString userProfile = variable("USERPROFILE");
    a.updaterFolder = (localAppData.isEmpty() ? a.tempFolder : localAppData) + QStringLiteral("/PlocktornSuiteUpdater");
    a.desktopFolder = userProfile.isEmpty() ? a.tempFolder : userProfile + QStringLiteral("/Desktop");
    const QString prefix = a.tempFolder + QLatin1Char('/') + a.safeName;
    a.packageFile = prefix + QStringLiteral("_update_") + a.stamp + QStringLiteral(".zip");
    a.extractFolder = prefix + QStringLiteral("_update_extract_") + a.stamp;
    const QFileInfo program(QDir::fromNativeSeparators(processes.programFile()));
    a.programFile = program.absoluteFilePath();
    a.installFolder = program.absolutePath();
    a.programName = program.fileName();
    // The new and the previous version get folders beside the installation, normally on the same
    // volume, where a folder can be renamed instead of copied. For C:/Apps/Torn and stamp 17 they
    // are C:/Apps/Torn.__new_17 and C:/Apps/Torn.previous.
    const QFileInfo install(a.installFolder);
    const QString sibling = install.absolutePath() + QLatin1Char('/') + install.fileName();
    a.stageFolder = sibling + QStringLiteral(".__new_") + a.stamp;
    // No stamp here: every attempt names the same folder, so previous versions do not pile up
    // under new names.
    a.rollbackFolder = sibling + QStringLiteral(".previous");
    const QString updater = a.updaterFolder + QLatin1Char('/') + a.safeName;
    a.updaterScript = updater + QStringLiteral("_updater_") + a.stamp + QStringLiteral(".ps1");
    a.launcherScript = updater + QStringLiteral("_launcher_") + a.stamp + QStringLiteral(".ps1");
    // The markers are the updater's only way to answer handOver. Their stamp keeps the answer to
    // an earlier attempt from being read as one to this.
    a.readyMarker = updater + QStringLiteral("_updater_") + a.stamp + QStringLiteral(".ready");
    a.failedMarker = updater + QStringLiteral("_updater_") + a.stamp + QStringLiteral(".failed");
    a.taskName = QStringLiteral("PlocktornSuiteUpdater_") + a.safeName + QLatin1Char('_') + a.stamp;
    a.logFile = a.desktopFolder + QLatin1Char('/') + config.logFileName;
    return a;
}

// The result is a whole literal with its own quotes: O'Hara becomes 'O''Hara'. It belongs where
// PowerShell expects an expression, never inside another pair of quotes.
QString WindowsUpdateService::quoted(const QString &value)
{
    // Windows PowerShell ends a single-quoted literal at the typographic single quotes
    // too; each of them is doubled like the apostrophe.
    QString out = QStringLiteral("'");
    for (const QChar c : value) {
        out += c;
        if (c == u'\'' || c == u'\u2018' || c == u'\u2019' || c == u'\u201A' || c == u'\u201B')
            out += c;
    }
    out += u'\'';
    return out;
}

// sourceFolder is where the program was found in the unpacked package, which may lie below the
// extract folder. The text returned is not yet on disk; writeScript puts it there.
QString WindowsUpdateService::updaterScript(const UpdateAttempt &a, const QString &sourceFolder,
                                            const QString &expected, qint64 pid) const
{
    // The template must hold the placeholders without quotes, because each text value brings its
    // own. The process id is the exception and goes in as a bare number.
    const QList<QPair<QString, QString>> values = {
        {QStringLiteral("__APP_NAME__"), quoted(m_config.appName)},
        {QStringLiteral("__SHORTCUT_NAME__"), quoted(m_config.shortcutName)},
        {QStringLiteral("__ICON_NAME__"), quoted(m_config.iconFileName)},
        {QStringLiteral("__INSTALL__"), quoted(native(a.installFolder))},
        {QStringLiteral("__SOURCE__"), quoted(native(sourceFolder))},
        {QStringLiteral("__STAGE__"), quoted(native(a.stageFolder))},
        {QStringLiteral("__PREVIOUS__"), quoted(native(a.rollbackFolder))},
        {QStringLiteral("__EXE__"), quoted(a.programName)},
        {QStringLiteral("__EXPECTED__"), quoted(expected)},
        {QStringLiteral("__PID__"), QString::number(pid)},
        {QStringLiteral("__READY__"), quoted(native(a.readyMarker))},
        {QStringLiteral("__FAILED__"), quoted(native(a.failedMarker))},
        {QStringLiteral("__LOG__"), quoted(native(a.logFile))},
        {QStringLiteral("__ZIP__"), quoted(native(a.packageFile))},
        {QStringLiteral("__EXTRACT__"), quoted(native(a.extractFolder))},
        {QStringLiteral("__TASK_NAME__"), quoted(a.taskName)},
    };
    // One pass over the template: a value that happens to contain a placeholder's
    // text is never replaced again (it could end its literal early).
    const QString text = readTemplate();
    QString out;
    out.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size();) {
        bool replaced = false;
        // Every placeholder starts with an underscore, so the list is only tried there. None is
        // the beginning of another, as each ends in two underscores, so the order of the list does
        // not matter.
        if (text[i] == u'_') {
            for (const auto &[placeholder, value] : values) {
                if (QStringView(text).mid(i).startsWith(placeholder)) {
                    out += value;
                    i += placeholder.size();
                    replaced = true;
                    break;
                }
            }
        }
        // An underscore that starts no known placeholder is copied like any other character.
        if (!replaced)
            out += text[i++];
    }
    return out;
}

// The launcher registers the updater script as a scheduled task and starts it at once. The Task
// Scheduler then owns the new process, so the updater does not depend on this program, which is
// about to exit. On an error the launcher removes the task and exits with 1, which makes handOver
// start the script directly.
QString WindowsUpdateService::launcherScript(const UpdateAttempt &a)
{
    // The script path stands in double quotes inside the argument, so a folder name with spaces
    // stays one argument. Both values are filled in by a single arg call, so a "%2" inside the
    // first is not replaced in turn.
    return QStringLiteral("$ErrorActionPreference = \"Stop\"\r\n"
                          "$taskName = %1\r\n"
                          "$scriptPath = %2\r\n"
                          "try {\r\n"
                          "    $arg = '-NoProfile -ExecutionPolicy Bypass -File \"' + $scriptPath + '\"'\r\n"
                          "    $action = New-ScheduledTaskAction -Execute 'powershell.exe' -Argument $arg\r\n"
                          "    $trigger = New-ScheduledTaskTrigger -Once -At ((Get-Date).AddHours(1))\r\n"
                          "    Register-ScheduledTask -TaskName $taskName -Action $action -Trigger $trigger -Force "
                          "| Out-Null\r\n"
                          "    Start-ScheduledTask -TaskName $taskName\r\n"
                          "    exit 0\r\n"
                          "} catch {\r\n"
                          "    Unregister-ScheduledTask -TaskName $taskName -Confirm:$false "
                          "-ErrorAction SilentlyContinue\r\n"
                          "    Write-Error $_\r\n"
                          "    exit 1\r\n"
                          "}\r\n")
        .arg(quoted(a.taskName), quoted(native(a.updaterScript)));
}

// Returns an empty text when the redirect may be followed. The addresses in the messages are shown
// without user name and password.
QString WindowsUpdateService::redirectRefusal(const QUrl &from, const QUrl &to)
{
    // The target is already absolute, as fetch resolves a relative one. What has no host or
    // another scheme, such as file, is refused.
    if (!to.isValid() || to.host().isEmpty()
        || (to.scheme() != QLatin1String("https") && to.scheme() != QLatin1String("http")))
        return QStringLiteral("Hämtningen av uppdateringen skickades vidare till en ogiltig adress: %1")
            .arg(to.toString(QUrl::RemoveUserInfo));
    // From https only to https; plain http only between addresses of this computer.
    const bool downgrade = from.scheme() == QLatin1String("https") && to.scheme() != QLatin1String("https");
    // Coming from https, plain http is refused even to this computer; coming from http,
    // plainHttpRefusal decides.
    if (downgrade || !plainHttpRefusal(to).isEmpty())
        return QStringLiteral("Hämtningen av uppdateringen skickades vidare till okrypterad http: %1")
            .arg(to.toString(QUrl::RemoveUserInfo));
    return QString();
}

// Follows redirects itself instead of leaving them to Qt, so each target is judged before it is
// contacted. Returns only when the whole body has been written to file, and throws otherwise.
QCoro::Task<> WindowsUpdateService::download(QString url, QString file, Progress onProgress, int headMs,
                                             std::optional<qint64> expectedSize)
{
    QUrl address(url);
    if (!address.isValid() || address.host().isEmpty()
        || (address.scheme() != QLatin1String("https") && address.scheme() != QLatin1String("http")))
        throw NetworkError(QStringLiteral("Ogiltig adress till uppdateringen: %1").arg(url));
    // The first address is held to the same rule on plain http as the redirects after it.
    const QString refusal = plainHttpRefusal(address);
    if (!refusal.isEmpty())
        throw InsecureAddressError(refusal);
    // A package may live on a mirror: its digest protects the content. Each step is a
    // new request without any header of the one before.
    for (int redirects = 0;; ++redirects) {
        // A value is the next address to ask; none means that the file is complete.
        const std::optional<QUrl> next = co_await fetch(address, file, onProgress, headMs, expectedSize);
        if (!next)
            co_return;
        // The count is of redirects already followed: with a limit of 3, three are followed and a
        // fourth throws.
        if (redirects == kMaxRedirects)
            throw NetworkError(
                QStringLiteral("Hämtningen av uppdateringen skickades vidare mer än %1 gånger.").arg(kMaxRedirects));
        // Each step is compared with the one just before it, so a chain that has reached https
        // cannot drop back to http later.
        const QString refused = redirectRefusal(address, *next);
        if (!refused.isEmpty())
            throw InsecureAddressError(refused);
        address = *next;
    }
}

// Makes one request and returns the redirect target, or nothing once the body is on disk. The
// handlers only set flags and abort the reply; the outcome is judged after the wait, because an
// exception must not leave a slot called by Qt.
QCoro::Task<std::optional<QUrl>> WindowsUpdateService::fetch(QUrl address, QString file, Progress onProgress,
                                                             int headMs, std::optional<qint64> expectedSize)
{
    QNetworkRequest request(address);
    // The network manager is shared, so its cookies are neither sent with the request nor changed
    // by the answer.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // deleteLater, because the reply may still be delivering a signal when this coroutine ends.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(networkAccessManager()->get(request),
                                                                    [](QNetworkReply *r) { r->deleteLater(); });
    QNetworkReply *raw = reply.get();
    // The body is written as it arrives, so the memory used stays the same whatever
    // the package size.
    raw->setReadBufferSize(1 << 20);

    int status = 0;
    std::optional<QUrl> redirect;
    qint64 length = -1;
    qint64 total = 0;
    bool timedOut = false;
    bool stalled = false;
    bool oversized = false;
    QString writeError;
    QFile out(file);

    // Bounds the wait for the head of the answer only. Once the head is there, a large package may
    // take as long as it needs while bytes keep coming.
    QTimer headTimer;
    headTimer.setSingleShot(true);
    QObject::connect(&headTimer, &QTimer::timeout, raw, [&timedOut, raw] {
        timedOut = true;
        raw->abort();
    });
    headTimer.start(headMs);
    // Once the body flows, a pause this long means the transfer is dead.
    const int stallMs = g_timing.stallMs;
    QTimer stallTimer;
    stallTimer.setSingleShot(true);
    QObject::connect(&stallTimer, &QTimer::timeout, raw, [&stalled, raw] {
        stalled = true;
        raw->abort();
    });

    // Runs from two signals and once more after the end, so the first status seen is the one that
    // counts and later calls do nothing.
    const auto readHead = [&] {
        if (status != 0)
            return;
        const QVariant code = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!code.isValid())
            return;
        headTimer.stop();
        status = code.toInt();
        const QByteArray location = raw->rawHeader("Location");
        // The body of a redirect is of no use, so the transfer ends here, before the output file
        // is touched. A redirect status without a Location goes on and ends as a failed status.
        if (isRedirect(status) && !location.isEmpty()) {
            redirect = address.resolved(QUrl::fromEncoded(location));
            raw->abort();
            return;
        }
        // A missing length reads as 0, which the progress report treats as unknown.
        length = raw->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        // The file is opened only for a 200, so an error page never ends up in the package.
        if (status != 200)
            return;
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            writeError = fileErrorText(out);
            raw->abort();
            return;
        }
        stallTimer.start(stallMs);
    };
    const auto readPiece = [&] {
        readHead();
        if (!raw->isOpen()) // aborted
            return;
        // Read even when the bytes are thrown away: the read buffer is limited, and a full one
        // would hold up the rest of the transfer.
        const QByteArray piece = raw->readAll();
        if (status != 200 || !out.isOpen() || piece.isEmpty())
            return;
        // Only bytes that have arrived restart the clock, so an open but silent connection runs
        // into the bound.
        stallTimer.start(stallMs);
        // Checked before writing, so the file never exceeds the signed size: with 100 expected and
        // 90 written, a piece of 10 is kept and a piece of 20 stops the transfer. A body that is
        // too short is left to the digest comparison.
        if (expectedSize && total + piece.size() > *expectedSize) {
            oversized = true;
            out.close();
            raw->abort();
            return;
        }
        // A full disk shows up here. The error text is taken before the file is closed.
        if (out.write(piece) != piece.size()) {
            writeError = fileErrorText(out);
            out.close();
            raw->abort();
            return;
        }
        total += piece.size();
        if (onProgress)
            onProgress(length > 0 ? std::optional<double>(double(total) / double(length)) : std::nullopt);
    };
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, readHead);
    QObject::connect(raw, &QNetworkReply::readyRead, raw, readPiece);

    // The reply may be finished already, and then there is nothing left to wait for.
    if (!raw->isFinished())
        co_await qCoro(raw).waitForFinished();
    headTimer.stop();
    stallTimer.stop();
    // The handlers hold references to local variables of this coroutine, so none may run once it
    // goes on to return or throw.
    QObject::disconnect(raw, nullptr, nullptr, nullptr);
    // Takes what was still buffered when the transfer ended, and the head if no signal has
    // delivered it. After an abort the reply is closed and nothing is read.
    if (!redirect)
        readPiece();
    out.close();

    // Our own reasons for aborting come before the reply's error: abort() leaves a cancelled error
    // on the reply, which would otherwise hide a redirect, a timeout or a failed write.
    if (redirect)
        co_return redirect;
    if (timedOut)
        throw TimeoutError(QStringLiteral("Servern svarade inte inom %1").arg(durationText(headMs)));
    if (stalled)
        throw TimeoutError(
            QStringLiteral("Hämtningen av uppdateringen stannade: inget kom fram på %1.").arg(durationText(stallMs)));
    if (oversized)
        throw MessageError(QStringLiteral("Uppdateringspaketet är större än versionsinformationen anger."));
    if (!writeError.isEmpty())
        throw AppError(QStringLiteral("Kunde inte skriva %1: %2").arg(native(file), writeError));
    // No status means that no HTTP answer came at all, for instance when the name did not resolve
    // or the connection was refused.
    if (status == 0)
        throw NetworkError(networkErrorText(raw));
    if (status != 200)
        throw MessageError(QStringLiteral("Kunde inte hämta uppdateringen (%1).").arg(status));
    // A connection lost in the middle of the body still has status 200, so the status alone does
    // not prove a complete file.
    if (raw->error() != QNetworkReply::NoError)
        throw NetworkError(QStringLiteral("Hämtningen av uppdateringen avbröts: %1").arg(networkErrorText(raw)));
    co_return std::nullopt;
}

namespace {

// SHA-256 in pieces. OpenSSL's uses the processor's SHA instructions and runs several
// times faster than Qt's own code on a large package; Qt's stays as the fallback.
class Sha256 {
public:
#if PLOCKTORN_OPENSSL_DIGEST
    Sha256() : m_context(EVP_MD_CTX_new(), EVP_MD_CTX_free)
    {
        // A failure here or in add() sticks: later pieces are ignored and hex() returns an empty
        // text instead of a digest of part of the data.
        m_ok = m_context && EVP_DigestInit_ex(m_context.get(), EVP_sha256(), nullptr) == 1;
    }
    void add(const char *data, qint64 size)
    {
        m_ok = m_ok && EVP_DigestUpdate(m_context.get(), data, size_t(size)) == 1;
    }
    // To be called once, after the last piece, since finishing uses up the context. The digest
    // comes out as 64 lowercase hexadecimal digits.
    QString hex()
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (!m_ok || EVP_DigestFinal_ex(m_context.get(), digest, &length) != 1)
            return QString();
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
    }

private:
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX *)> m_context;
    bool m_ok = false;
#else
    void add(const char *data, qint64 size)
    {
        m_hash.addData(QByteArrayView(data, size));
    }
    // Lowercase as in the OpenSSL variant, so the comparison with the manifest does not depend on
    // the build.
    QString hex()
    {
        return QString::fromLatin1(m_hash.result().toHex());
    }

private:
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
#endif
};

} // namespace

// Returns an empty text when the file cannot be opened or read to its end. The caller compares
// with a non-empty digest, so that counts as a mismatch.
QCoro::Task<QString> WindowsUpdateService::sha256OfFile(QString path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        co_return QString();
    Sha256 hash;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    QElapsedTimer slice;
    slice.start();
    for (;;) {
        const qint64 n = file.read(buffer.data(), buffer.size());
        if (n < 0)
            co_return QString();
        if (n == 0)
            break;
        hash.add(buffer.constData(), n);
        // Let the window draw and answer between pieces of a large package.
        if (slice.elapsed() > 30) {
            // The clock restarts after the pause, so the next 30 milliseconds measure hashing and
            // not the time the window took.
            co_await pause(0);
            slice.restart();
        }
    }
    co_return hash.hex();
}

// Returns the folder that holds the program, not the program's own path, because the whole folder
// is the new installation. Case is ignored in the name, as Windows does.
std::optional<QString> WindowsUpdateService::findProgram(const QString &root, const QString &name)
{
    // Breadth first, by name: a program at the top wins over copies deeper down.
    QStringList level = {root};
    // Each round searches one depth and gathers the folders of the next: app/x.exe is found before
    // a/b/x.exe although "a" sorts first.
    while (!level.isEmpty()) {
        QStringList next;
        for (const QString &folder : level) {
            const QFileInfoList entries = QDir(folder).entryInfoList(
                QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
            for (const QFileInfo &entry : entries) {
                // Links are not followed, so the search stays inside the unpacked tree and cannot
                // go round in a loop.
                if (entry.isSymbolicLink() || entry.isJunction() || entry.isShortcut())
                    continue;
                if (entry.isDir())
                    next.append(entry.absoluteFilePath());
                else if (entry.isFile() && entry.fileName().compare(name, Qt::CaseInsensitive) == 0)
                    return entry.absolutePath();
            }
        }
        level = next;
    }
    return std::nullopt;
}

// Hidden and system files count as well, since they take up disk space too. A symbolic link adds
// nothing, so its target is not counted through it.
qint64 WindowsUpdateService::unpackedBytes(const QString &folder)
{
    qint64 total = 0;
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QFileInfo file(files.next());
        if (!file.isSymLink())
            total += file.size();
    }
    return total;
}

// Small packages are bound by the factor, large ones by the cap. With a factor of 10 and a cap of
// 1000, 50 bytes may grow to 500, and 200 bytes only to 1000.
qint64 WindowsUpdateService::unpackLimit(qint64 packageBytes)
{
    return qMin(kUnpackedCapBytes, packageBytes * kUnpackFactor);
}

// The trust rule is applied here, before anything is written, so no caller can skip it by going
// straight to the install. On success the process is asked to exit, so a caller should not count
// on running much longer.
QCoro::Task<> WindowsUpdateService::install(WindowsUpdateInfo info, Progress onProgress)
{
    const QString refusal = trustRefusal(info);
    if (!refusal.isEmpty())
        throw MessageError(refusal);
    const UpdateAttempt a = UpdateAttempt::plan(m_config, *m_processes, QDateTime::currentMSecsSinceEpoch());
    if (!QDir().mkpath(a.updaterFolder))
        throw AppError(QStringLiteral("Kunde inte skapa mappen %1.").arg(native(a.updaterFolder)));
    // The exception is kept until the clean-up is done and then thrown on unchanged, so the caller
    // sees the original reason. After a successful hand-over both the package and the folder stay,
    // as the updater script has been given their paths.
    std::exception_ptr failure;
    try {
        co_await prepareAndHandOver(a, info, onProgress);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A failed attempt leaves neither the package nor what was unpacked of it.
        QFile::remove(a.packageFile);
        QDir(a.extractFolder).removeRecursively();
        std::rethrow_exception(failure);
    }
}

// The order carries the protection: nothing is unpacked before the digest matches, and no script
// is written before the program has been found. Each step throws on failure, which leaves the
// clean-up to install().
QCoro::Task<> WindowsUpdateService::prepareAndHandOver(UpdateAttempt a, WindowsUpdateInfo info, Progress onProgress)
{
    // Leftovers under the same names go first; old files in the extract folder would otherwise be
    // counted and searched as part of this package.
    if (QFileInfo::exists(a.packageFile))
        QFile::remove(a.packageFile);
    if (QFileInfo::exists(a.extractFolder))
        QDir(a.extractFolder).removeRecursively();
    if (!QDir().mkpath(a.extractFolder))
        throw AppError(QStringLiteral("Kunde inte skapa mappen %1.").arg(native(a.extractFolder)));

    // A signed size bounds what is written to disk.
    const std::optional<qint64> size = checksSignatures() ? info.size : std::nullopt;
    // The size is passed on only when signatures are checked. Without that check the manifest's
    // size is not enforced and the download has no upper bound from it.
    co_await download(info.download_url, a.packageFile, onProgress, g_timing.headMs, size);

    // No fraction tells the screen to change from a percentage to the text about verifying.
    if (onProgress)
        onProgress(std::nullopt);
    const QString digest = co_await sha256OfFile(a.packageFile);
    // Only the manifest's side needs tidying, as the computed digest is already lowercase: " AB12"
    // is compared as "ab12".
    const QString expected = info.sha256.value_or(QString()).trimmed().toLower();
    // The test for an empty text matters: a manifest without a digest and a package that could not
    // be read would otherwise compare as equal.
    if (expected.isEmpty() || digest != expected)
        throw MessageError(QStringLiteral("Uppdateringspaketet klarade inte SHA-256-kontrollen."));
    if (onProgress)
        onProgress(std::nullopt);

    // However the archive says it unpacks, what lands on disk is what counts: the
    // archive tool is stopped as soon as the folder outgrows the bound.
    const qint64 limit = unpackLimit(QFileInfo(a.packageFile).size());
    // The function below gets copies of the folder and the limit, so it does not depend on this
    // coroutine's variables.
    const QString extractFolder = a.extractFolder;
    const std::function<bool()> withinLimit = [extractFolder, limit] { return unpackedBytes(extractFolder) <= limit; };
    const QStringList tarArguments
        = {QStringLiteral("-xf"), native(a.packageFile), QStringLiteral("-C"), native(a.extractFolder)};
    const ProcessResult unpacked
        = co_await m_processes->run(QStringLiteral("tar.exe"), tarArguments, a.tempFolder, -1, withinLimit);
    // Measured once more after the tool has ended, because a fast archive can outgrow the bound
    // between two looks. This comes before the exit code, so a tool stopped for size is reported
    // as such and not as a tar error.
    if (unpacked.stopped || (unpacked.started && !withinLimit()))
        throw MessageError(
            QStringLiteral("Uppdateringspaketet blir för stort när det packas upp och installeras inte."));
    if (!unpacked.started || unpacked.exitCode != 0) {
        const QString errors = unpacked.started ? QString::fromLocal8Bit(unpacked.standardError).trimmed()
                                                : QStringLiteral("tar.exe kunde inte startas");
        throw MessageError(QStringLiteral("Windows kunde inte packa upp uppdateringen. tar.exe felkod %1: %2")
                               .arg(unpacked.exitCode)
                               .arg(errors));
    }
    // The package may wrap its files in a folder of its own. It must hold a program named like the
    // running one, since that is the name the updater script is given.
    const std::optional<QString> source = findProgram(a.extractFolder, a.programName);
    if (!source)
        throw MessageError(QStringLiteral("Uppdateringspaketet packades upp men saknar %1.").arg(a.programName));

    // Both markers have to be gone before the updater starts, or the wait in handOver would take
    // an old one for its answer.
    QFile::remove(a.readyMarker);
    QFile::remove(a.failedMarker);
    // Both scripts must be on disk before the hand-over: the launcher only names the updater
    // script's path, and the direct start uses the same file.
    writeScript(a.updaterScript, updaterScript(a, *source, info.version, m_processes->processId()));
    writeScript(a.launcherScript, launcherScript(a));

    co_await handOver(a);
}

// Starts the updater and waits for its answer. It ends in one of three ways: the ready marker
// leads to the exit of this process, the failed marker throws the updater's own text, and silence
// throws after the time bound.
QCoro::Task<> WindowsUpdateService::handOver(UpdateAttempt a)
{
    const QStringList launcherArguments
        = kScriptArguments + QStringList{QStringLiteral("-File"), native(a.launcherScript)};
    const ProcessResult launched = co_await m_processes->run(QStringLiteral("powershell.exe"), launcherArguments,
                                                             a.updaterFolder, g_timing.launcherMs);
    // A launcher that did not start, did not end in time or ended with an error is treated the
    // same way.
    if (!launched.started || !launched.finished || launched.exitCode != 0) {
        // Without the Task Scheduler the script is started directly; whether that
        // worked shows in the markers.
        const QStringList direct = kScriptArguments + QStringList{QStringLiteral("-File"), native(a.updaterScript)};
        m_processes->startDetached(QStringLiteral("powershell.exe"), direct, a.updaterFolder);
    }

    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (waited.elapsed() >= g_timing.markerMs) {
            // The task is removed before giving up. It has a trigger an hour ahead, which could
            // otherwise start the updater long after the user was told that the update failed.
            const QString removal = QStringLiteral("Unregister-ScheduledTask -TaskName %1 -Confirm:$false "
                                                   "-ErrorAction SilentlyContinue")
                                        .arg(quoted(a.taskName));
            const QStringList arguments = kScriptArguments + QStringList{QStringLiteral("-Command"), removal};
            co_await m_processes->run(QStringLiteral("powershell.exe"), arguments, a.updaterFolder, -1);
            throw MessageError(QStringLiteral("Updateraren svarade inte inom 60 sekunder. Den gamla versionen har "
                                              "lämnats orörd. Se Plocktorn_update.log på skrivbordet."));
        }
        // Looked at before the ready marker, so a failure wins if both exist. The marker's
        // presence alone decides; its content is only the message.
        QFile failed(a.failedMarker);
        if (failed.exists()) {
            QString text;
            if (failed.open(QIODevice::ReadOnly))
                text = QString::fromUtf8(failed.readAll());
            // PowerShell may begin the file with a byte order mark, which has no place in the
            // message.
            if (text.startsWith(QChar(0xFEFF)))
                text.remove(0, 1);
            text = text.trimmed();
            // A marker that is empty or cannot be read still means failure and gets a general
            // text.
            throw MessageError(text.isEmpty() ? QStringLiteral("Updateraren kunde inte förberedas.") : text);
        }
        if (QFileInfo::exists(a.readyMarker)) {
            // The exit is held back for a moment after the marker appears, with the event loop
            // still running.
            co_await pause(g_timing.readyGraceMs);
            m_processes->exitProcess(0);
            // Should exitProcess return, the wait ends here instead of asking for the exit again
            // on each turn.
            co_return;
        }
        co_await pause(g_timing.pollMs);
    }
}
