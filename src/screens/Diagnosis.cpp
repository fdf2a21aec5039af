/*
 * Turns raw results of reachability checks into the texts and pass/fail values shown to the user.
 * The check functions each make one ServerCheck from an outcome, and buildDiagnosis() weighs the
 * collected flags into a single sentence. The rest formats errors and the time of the last
 * contact, answers role questions and picks section texts. The functions keep no state, so they
 * can be called in any order.
 */
#include "screens/Diagnosis.h"

#include "models/Errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QUrl>

namespace diagnosis {

QString buildDiagnosis(const CheckFlags &flags, const QString &apiHost)
{
    // A check that has not run counts the same as one that failed.
    const auto yes = [](const CheckState &state) { return state.value_or(false); };
    // The order matters: each test assumes the earlier ones did not return. With network, dns,
    // recovery and https true but api false, the recovery text wins and the https one is never
    // reached.
    if (!yes(flags.network))
        return QStringLiteral("Telefonen verkar sakna nätverksanslutning. Kontrollera Wi\u2011Fi eller mobildata.");
    if (!yes(flags.dns))
        return QStringLiteral("Nät finns, men %1 kan inte slås upp via DNS. Det kan vara ett DNS- eller "
                              "internetproblem.")
            .arg(apiHost);
    // Tested before https, so an answering API gives the all-clear even if the https flag is false
    // or unset.
    if (yes(flags.api))
        return QStringLiteral("Allt ser normalt ut. DNS, HTTPS och Plocktorn API svarar.");
    // A live recovery channel tells more than a live HTTPS endpoint.
    if (yes(flags.recovery))
        return QStringLiteral("Plocktorn API svarar inte, men den separata återställningskanalen är online. Du kan "
                              "försöka starta om Plocktorn-tjänsterna härifrån.");
    if (yes(flags.https))
        return QStringLiteral("HTTPS svarar, men varken Plocktorn API eller återställningskanalen gör det. Watchdog "
                              "eller serverdatorn behöver kontrolleras.");
    return QStringLiteral("Domänen kan slås upp, men HTTPS-vägen svarar inte. Heminternet, router, Caddy eller "
                          "serverdator kan vara nere. Wake-on-LAN är fortfarande värt att prova.");
}

QString shortError(const QString &text)
{
    QString flat = text;
    // The pair goes first so that a Windows line break becomes one space; replacing the single
    // characters first would leave two.
    flat.replace(QLatin1String("\r\n"), QLatin1String(" "));
    flat.replace(QLatin1Char('\r'), QLatin1Char(' '));
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // 120 characters pass unchanged, while 121 become 117 plus the one-character ellipsis, 118 in
    // all.
    if (flat.size() > 120)
        return flat.left(117) + QChar(0x2026);
    return flat;
}

QString shortError(std::exception_ptr error)
{
    return shortError(errorText(error));
}

QString formatLastSuccess(const std::optional<QDateTime> &lastSuccessAt)
{
    if (!lastSuccessAt || !lastSuccessAt->isValid())
        return QStringLiteral("Ingen lyckad kontakt sparad ännu");
    return lastSuccessAt->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString storedLastSuccess(const QDateTime &time)
{
    // The text carries no zone, so it only means the same moment when read back in the same local
    // zone, as parseLastSuccess() does.
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

std::optional<QDateTime> parseLastSuccess(const QString &text)
{
    // The millisecond form that storedLastSuccess() writes is tried first, then plain ISO 8601. If
    // both fail the result is empty, which formatLastSuccess() shows as no contact saved.
    QDateTime parsed = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(text.trimmed(), Qt::ISODate);
    if (!parsed.isValid())
        return std::nullopt;
    // Text without a zone is already local; text with "Z" or an offset is converted here.
    return parsed.toLocalTime();
}

QString apiHostOf(const QString &serverUrl)
{
    // A bare host name without a scheme is parsed as a path, so it gives an empty host.
    return QUrl(serverUrl).host();
}

bool canShutdown(const QString &role)
{
    return role == QLatin1String("owner");
}

bool canWake(const QString &role)
{
    return role == QLatin1String("owner") || role == QLatin1String("admin");
}

ServerCheck networkCheck(const QStringList &types)
{
    QStringList names;
    bool active = false;
    for (const QString &type : types) {
        names.append(type.toLower());
        // One type other than "none" is enough. An empty list, or one holding only "none" in any
        // letter case, fails the check.
        active = active || type.toLower() != QLatin1String("none");
    }
    if (!active)
        return {false, QStringLiteral("Ingen aktiv nätverksanslutning")};
    return {true, QStringLiteral("Aktiv anslutning: ") + names.join(QLatin1String(", "))};
}

ServerCheck dnsCheck(const QList<QHostAddress> &addresses)
{
    QStringList texts;
    for (const QHostAddress &address : addresses) {
        const QString text = address.toString();
        // Repeated addresses are listed once, in the order they first appear.
        if (!texts.contains(text))
            texts.append(text);
    }
    if (texts.isEmpty())
        return {false, QStringLiteral("Inga adresser hittades")};
    return {true, texts.join(QLatin1String(", "))};
}

ServerCheck httpsCheck(int status, qint64 ms)
{
    // Passes whatever the status is: even a 500 shows that something answered over HTTPS.
    return {true, QStringLiteral("HTTP %1 · %2 ms").arg(status).arg(ms)};
}

namespace {

// Gives no value for malformed JSON, a body that is not an object, or a missing or null version,
// so the caller can leave the suffix out.
std::optional<QString> versionOf(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue version = document.object().value(QStringLiteral("version"));
    if (version.isUndefined() || version.isNull())
        return std::nullopt;
    // Objects and arrays are written as compact JSON because converting them through QVariant to a
    // string would give empty text.
    if (version.isObject())
        return QString::fromUtf8(QJsonDocument(version.toObject()).toJson(QJsonDocument::Compact));
    if (version.isArray())
        return QString::fromUtf8(QJsonDocument(version.toArray()).toJson(QJsonDocument::Compact));
    return version.toVariant().toString();
}

} // namespace

ServerCheck apiCheck(int status, qint64 ms, const QByteArray &body)
{
    const bool healthy = status == 200;
    // The body is read only on status 200. 200 in 35 ms with version "1.4" gives "HTTP 200 · 35 ms
    // · v1.4"; 503 gives "HTTP 503 · 35 ms" and a failed check.
    const std::optional<QString> version = healthy ? versionOf(body) : std::nullopt;
    const QString suffix = version ? QStringLiteral(" · v") + *version : QString();
    // The suffix is inserted last, so a percent sign in the server's version text is not taken for
    // a placeholder.
    return {healthy, QStringLiteral("HTTP %1 · %2 ms%3").arg(status).arg(ms).arg(suffix)};
}

bool isTrue(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isBool() && value.toBool();
}

ServerCheck recoveryCheck(const QJsonObject &answer, qint64 ms)
{
    const QString api = isTrue(answer, QStringLiteral("main_api")) ? QStringLiteral("FastAPI online")
                                                                   : QStringLiteral("FastAPI offline");
    const QString proxy = isTrue(answer, QStringLiteral("caddy_local")) ? QStringLiteral("Caddy online")
                                                                        : QStringLiteral("Caddy lokalt fel");
    const QString pause = isTrue(answer, QStringLiteral("paused")) ? QStringLiteral(" · pausläge") : QString();
    // Only the "ok" field decides the result; the other fields just shape the text, so a passed
    // check can still say "FastAPI offline". The three texts go in through one arg() call, which
    // keeps them from being scanned for placeholders.
    return {isTrue(answer, QStringLiteral("ok")),
            QStringLiteral("HTTP 200 · %1 ms · %2 · %3%4").arg(ms).arg(api, proxy, pause)};
}

ServerCheck failedCheck(std::exception_ptr error)
{
    return {false, shortError(error)};
}

QString recoverySectionText(bool online)
{
    return online ? QStringLiteral("Den separata återställningskanalen är redo om FastAPI skulle fastna.")
                  : QStringLiteral("FastAPI är offline, men återställningskanalen svarar fortfarande.");
}

QString serverControlText(bool online)
{
    return online ? QStringLiteral("Endast ägaren kan stänga av serverdatorn. Om analyser pågår kan avstängningen "
                                   "vänta tills kön är tom.")
                  : QStringLiteral("Den vanliga avstängningen kräver FastAPI. Om återställningskanalen är online "
                                   "finns nödstyrningen ovan.");
}

QString plannedShutdownText(const std::optional<QString> &mode)
{
    // An empty optional never equals a string, so a missing mode falls through to the general
    // text.
    if (mode == QStringLiteral("when_idle"))
        return QStringLiteral("Avstängning är planerad när analyskön är tom.");
    return QStringLiteral("En serveravstängning är planerad.");
}

} // namespace diagnosis
