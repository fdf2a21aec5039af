/*
 * Builds the argument maps for the power dialogs and interprets numbers and answers around them.
 * jobCount reads counts of the kind shutdownDialog takes, chosenMode turns the dialog's answer
 * into a mode, and shutdownOutcome turns a mode and the jobs left into a message. Nothing here
 * keeps state or sends a request, so the functions can be called in any order.
 */
#include "screens/Power.h"

#include <QJsonValue>

#include <cmath>

namespace power {

namespace {

QVariantMap dialog(const QString &icon, const QString &title, const QString &text, const QString &acceptLabel)
{
    return {{QStringLiteral("icon"), icon},
            {QStringLiteral("title"), title},
            {QStringLiteral("text"), text},
            {QStringLiteral("rejectLabel"), QStringLiteral("Avbryt")},
            {QStringLiteral("acceptLabel"), acceptLabel}};
}

} // namespace

int jobCount(const QJsonObject &status, const QString &key)
{
    const QJsonValue value = status.value(key);
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return 0;
    // Clamped before the cast, since converting a double outside int's range is undefined. The
    // fraction is cut off, not rounded: 2.9 gives 2.
    return int(std::trunc(qBound(-1e9, value.toDouble(), 1e9)));
}

QVariantMap shutdownDialog(int pending, int running)
{
    const QString text = pending < 1
        ? QStringLiteral("Analyskön är tom. Serverdatorn kan stängas av nu och senare väckas med Wake-on-LAN.")
        : QStringLiteral("%1 analysjobb finns i kön, varav %2 kör just nu. Du kan låta servern arbeta färdigt innan "
                         "datorn stängs av.")
              .arg(pending)
              .arg(running);
    QVariantMap args = dialog(QStringLiteral("power"), QStringLiteral("Stäng av Plocktorn-servern?"), text,
                              QStringLiteral("Stäng av nu"));
    if (pending >= 1)
        args.insert(QStringLiteral("alternativeLabel"), QStringLiteral("När kön är tom"));
    return args;
}

std::optional<QString> chosenMode(const std::optional<QVariantMap> &answer)
{
    if (!answer)
        return std::nullopt;
    // Waiting needs this exact choice. An accepted answer with another choice, or with none, means
    // "now".
    if (answer->value(QStringLiteral("choice")).toString() == QLatin1String("alternative"))
        return whenIdle;
    return now;
}

ShutdownOutcome shutdownOutcome(const QString &mode, int pendingAfter)
{
    // Both must hold: "when_idle" with 2 jobs left is scheduled, while with 0 left it falls
    // through to the immediate message. The mode returned then is still "when_idle".
    if (mode == whenIdle && pendingAfter > 0)
        return {true, whenIdle, QStringLiteral("Avstängning planerad. Servern stängs av när analyskön är tom.")};
    return {false, mode, QStringLiteral("Avstängning begärd. Serverdatorn stängs av.")};
}

QVariantMap rebootDialog()
{
    return dialog(QStringLiteral("restart"), QStringLiteral("Starta om serverdatorn?"),
                  QStringLiteral("Det vanliga Plocktorn API:t är offline. Återställningskanalen kan starta om hela "
                                 "Windows-servern."),
                  QStringLiteral("Starta om"));
}

QVariantMap powerOffDialog()
{
    return dialog(QStringLiteral("power"), QStringLiteral("Stäng av serverdatorn?"),
                  QStringLiteral("Det vanliga Plocktorn API:t är offline. Återställningskanalen kan ändå stänga av "
                                 "Windows-servern."),
                  QStringLiteral("Stäng av"));
}

} // namespace power
