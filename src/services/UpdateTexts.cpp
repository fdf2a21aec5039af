/*
 * Builds the Swedish texts of the update screen from the arguments alone and keeps nothing between
 * calls, so the same state gives the same words. Manifest values pass through shownText before
 * they enter a sentence, while heading takes its version as given. Whether a version counts as new
 * is left to WindowsUpdateService::isNewer, and trustRefusal takes its refusals from here, so the
 * screen and a refused install use the same wording.
 */
#include "services/UpdateTexts.h"

#include "models/ShownText.h"

#include <algorithm>
#include <cmath>

namespace updatetexts {

QString initialStatus()
{
    return QStringLiteral("Kontrollera om en ny version av Plocktorn finns.");
}

QString checkingStatus()
{
    return QStringLiteral("Söker efter uppdatering…");
}

QString checkFailedStatus()
{
    return QStringLiteral("Kunde inte kontrollera versionen.");
}

QString checkedStatus(const WindowsUpdateInfo &latest)
{
    // An equal or older version on the server gives the up-to-date text; only a strictly newer one
    // is announced.
    return WindowsUpdateService::isNewer(latest.version)
        ? QStringLiteral("Ny version %1 finns.").arg(shownText(latest.version))
        : upToDateStatus();
}

QString upToDateStatus()
{
    return QStringLiteral("Du använder senaste versionen.");
}

QString notSignedRefusal()
{
    return QStringLiteral("Uppdateringen är inte signerad av Plocktornets utgivare.");
}

QString olderRefusal()
{
    return QStringLiteral("Uppdateringen är äldre än den installerade versionen.");
}

QString unsignedNote()
{
    return QStringLiteral("Den här versionen av Plocktorn kontrollerar inte uppdateringarnas signatur.");
}

QString installStartStatus(const WindowsUpdateInfo &latest)
{
    // Without an artifact name a general word stands in, so the sentence stays complete.
    return QStringLiteral("Hämtar %1…").arg(shownText(latest.artifact_name.value_or(QStringLiteral("uppdateringen"))));
}

QString installProgressStatus(std::optional<double> progress)
{
    // The install reports no fraction once the download is over and the digest check and unpacking
    // begin.
    if (!progress)
        return QStringLiteral("Verifierar och förbereder Windows-uppdateringen…");
    // Clamped because a body can outgrow its announced length: 0.426 shows as 43 %, 1.2 as 100 %.
    const double percent = std::clamp(*progress * 100.0, 0.0, 100.0);
    return QStringLiteral("Hämtar uppdateringen %1 %").arg(qint64(std::round(percent)));
}

QString installFailedStatus()
{
    return QStringLiteral("Installationen kunde inte startas.");
}

QString heading(const QString &version)
{
    return QStringLiteral("Plocktorn %1").arg(version);
}

QStringList latestLines(const WindowsUpdateInfo &latest)
{
    // The version line is there for every manifest; the optional values follow in a fixed order,
    // and a missing one leaves no blank line.
    QStringList lines = {QStringLiteral("Senaste version: %1").arg(shownText(latest.version))};
    if (latest.published_at)
        lines.append(QStringLiteral("Publicerad: %1").arg(shownText(*latest.published_at)));
    if (latest.size_text)
        lines.append(QStringLiteral("Storlek: %1").arg(shownText(*latest.size_text)));
    if (latest.artifact_name)
        lines.append(QStringLiteral("Fil: %1").arg(shownText(*latest.artifact_name)));
    return lines;
}

QString installCardHeading(bool newer)
{
    return newer ? QStringLiteral("Ny Windows-version finns") : QStringLiteral("Windows-uppdatering");
}

QString installCardText()
{
    return QStringLiteral("Uppdateringen hämtas och SHA-256-verifieras först. Därefter förbereds en komplett "
                          "staging-installation. Plocktorn stängs först när den externa updateraren är redo. Vid fel "
                          "återställs föregående version.");
}

QString installButton(const QString &version)
{
    return QStringLiteral("Installera %1").arg(shownText(version));
}

QString installUnavailableReason()
{
#ifdef Q_OS_WIN
    // Chosen when the program is built: an empty text means nothing stands in the way of the
    // button.
    return QString();
#else
    return QStringLiteral(
        "Installationen kräver Windows: uppdateringen byter ut en Windows-installation av Plocktorn.");
#endif
}

} // namespace updatetexts
