#pragma once

#include "Export.h"

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <optional>

// Shutting the server down through the API and powering it through the recovery channel:
// the dialogs' contents and the rules that decide what a request meant.
namespace power {

inline const QString whenIdle = QStringLiteral("when_idle");
inline const QString now = QStringLiteral("now");

// A whole number of the answer; absent or not a number counts as 0.
PLOCKTORN_EXPORT int jobCount(const QJsonObject &status, const QString &key);

// The shutdown question, for open("ConfirmDialog", …): "icon", "title", "text",
// "rejectLabel" "Avbryt", "acceptLabel" "Stäng av nu" and, only when jobs are pending,
// "alternativeLabel" "När kön är tom". The dialog answers {"choice": "alternative"} for
// that button.
PLOCKTORN_EXPORT QVariantMap shutdownDialog(int pending, int running);
// The mode chosen in that dialog: "now", "when_idle", or nothing when it was dismissed.
PLOCKTORN_EXPORT std::optional<QString> chosenMode(const std::optional<QVariantMap> &answer);

// What the server made of a shutdown request.
struct ShutdownOutcome {
    bool scheduled = false;
    QString mode;
    QString message;
};
// A "when_idle" request with nothing pending is an immediate shutdown.
PLOCKTORN_EXPORT ShutdownOutcome shutdownOutcome(const QString &mode, int pendingAfter);

// The confirmation of a reboot or a power-off through the recovery channel.
PLOCKTORN_EXPORT QVariantMap rebootDialog();
PLOCKTORN_EXPORT QVariantMap powerOffDialog();

} // namespace power
