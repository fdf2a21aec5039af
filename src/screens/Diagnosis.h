#pragma once

#include "Export.h"

#include <QDateTime>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

// The result of one reachability check: not run yet, passed or failed.
using CheckState = std::optional<bool>;

struct PLOCKTORN_EXPORT ServerCheck {
    static inline const QString notCheckedText = QStringLiteral("Inte kontrollerat");
    CheckState ok;
    QString text = notCheckedText;
};

// The five checks, in the order they run.
struct PLOCKTORN_EXPORT CheckFlags {
    CheckState network, dns, https, api, recovery;
};

namespace diagnosis {

inline const QString initialText = QStringLiteral("Tryck Uppdatera för att kontrollera anslutningen.");
inline const QString lastSuccessKey = QStringLiteral("server_last_success_at");

// The plain-language assessment: the first row whose condition holds.
PLOCKTORN_EXPORT QString buildDiagnosis(const CheckFlags &flags, const QString &apiHost);

// A failure text for a tile or a message: line breaks as spaces, at most 120
// characters (longer ones cut to 117 and "…").
PLOCKTORN_EXPORT QString shortError(const QString &text);
PLOCKTORN_EXPORT QString shortError(std::exception_ptr error);

PLOCKTORN_EXPORT QString formatLastSuccess(const std::optional<QDateTime> &lastSuccessAt);
// The stored form: local time, ISO 8601 with milliseconds and without a zone.
PLOCKTORN_EXPORT QString storedLastSuccess(const QDateTime &time);
PLOCKTORN_EXPORT std::optional<QDateTime> parseLastSuccess(const QString &text);

// The host part of the server address; empty when it has none.
PLOCKTORN_EXPORT QString apiHostOf(const QString &serverUrl);

// Roles: only the owner shuts the server down; owners and administrators wake it.
PLOCKTORN_EXPORT bool canShutdown(const QString &role);
PLOCKTORN_EXPORT bool canWake(const QString &role);

// The detail lines of the checks.
PLOCKTORN_EXPORT ServerCheck networkCheck(const QStringList &types);
PLOCKTORN_EXPORT ServerCheck dnsCheck(const QList<QHostAddress> &addresses);
PLOCKTORN_EXPORT ServerCheck httpsCheck(int status, qint64 ms);
PLOCKTORN_EXPORT ServerCheck apiCheck(int status, qint64 ms, const QByteArray &body);
PLOCKTORN_EXPORT ServerCheck recoveryCheck(const QJsonObject &answer, qint64 ms);
PLOCKTORN_EXPORT ServerCheck failedCheck(std::exception_ptr error);

// True only for the JSON literal true.
PLOCKTORN_EXPORT bool isTrue(const QJsonObject &object, const QString &key);

// Texts of the screen's sections that depend on whether the server is online.
PLOCKTORN_EXPORT QString recoverySectionText(bool online);
PLOCKTORN_EXPORT QString serverControlText(bool online);
PLOCKTORN_EXPORT QString plannedShutdownText(const std::optional<QString> &mode);

} // namespace diagnosis
