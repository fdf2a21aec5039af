#include "screens/AppSettingsScreen.h"

#include "models/Formats.h"
#include "platform/Clipboard.h"
#include "platform/HostLookup.h"
#include "platform/NetworkInfo.h"
#include "platform/UrlOpener.h"
#include "screens/AccountTexts.h"
#include "screens/AdminUsersScreen.h"
#include "screens/AiBudgetScreen.h"
#include "screens/AiCreditScreen.h"
#include "screens/Diagnosis.h"
#include "screens/ServerStatusScreen.h"

SettingsPlatform SettingsPlatform::system()
{
    static QtNetworkInfo network;
    static QtHostLookup lookup;
    static DesktopUrlOpener urls;
    static SystemClipboard clipboard;
    return {&network, &lookup, &urls, &clipboard};
}

AppSettingsScreen::AppSettingsScreen(WorkspacePtr workspace, SettingsOpeners openers, SettingsPlatform platform,
                                     const UiServices &ui, QObject *parent)
    : Screen(ui, parent), m_workspace(std::move(workspace)), m_openers(std::move(openers)), m_platform(platform)
{
}

QString AppSettingsScreen::userName() const
{
    const AppSettings &stored = m_workspace->settings();
    if (m_profile && !m_profile->displayName.isEmpty())
        return m_profile->displayName;
    if (stored.displayName && !stored.displayName->isEmpty())
        return *stored.displayName;
    if (stored.username && !stored.username->isEmpty())
        return *stored.username;
    return QStringLiteral("Användare");
}

QString AppSettingsScreen::userLine() const
{
    QString username = m_profile ? m_profile->username : QString();
    if (username.isEmpty())
        username = m_workspace->settings().username.value_or(QString());
    return QStringLiteral("@%1 · %2").arg(username, accounttexts::roleLabel(role()));
}

QString AppSettingsScreen::role() const
{
    return m_profile ? m_profile->role : m_workspace->settings().role;
}

QString AppSettingsScreen::serverStatusText() const
{
    if (!m_reachable)
        return QStringLiteral("Kontrollerar…");
    return *m_reachable ? QStringLiteral("Nåbar") : QStringLiteral("Inte nåbar");
}

QString AppSettingsScreen::serverIcon() const
{
    return m_reachable.value_or(false) ? QStringLiteral("cloud-done") : QStringLiteral("cloud-off");
}

QString AppSettingsScreen::serverIconColor() const
{
    if (!m_reachable)
        return QStringLiteral("#616161");
    return *m_reachable ? QStringLiteral("#2e7d32") : QStringLiteral("#c62828");
}

QString AppSettingsScreen::creditText() const
{
    if (!m_credit)
        return QStringLiteral("Visa din AI-budget och användning");
    if (diagnosis::isTrue(*m_credit, QStringLiteral("limited")))
        return formats::aiCost(accounttexts::numberOrText(*m_credit, QStringLiteral("remaining_sek")))
            + QStringLiteral(" kvar");
    return QStringLiteral("Ingen personlig gräns · hushållsbudgeten gäller");
}

QString AppSettingsScreen::budgetSubtitle() const
{
    return m_profile && m_profile->role == QLatin1String("owner")
        ? QStringLiteral("Se förbrukning och ändra månadsgräns")
        : QStringLiteral("Se AI-förbrukning och månadsgräns");
}

QCoro::Task<> AppSettingsScreen::_check()
{
    const int run = ++m_checkRun;
    m_reachable.reset();
    Q_EMIT changed();

    ScreenGuard guard(this);
    ApiService &api = m_workspace->api();
    bool healthy = false;
    bool failed = false;
    try {
        healthy = co_await api.healthCheck();
    } catch (...) {
        failed = true;
    }
    if (guard.gone() || run != m_checkRun)
        co_return;
    if (failed) {
        // What was read before stays on display.
        m_reachable = false;
        Q_EMIT changed();
        co_return;
    }

    std::optional<UserProfile> profile;
    std::optional<QJsonObject> credit;
    if (healthy) {
        try {
            profile = co_await api.me();
        } catch (...) {
            // silent: the rows fall back to the stored values
        }
        if (guard.gone())
            co_return;
        try {
            credit = co_await api.myAiCreditStatus();
        } catch (...) {
            // silent
        }
        if (guard.gone())
            co_return;
    }
    if (run != m_checkRun)
        co_return;
    m_reachable = healthy;
    m_profile = profile;
    m_credit = credit;
    Q_EMIT changed();
}

QCoro::Task<> AppSettingsScreen::_openServerStatus()
{
    ScreenGuard guard(this);
    auto *screen = new ServerStatusScreen(m_workspace, role(), m_platform.network, m_platform.lookup, ui());
    co_await ui().navigator->open(screen);
    if (guard.gone())
        co_return;
    co_await _check();
}

QCoro::Task<> AppSettingsScreen::_openCredit()
{
    ScreenGuard guard(this);
    Screen *screen = new AiCreditScreen(m_workspace, ui());
    co_await ui().navigator->open(screen);
    if (guard.gone())
        co_return;
    co_await _check();
}

QCoro::Task<> AppSettingsScreen::_openUsers()
{
    Screen *screen = new AdminUsersScreen(m_workspace, m_platform.clipboard, ui());
    co_await ui().navigator->open(screen);
}

QCoro::Task<> AppSettingsScreen::_openBudget()
{
    const bool owner = m_profile && m_profile->role == QLatin1String("owner");
    Screen *screen = new AiBudgetScreen(m_workspace, owner, m_platform.urls, ui());
    co_await ui().navigator->open(screen);
}

QCoro::Task<> AppSettingsScreen::_openMade(std::function<Screen *(const UiServices &)> make)
{
    Screen *screen = make ? make(ui()) : nullptr;
    if (!screen)
        co_return;
    co_await ui().navigator->open(screen);
}
