#include "screens/Power.h"

#include "screens/ServerControl.h"
#include "services/ApiService.h"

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
    if (answer->value(QStringLiteral("choice")).toString() == QLatin1String("alternative"))
        return whenIdle;
    return now;
}

ShutdownOutcome shutdownOutcome(const QString &mode, int pendingAfter)
{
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

// ---- The screen's shutdown and recovery actions ---------------------------------------

QCoro::Task<> ServerControl::shutdownServer()
{
    if (!canShutdown() || m_state.shuttingDown)
        co_return;
    const Guard guard(this);

    int pending = 0;
    int running = 0;
    try {
        const QJsonObject status = co_await m_api->systemStatus();
        pending = power::jobCount(status, QStringLiteral("analysis_jobs_pending"));
        running = power::jobCount(status, QStringLiteral("analysis_jobs_running"));
    } catch (...) {
        // Not reported: the dialog then treats the queue as empty.
    }
    if (guard.gone() || !m_ui.dialogs)
        co_return;
    const QVariantMap args = power::shutdownDialog(pending, running);
    const std::optional<QVariantMap> answer = co_await m_ui.dialogs->open(QStringLiteral("ConfirmDialog"), args);
    const std::optional<QString> mode = power::chosenMode(answer);
    if (!mode || guard.gone() || m_state.shuttingDown)
        co_return;
    const Busy busy(this, &State::shuttingDown);

    // Every member is read only while the guard holds: the screen may free this object
    // while the request or the wait runs.
    std::exception_ptr failure;
    try {
        const QJsonObject answered = co_await m_api->shutdownServer(*mode == power::whenIdle);
        if (guard.gone())
            co_return;
        const int pendingAfter = answered.contains(QStringLiteral("analysis_jobs_pending"))
            ? power::jobCount(answered, QStringLiteral("analysis_jobs_pending"))
            : pending;
        const power::ShutdownOutcome outcome = power::shutdownOutcome(*mode, pendingAfter);
        m_state.shutdownScheduled = outcome.scheduled;
        m_state.shutdownMode = outcome.mode;
        redraw();
        snack(outcome.message);
        co_await pauseMs(timing.afterShutdownMs);
        if (guard.gone())
            co_return;
        co_await runChecks();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && !guard.gone())
        snack(QStringLiteral("Kunde inte stänga av servern: ") + diagnosis::shortError(failure));
}

QCoro::Task<> ServerControl::cancelShutdown()
{
    if (!canShutdown() || m_state.shuttingDown)
        co_return;
    const Guard guard(this);
    const Busy busy(this, &State::shuttingDown);
    std::exception_ptr failure;
    try {
        co_await m_api->cancelServerShutdown();
    } catch (...) {
        failure = std::current_exception();
    }
    if (guard.gone())
        co_return;
    if (failure) {
        snack(QStringLiteral("Kunde inte avbryta avstängningen: ") + diagnosis::shortError(failure));
        co_return;
    }
    m_state.shutdownScheduled = false;
    m_state.shutdownMode.reset();
    redraw();
    snack(QStringLiteral("Den planerade serveravstängningen är avbruten."));
}

QCoro::Task<> ServerControl::recoverServices()
{
    if (!canWake() || m_state.recovering)
        co_return;
    const Guard guard(this);
    const Busy busy(this, &State::recovering);
    std::exception_ptr failure;
    try {
        co_await m_api->recoveryRestart();
    } catch (...) {
        failure = std::current_exception();
    }
    if (guard.gone())
        co_return;
    if (failure) {
        snack(QStringLiteral("Kunde inte återställa servern: ") + diagnosis::shortError(failure));
        co_return;
    }
    snack(QStringLiteral("Återställningskanalen startar om Plocktorn. Väntar på svar…"));

    const std::function<bool()> stopped = [guard] { return guard.gone(); };
    const HealthWaitResult result = co_await waitForHealth(m_serverUrl, timing.wait, stopped);
    if (guard.gone() || result == HealthWaitResult::Stopped)
        co_return;
    co_await runChecks();
    if (guard.gone())
        co_return;
    if (result == HealthWaitResult::Answered)
        snack(QStringLiteral("Plocktorn-servern svarar igen."));
    else
        snack(QStringLiteral("Omstart begärdes, men Plocktorn svarade inte inom en minut."));
}

QCoro::Task<> ServerControl::offlinePowerAction(PowerAction action)
{
    if (!canShutdown() || m_state.recovering || !m_ui.dialogs)
        co_return;
    const Guard guard(this);
    const bool reboot = action == PowerAction::Reboot;
    QVariantMap args = power::powerOffDialog();
    if (reboot)
        args = power::rebootDialog();
    const std::optional<QVariantMap> answer = co_await m_ui.dialogs->open(QStringLiteral("ConfirmDialog"), args);
    if (!answer || guard.gone() || m_state.recovering)
        co_return;
    const Busy busy(this, &State::recovering);
    std::exception_ptr failure;
    try {
        if (reboot)
            co_await m_api->recoveryReboot();
        else
            co_await m_api->recoveryShutdown();
    } catch (...) {
        failure = std::current_exception();
    }
    if (guard.gone())
        co_return;
    if (failure)
        snack(QStringLiteral("Åtgärden misslyckades: ") + diagnosis::shortError(failure));
    else if (reboot)
        snack(QStringLiteral("Omstart av serverdatorn är begärd."));
    else
        snack(QStringLiteral("Avstängning av serverdatorn är begärd."));
}
