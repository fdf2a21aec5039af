#include "screens/ServerControl.h"

#include "models/Errors.h"
#include "platform/HostLookup.h"
#include "platform/NetworkInfo.h"
#include "platform/Preferences.h"
#include "services/ApiService.h"
#include "services/SettingsService.h"
#include "services/WakeOnLan.h"

#include <QElapsedTimer>

ServerControl::ServerControl(QString serverUrl, ApiService *api, QString role, UiServices ui, NetworkInfo *network,
                             HostLookup *lookup, QObject *parent)
    : QObject(parent), m_serverUrl(std::move(serverUrl)), m_api(api), m_role(std::move(role)), m_ui(ui),
      m_network(network), m_lookup(lookup)
{
}

ServerControl::Busy::Busy(ServerControl *control, bool State::*flag)
    : m_guard(control), m_control(control), m_flag(flag)
{
    m_control->m_state.*m_flag = true;
    m_control->redraw();
}

ServerControl::Busy::~Busy()
{
    if (m_guard.gone())
        return;
    m_control->m_state.*m_flag = false;
    m_control->redraw();
}

CheckFlags ServerControl::flags() const
{
    return {m_state.network.ok, m_state.dns.ok, m_state.https.ok, m_state.api.ok, m_state.recovery.ok};
}

void ServerControl::close()
{
    m_closed = true;
}

void ServerControl::redraw()
{
    if (!m_closed)
        Q_EMIT changed();
}

void ServerControl::snack(const QString &text)
{
    if (!m_closed && m_ui.messages)
        m_ui.messages->show(text);
}

void ServerControl::setWolHost(const QString &text)
{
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
    const Guard guard(this);
    loadPrefs();
    if (guard.gone())
        co_return;
    co_await runChecks();
}

void ServerControl::loadPrefs()
{
    const auto prefs = openPreferences();
    if (prefs->contains(wol::hostKey))
        m_state.wolHost = prefs->value(wol::hostKey).toString();
    else if (!apiHost().isEmpty())
        m_state.wolHost = apiHost();
    else
        m_state.wolHost = defaultServerHost();

    bool portOk = false;
    const int port = prefs->value(wol::portKey).toString().toInt(&portOk);
    m_state.wolPort = portOk ? QString::number(port) : QString::number(wol::defaultPort);
    m_state.wolMac = prefs->value(wol::macKey).toString();
    m_state.lastSuccessAt = diagnosis::parseLastSuccess(prefs->value(diagnosis::lastSuccessKey).toString());
    redraw();
}

QCoro::Task<> ServerControl::runChecks()
{
    if (m_state.checking)
        co_return;
    const Busy busy(this, &State::checking);
    try {
        co_await checkSteps();
    } catch (...) {
        // An unexpected failure (the connectivity query itself) ends the run; the tiles
        // already drawn stay.
    }
}

QCoro::Task<> ServerControl::checkSteps()
{
    const Guard guard(this);

    const QStringList types = co_await m_network->activeConnectionTypes();
    if (guard.gone())
        co_return;
    m_state.network = diagnosis::networkCheck(types);
    redraw();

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
    m_state.diagnosis = diagnosis::buildDiagnosis(flags(), apiHost());
    redraw();

    if (canShutdown())
        co_await readShutdownState();
}

QCoro::Task<> ServerControl::readShutdownState()
{
    const Guard guard(this);
    if (!serverOnline()) {
        m_state.shutdownScheduled = false;
        m_state.shutdownMode.reset();
        co_return;
    }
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
