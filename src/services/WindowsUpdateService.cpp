#include "services/WindowsUpdateService.h"

#include "PlocktornApp.h"
#include "models/JsonRead.h"
#include "platform/Processes.h"
#include "services/ApiService.h"
#include "services/Errors.h"

#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QStringConverter>
#include <QTimer>

#include <memory>

namespace {

WindowsUpdateService::Timing g_timing;

// Only to reach the plain exchange of the API client: the manifest is read without
// credentials and without renewal.
class PlainClient : public ApiService {
public:
    using ApiService::ApiService;
    using ApiService::sendRaw;
};

std::optional<QString> manifestText(const QJsonObject &manifest, const char *key)
{
    const QString text = jsonread::textForm(manifest.value(QLatin1String(key))).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QCoro::Task<> pause(int ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(ms);
    co_await qCoro(timer).waitForTimeout();
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

void writeScript(const QString &path, const QString &text)
{
    QFile file(path);
    QByteArray bytes("\xEF\xBB\xBF");
    bytes += text.toUtf8();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
        throw AppError(QStringLiteral("Kunde inte skriva %1: %2").arg(native(path), file.errorString()));
    file.close();
}

QString readTemplate()
{
    QFile file(QStringLiteral(":/plocktorn/update/updater.ps1"));
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Updaterarens mall saknas i programmet."));
    return QString::fromUtf8(file.readAll());
}

const QStringList kScriptArguments
    = {QStringLiteral("-NoProfile"), QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass")};

} // namespace

// ---- Manifest and versions ----------------------------------------------------------

WindowsUpdateInfo WindowsUpdateInfo::fromManifest(const QJsonObject &manifest, const QString &base)
{
    const std::optional<QString> version = manifestText(manifest, "version");
    const std::optional<QString> url = manifestText(manifest, "download_url");
    if (!version || !url)
        throw MessageError(QStringLiteral("Servern saknar komplett versionsinformation."));
    WindowsUpdateInfo info;
    info.version = *version;
    info.download_url = url->startsWith(QLatin1String("http")) ? *url : base + *url;
    info.sha256 = manifestText(manifest, "sha256");
    info.published_at = manifestText(manifest, "published_at");
    info.size_text = manifestText(manifest, "size_text");
    info.artifact_name = manifestText(manifest, "artifact_name");
    return info;
}

WindowsUpdateService::WindowsUpdateService(QString serverUrl, WindowsUpdateConfig config, Processes *processes)
    : m_base(serverUrl.endsWith(QLatin1Char('/')) ? serverUrl.chopped(1) : serverUrl), m_config(std::move(config)),
      m_processes(processes ? processes : defaultProcesses())
{
}

WindowsUpdateService::Timing WindowsUpdateService::timing()
{
    return g_timing;
}

void WindowsUpdateService::setTiming(const Timing &timing)
{
    g_timing = timing;
}

QCoro::Task<WindowsUpdateInfo> WindowsUpdateService::check()
{
    PlainClient client(m_base);
    const QUrl url(m_base + m_config.latestPath);
    const HttpResponse response = co_await client.sendRaw("GET", url, HeaderPairs(), std::nullopt, g_timing.checkMs);
    if (response.status != 200)
        throw MessageError(
            QStringLiteral("Kunde inte kontrollera senaste Windows-versionen (%1).").arg(response.status));
    const QJsonObject manifest = jsonread::asObject(response.json(), QStringLiteral("versionsinformationen"));
    co_return WindowsUpdateInfo::fromManifest(manifest, m_base);
}

QList<qint64> WindowsUpdateService::_versionParts(const QString &version)
{
    static const QRegularExpression digits(QStringLiteral("[0-9]+"));
    QList<qint64> parts;
    const QString numbers = version.section(QLatin1Char('+'), 0, 0);
    for (const QString &piece : numbers.split(QLatin1Char('.'))) {
        const QRegularExpressionMatch match = digits.match(piece);
        bool ok = false;
        const qint64 value = match.hasMatch() ? match.captured().toLongLong(&ok) : 0;
        parts.append(match.hasMatch() && !ok ? std::numeric_limits<qint64>::max() : value);
    }
    return parts;
}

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
    for (qsizetype i = 0; i < qMax(a.size(), b.size()); ++i) {
        const qint64 x = a.value(i, 0);
        const qint64 y = b.value(i, 0);
        if (x != y)
            return x > y;
    }
    return _buildPart(candidate) > _buildPart(current);
}

bool WindowsUpdateService::isNewer(const QString &candidate)
{
    return isNewer(candidate, currentVersion());
}
