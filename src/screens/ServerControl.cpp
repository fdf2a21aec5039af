/*
 * Checks step by step whether the server can be reached, and carries out the power actions on it:
 * waking, shutting down, restarting. open() loads the stored settings and starts runChecks(),
 * whose steps put their results in m_state and emit changed() through redraw(). The actions hold a
 * busy flag in m_state while they work, and those that wait for the server run the checks again
 * afterwards. The screen may free this object during a suspension, so a ScreenGuard is asked
 * before members are touched again.
 */
#include "screens/ServerControl.h"

#include "models/Errors.h"
#include "platform/HostLookup.h"
#include "platform/NetworkInfo.h"
#include "platform/Preferences.h"
#include "screens/Power.h"
#include "services/ApiService.h"
#include "services/SettingsService.h"
#include "services/WakeOnLan.h"

#include <QElapsedTimer>

ServerControl::ServerControl(QString serverUrl, ApiService *api, QString role, Screen *screen, NetworkInfo *network,
                             HostLookup *lookup, QObject *parent)
    : QObject(parent), m_serverUrl(std::move(serverUrl)), m_api(api), m_role(std::move(role)), m_screen(screen),
      m_network(network), m_lookup(lookup)
{
}

CheckFlags ServerControl::flags() const
{
    // The values are matched by position alone: network, DNS, HTTPS, API, recovery.
    return {m_state.network.ok, m_state.dns.ok, m_state.https.ok, m_state.api.ok, m_state.recovery.ok};
}

void ServerControl::redraw()
{
    if (!isClosed())
        Q_EMIT changed();
}

void ServerControl::snack(const QString &text)
{
    if (!isClosed() && m_screen->ui().messages)
        m_screen->ui().messages->show(text);
}

void ServerControl::setWolHost(const QString &text)
{
    // Takes the text as typed, as do the two setters below; it is checked in saveWolConfig() and
    // sendWol(), not here.
    m_state.wolHost = text;
}

void ServerControl::setWolPort(const QString &text)
{
    m_state.wolPort = text;
}

void ServerControl::setWolMac(const QString &text)
{
    m_state.wolMac = text;
}

QCoro::Task<> ServerControl::open()
{
    const ScreenGuard guard(m_screen);
    loadPrefs();
    if (guard.gone())
        co_return;
    co_await runChecks();
}

void ServerControl::loadPrefs()
{
    const auto prefs = openPreferences();
    // Asks whether the key exists, not whether it has text, so a host saved as blank stays blank.
    // Only when none was ever stored does the server's own host step in, and then the default.
    if (prefs->contains(wakeonlan::hostKey))
        m_state.wolHost = prefs->value(wakeonlan::hostKey).toString();
    else if (!apiHost().isEmpty())
        m_state.wolHost = apiHost();
    else
        m_state.wolHost = defaultServerHost();

    // A missing or non-numeric port becomes the default. The range is not looked at until the
    // settings are saved or used.
    bool portOk = false;
    const int port = prefs->value(wakeonlan::portKey).toString().toInt(&portOk);
    m_state.wolPort = portOk ? QString::number(port) : QString::number(wakeonlan::defaultPort);
    m_state.wolMac = prefs->value(wakeonlan::macKey).toString();
    m_state.lastSuccessAt = diagnosis::parseLastSuccess(prefs->value(diagnosis::lastSuccessKey).toString());
    redraw();
}

QCoro::Task<> ServerControl::runChecks()
{
    // A call made during a run returns at once and does not wait for that run's results.
    if (m_state.checking)
        co_return;
    const auto busy = setBusy(m_state.checking);
    try {
        co_await checkSteps();
    } catch (...) {
        // An unexpected failure (the connectivity query itself) ends the run; the tiles
        // already drawn stay.
    }
}

QCoro::Task<> ServerControl::checkSteps()
{
    const ScreenGuard guard(m_screen);

    const QStringList types = co_await m_network->activeConnectionTypes();
    if (guard.gone())
        co_return;
    m_state.network = diagnosis::networkCheck(types);
    redraw();

    // From here on each step turns its own failure into a failed check, so an unresolved name does
    // not keep the HTTPS, API and recovery steps from running. The result stays in a local
    // variable until the guard has been asked.
    ServerCheck dns;
    try {
        const QList<QHostAddress> addresses = co_await m_lookup->lookup(apiHost(), timing.lookupMs);
        dns = diagnosis::dnsCheck(addresses);
    } catch (...) {
        dns = diagnosis::failedCheck(std::current_exception());
    }
    if (guard.gone())
        co_return;
    m_state.dns = dns;
    redraw();

    // One probe serves both the HTTPS and the health request below; the recovery status goes
    // through m_api instead.
    ServerProbe probe(m_serverUrl);
    ServerCheck https;
    try {
        QElapsedTimer stopwatch;
        stopwatch.start();
        // Any answer counts, a redirect too: it is the answer, not followed.
        const HttpResponse response = co_await probe.get(probe.serverAddress(), timing.httpsMs, false);
        https = diagnosis::httpsCheck(response.status, stopwatch.elapsed());
    } catch (...) {
        https = diagnosis::failedCheck(std::current_exception());
    }
    if (guard.gone())
        co_return;
    m_state.https = https;
    redraw();

    ServerCheck api;
    try {
        QElapsedTimer stopwatch;
        stopwatch.start();
        const HttpResponse response = co_await probe.get(probe.healthAddress(), timing.healthMs);
        api = diagnosis::apiCheck(response.status, stopwatch.elapsed(), response.body);
    } catch (...) {
        api = diagnosis::failedCheck(std::current_exception());
    }
    if (guard.gone())
        co_return;
    // An API check without a verdict counts as no success here, so the last known time stays.
    if (api.ok.value_or(false)) {
        const QDateTime now = QDateTime::currentDateTime();
        m_state.lastSuccessAt = now;
        try {
            const auto prefs = openPreferences();
            prefs->setValue(diagnosis::lastSuccessKey, diagnosis::storedLastSuccess(now));
            commitPreferences(*prefs);
        } catch (const StoreError &) {
            // The time is shown all the same; a store that cannot be written is no
            // fault of the server's.
        }
    }

    // Asked whatever the API step gave, since the assessment weighs the two together.
    ServerCheck recovery;
    try {
        QElapsedTimer stopwatch;
        stopwatch.start();
        const QJsonObject answer = co_await m_api->recoveryStatus();
        recovery = diagnosis::recoveryCheck(answer, stopwatch.elapsed());
    } catch (...) {
        recovery = diagnosis::failedCheck(std::current_exception());
    }
    if (guard.gone())
        co_return;
    // The API tile, the recovery tile and the assessment change together.
    m_state.api = api;
    m_state.recovery = recovery;
    // Must follow the assignments above: flags() reads m_state, and would otherwise mix the new
    // network, DNS and HTTPS results with the API and recovery results of the previous run.
    m_state.diagnosis = diagnosis::buildDiagnosis(flags(), apiHost());
    redraw();

    if (canShutdown())
        co_await readShutdownState();
}

QCoro::Task<> ServerControl::readShutdownState()
{
    const ScreenGuard guard(m_screen);
    // With the server offline the shutdown values are cleared, whereas a query that fails further
    // down leaves them as they were.
    if (!serverOnline()) {
        m_state.shutdownScheduled = false;
        m_state.shutdownMode.reset();
        co_return;
    }
    // Empty means that the query failed. An answer without the expected members is still applied,
    // and then gives an empty mode.
    std::optional<QJsonObject> status;
    try {
        status = co_await m_api->systemStatus();
    } catch (...) {
        // Fails silently: the values stay as they were.
    }
    if (!status || guard.gone())
        co_return;
    m_state.shutdownScheduled = diagnosis::isTrue(*status, QStringLiteral("shutdown_scheduled"));
    m_state.shutdownMode = status->value(QStringLiteral("shutdown_mode")).toString().trimmed();
}

// ---- Wake-on-LAN ------------------------------------------------------------------------

bool ServerControl::saveWolConfig()
{
    // Port and MAC address are both checked before anything is stored, so one bad field leaves the
    // saved settings whole.
    const std::optional<quint16> port = wakeonlan::parsePort(m_state.wolPort);
    if (!port) {
        snack(QStringLiteral("Porten måste vara 1–65535."));
        return false;
    }
    const std::optional<QString> mac = wakeonlan::normalizeMac(m_state.wolMac);
    if (!mac) {
        snack(QStringLiteral("MAC-adressen måste innehålla 12 hexadecimala tecken."));
        return false;
    }
    try {
        wakeonlan::storeSettings(m_state.wolHost.trimmed(), *port, *mac);
    } catch (const std::exception &e) {
        snack(errorText(e));
        return false;
    }
    // Puts the normalized address in the state, so that the page shows the same form that was
    // stored.
    m_state.wolMac = *mac;
    redraw();
    snack(QStringLiteral("WoL-inställningarna är sparade på den här enheten."));
    return true;
}

QCoro::Task<> ServerControl::sendWol()
{
    if (m_state.waking || !canWake())
        co_return;
    // A checked copy is taken before the first suspension; typing in the fields while the packet
    // is being sent does not change where it goes.
    const std::optional<wakeonlan::Settings> settings
        = wakeonlan::validSettings(m_state.wolHost, m_state.wolPort, m_state.wolMac);
    if (!settings) {
        snack(QStringLiteral("Fyll i giltig WoL-adress, port och MAC-adress först."));
        co_return;
    }
    // The settings are saved before sending, so they are kept even when the send fails. If they
    // cannot be saved, nothing is sent.
    if (!saveWolConfig())
        co_return;
    const ScreenGuard guard(m_screen);
    const auto busy = setBusy(m_state.waking);

    // Holds the exception until the guard has been asked, because snack() reaches the message
    // service through the screen.
    std::exception_ptr failure;
    try {
        co_await wakeonlan::sendMagicPacket(m_lookup, *settings, timing.lookupMs);
    } catch (...) {
        failure = std::current_exception();
    }
    if (guard.gone())
        co_return;
    if (failure) {
        snack(QStringLiteral("Kunde inte skicka WoL: ") + diagnosis::shortError(failure));
        co_return;
    }
    snack(QStringLiteral("Magic packet skickat. Väntar på att servern ska svara…"));

    // Captures the guard by value and not this object, since the wait may call it after the object
    // has been freed.
    const std::function<bool()> stopped = [guard] { return guard.gone(); };
    const HealthWaitResult result = co_await waitForHealth(m_serverUrl, timing.wait, stopped);
    if (guard.gone() || result == HealthWaitResult::Stopped)
        co_return;
    if (result == HealthWaitResult::Answered) {
        // The checks are finished before the message, so the tiles already agree with it when it
        // appears.
        co_await runChecks();
        if (guard.gone())
            co_return;
        snack(QStringLiteral("Plocktorn-servern svarar igen."));
        co_return;
    }
    snack(QStringLiteral("Magic packet skickades, men servern svarade inte inom en minut."));
}

// ---- Shutdown and recovery -------------------------------------------------------------

QCoro::Task<> ServerControl::shutdownServer()
{
    if (!canShutdown() || m_state.shuttingDown)
        co_return;
    const ScreenGuard guard(m_screen);

    // These counts are for the dialog, and pending also stands in below if the answer to the
    // shutdown lacks its own count.
    int pending = 0;
    int running = 0;
    try {
        const QJsonObject status = co_await m_api->systemStatus();
        pending = power::jobCount(status, QStringLiteral("analysis_jobs_pending"));
        running = power::jobCount(status, QStringLiteral("analysis_jobs_running"));
    } catch (...) {
        // Not reported: the dialog then treats the queue as empty.
    }
    if (guard.gone() || !m_screen->ui().dialogs)
        co_return;
    const QVariantMap args = power::shutdownDialog(pending, running);
    const std::optional<QVariantMap> answer
        = co_await m_screen->ui().dialogs->open(QStringLiteral("ConfirmDialog"), args);
    const std::optional<QString> mode = power::chosenMode(answer);
    // The flag is tested a second time because it is not set while the dialog is open, so another
    // shutdown or a cancellation may have begun meanwhile.
    if (!mode || guard.gone() || m_state.shuttingDown)
        co_return;
    const auto busy = setBusy(m_state.shuttingDown);

    // Every member is read only while the guard holds: the screen may free this object
    // while the request or the wait runs.
    std::exception_ptr failure;
    try {
        const QJsonObject answered = co_await m_api->shutdownServer(*mode == power::whenIdle);
        if (guard.gone())
            co_return;
        // The count in the answer is newer than the one read before the dialog. With 3 pending
        // before and 1 in the answer, 1 is used; an answer without the member leaves 3.
        const int pendingAfter = answered.contains(QStringLiteral("analysis_jobs_pending"))
            ? power::jobCount(answered, QStringLiteral("analysis_jobs_pending"))
            : pending;
        const power::ShutdownOutcome outcome = power::shutdownOutcome(*mode, pendingAfter);
        m_state.shutdownScheduled = outcome.scheduled;
        m_state.shutdownMode = outcome.mode;
        redraw();
        snack(outcome.message);
        // Checks made straight after the request could still find the server up, so they wait a
        // moment.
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
    // Shares its busy flag with shutdownServer(), so a cancellation and a shutdown request cannot
    // be under way at the same time.
    if (!canShutdown() || m_state.shuttingDown)
        co_return;
    const ScreenGuard guard(m_screen);
    const auto busy = setBusy(m_state.shuttingDown);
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
    // Set from the accepted cancellation itself, without asking the server for its status again.
    m_state.shutdownScheduled = false;
    m_state.shutdownMode.reset();
    redraw();
    snack(QStringLiteral("Den planerade serveravstängningen är avbruten."));
}

QCoro::Task<> ServerControl::recoverServices()
{
    if (!canWake() || m_state.recovering)
        co_return;
    const ScreenGuard guard(m_screen);
    // offlinePowerAction() uses this flag too, which keeps a restart of the services from
    // overlapping with a reboot or power-off.
    const auto busy = setBusy(m_state.recovering);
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
    // Runs after a timeout as well, unlike in sendWol(), so the tiles show what is still failing
    // when the last message says that no answer came.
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
    if (!canShutdown() || m_state.recovering || !m_screen->ui().dialogs)
        co_return;
    const ScreenGuard guard(m_screen);
    const bool reboot = action == PowerAction::Reboot;
    QVariantMap args = power::powerOffDialog();
    if (reboot)
        args = power::rebootDialog();
    const std::optional<QVariantMap> answer
        = co_await m_screen->ui().dialogs->open(QStringLiteral("ConfirmDialog"), args);
    // Any answer means yes here, as there is no mode to choose, and a dismissed dialog gives none.
    // The flag is tested again because it was not set while the dialog was open.
    if (!answer || guard.gone() || m_state.recovering)
        co_return;
    const auto busy = setBusy(m_state.recovering);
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
    // The messages say only that the action was requested: no wait for the server and no new
    // checks follow, and the busy flag is released on return.
    if (failure)
        snack(QStringLiteral("Åtgärden misslyckades: ") + diagnosis::shortError(failure));
    else if (reboot)
        snack(QStringLiteral("Omstart av serverdatorn är begärd."));
    else
        snack(QStringLiteral("Avstängning av serverdatorn är begärd."));
}
