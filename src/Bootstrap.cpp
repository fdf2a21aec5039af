/*
 * Reads the saved settings, asks the secure store for a session, and puts the sign-in or home
 * screen at the root of its own navigator. The constructor starts this coroutine, which moves the
 * phase from Loading to Ready or Failed. Starting over goes through the reload callback, not back
 * to Loading.
 */
#include "Bootstrap.h"

#include "models/Errors.h"
#include "screens/HomeScreen.h"
#include "screens/SetupScreen.h"
#include "screens/StackNavigator.h"
#include "services/SessionService.h"
#include "services/SettingsService.h"
#include "services/Workspace.h"

#include <QCoroSignal>
#include <QPointer>
#include <QTimer>

Bootstrap::Bootstrap(const UiServices &ui, SecretStore &secrets, std::function<void()> reload, QObject *parent)
    : QObject(parent), m_ui(ui), m_secrets(&secrets), m_reload(std::move(reload)), m_navigator(new StackNavigator(this))
{
    // Screens of this boot view use its own stack.
    m_ui.navigator = m_navigator;
    // A decision after 20 ms leaves the flag false; one still pending at 35 ms sets it while the
    // phase stays Loading.
    QTimer::singleShot(busyDelayMs, this, [this] {
        if (m_phase != Phase::Loading)
            return;
        m_busyShown = true;
        Q_EMIT phaseChanged();
    });
    boot();
}

Bootstrap::~Bootstrap()
{
    m_navigator->discard();
}

bool Bootstrap::showsSetup(const BootState &state)
{
    // User id and name without a session still mean sign-in, as after a secure-store error.
    return !state.settings.userId || !state.settings.username || !state.hasSession;
}

QCoro::Task<> Bootstrap::boot()
{
    // The view can be deleted while the coroutine is suspended; self is then null and the result
    // is dropped.
    QPointer<Bootstrap> self(this);
    BootState state;
    try {
        state.settings = co_await SettingsService().load();
        try {
            state.hasSession = co_await SessionService(*m_secrets).hasSession();
        } catch (const StoreError &error) {
            // Without a secure store there is no session; the sign-in says why.
            state.secureStoreError = error.text();
        }
    } catch (...) {
        const QString text = ::errorText(std::current_exception());
        if (!self)
            co_return;
        m_errorText = QStringLiteral("Kunde inte läsa appens sparade uppgifter: %1").arg(text);
        m_phase = Phase::Failed;
        Q_EMIT phaseChanged();
        co_return;
    }
    if (!self)
        co_return;
    // The root screen is set before the phase changes, so a listener reacting to Ready finds it.
    m_navigator->setRoot(makeScreen(state));
    m_phase = Phase::Ready;
    Q_EMIT phaseChanged();
}

Screen *Bootstrap::makeScreen(const BootState &state)
{
    if (showsSetup(state))
        return new SetupScreen(state.settings, *m_secrets, m_reload, m_ui, state.secureStoreError);
    // Signing out, from the settings, boots again.
    WorkspacePtr workspace = Workspace::make(state.settings, *m_secrets);
    workspace->setBootAgain(m_reload);
    return new HomeScreen(std::move(workspace), m_ui);
}

QCoro::Task<> Bootstrap::finished()
{
    // The busy circle also reports a change of phase; wait for the decision itself.
    while (m_phase == Phase::Loading)
        co_await qCoro(this, &Bootstrap::phaseChanged);
}

void Bootstrap::retry()
{
    if (m_reload)
        m_reload();
}
