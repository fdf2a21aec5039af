/*
 * Shows who is signed in and whether the server answers, opens the further settings pages and
 * signs the user out. One check asks for health, then the profile, then the credit; the getters
 * read that result and, for name and role, fall back to the stored settings. Coming back from the
 * server or credit page runs the check again. Signing out reads the upload queue, asks, holds
 * uploads back, waits for a running one, clears the session and boots again. The screen may close
 * during a wait, so a guard is asked before members are used afterwards.
 */
#include "screens/AppSettingsScreen.h"

#include "models/Errors.h"
#include "models/Formats.h"
#include "models/ShownText.h"
#include "platform/AppActivity.h"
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
#include "screens/TraderaScreen.h"
#include "services/OfflineCache.h"
#include "services/SettingsService.h"
#include "services/SyncService.h"

#include <algorithm>

SettingsPlatform SettingsPlatform::system(const UiServices &ui)
{
    // Function statics are made at the first call and live until the program ends, which meets the
    // demand that they outlive the screens. Later callers get the same objects.
    static QtNetworkInfo network;
    static QtHostLookup lookup;
    static DesktopUrlOpener urls;
    static SystemClipboard clipboard;
    static GuiAppActivity activity;
    return {&network, &lookup, ui.urls ? ui.urls : &urls, &clipboard, &activity};
}

AppSettingsScreen::AppSettingsScreen(WorkspacePtr workspace, SettingsOpeners openers, SettingsPlatform platform,
                                     const UiServices &ui, QObject *parent)
    : Screen(ui, parent), m_workspace(std::move(workspace)), m_openers(std::move(openers)), m_platform(platform)
{
    // The start matters too: reachable() is empty while a check runs, so the status row has to be
    // read again then.
    connect(&m_check, &ListRequestBase::started, this, &AppSettingsScreen::changed);
    connect(&m_check, &ListRequestBase::finished, this, &AppSettingsScreen::changed);
}

QString AppSettingsScreen::userName() const
{
    const AppSettings &stored = m_workspace->settings();
    // An empty name counts as missing. The order is the profile's display name, the stored one,
    // the stored username and last a fixed word.
    if (profile() && !profile()->displayName.isEmpty())
        return shownText(profile()->displayName);
    if (stored.displayName && !stored.displayName->isEmpty())
        return shownText(*stored.displayName);
    if (stored.username && !stored.username->isEmpty())
        return shownText(*stored.username);
    return QStringLiteral("Användare");
}

QString AppSettingsScreen::userLine() const
{
    QString username = profile() ? profile()->username : QString();
    if (username.isEmpty())
        username = m_workspace->settings().username.value_or(QString());
    // Both values go into a single arg() call, so a username containing %2 is not taken for the
    // second placeholder.
    return QStringLiteral("@%1 · %2").arg(username, accounttexts::roleLabel(role()));
}

QString AppSettingsScreen::role() const
{
    return profile() ? profile()->role : m_workspace->settings().role;
}

QString AppSettingsScreen::serverStatusText() const
{
    const std::optional<bool> reached = reachable();
    if (!reached)
        return QStringLiteral("Kontrollerar…");
    return *reached ? QStringLiteral("Nåbar") : QStringLiteral("Inte nåbar");
}

QString AppSettingsScreen::serverIcon() const
{
    // Not yet known and not reachable share this icon; serverIconTone() tells them apart with
    // Neutral and Bad.
    return reachable().value_or(false) ? QStringLiteral("cloud-done") : QStringLiteral("cloud-off");
}

Tone::Value AppSettingsScreen::serverIconTone() const
{
    const std::optional<bool> reached = reachable();
    if (!reached)
        return Tone::Neutral;
    return *reached ? Tone::Good : Tone::Bad;
}

QString AppSettingsScreen::creditText() const
{
    const std::optional<QJsonObject> &credit = m_check.value().credit;
    if (!credit)
        return QStringLiteral("Visa din AI-budget och användning");
    if (diagnosis::isTrue(*credit, QStringLiteral("limited")))
        return formats::aiCost(accounttexts::numberOrText(*credit, QStringLiteral("remaining_sek")))
            + QStringLiteral(" kvar");
    return QStringLiteral("Ingen personlig gräns · hushållsbudgeten gäller");
}

QString AppSettingsScreen::budgetSubtitle() const
{
    return profile() && profile()->role == QLatin1String("owner")
        ? QStringLiteral("Se förbrukning och ändra månadsgräns")
        : QStringLiteral("Se AI-förbrukning och månadsgräns");
}

std::optional<bool> AppSettingsScreen::reachable() const
{
    // The order matters because a failed check keeps the earlier value. After one healthy check
    // and one failure, healthy still reads true, yet the answer has to be false, so failed() is
    // asked before the value.
    if (m_check.running())
        return std::nullopt;
    if (m_check.failed())
        return false;
    if (!m_check.hasValue())
        return std::nullopt;
    return m_check.value().healthy;
}

void AppSettingsScreen::check()
{
    m_check.load(*this, checkServer(m_workspace, ScreenGuard(this)));
}

// Static, with its own WorkspacePtr held by the coroutine, so api stays valid across the waits
// even if the screen closes.
QCoro::Task<AppSettingsScreen::ServerCheck> AppSettingsScreen::checkServer(WorkspacePtr workspace, ScreenGuard guard)
{
    ApiService &api = workspace->api();
    ServerCheck check;
    const bool healthy = co_await api.healthCheck(); // a failure fails the check
    check.healthy = healthy;
    // An unhealthy answer still counts as a finished check: it replaces the earlier result, with
    // no profile or credit. An exception from healthCheck() instead leaves the earlier ones in
    // place.
    if (!healthy || guard.gone())
        co_return check;
    try {
        check.profile = co_await api.me();
    } catch (...) {
        // silent: the rows fall back to the stored values
    }
    if (guard.gone())
        co_return check;
    // Separate from the profile's try block, so losing one answer does not cost the other.
    try {
        check.credit = co_await api.myAiCreditStatus();
    } catch (...) {
        // silent
    }
    co_return check;
}

QCoro::Task<> AppSettingsScreen::_openServerStatus()
{
    ScreenGuard guard(this);
    auto *screen = new ServerStatusScreen(m_workspace, role(), m_platform.network, m_platform.lookup, ui());
    co_await ui().navigator->open(screen);
    // Needed because _check() uses members after the wait; _openUsers() does nothing after its
    // wait and goes without a guard.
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
    // Only the profile counts, as in budgetSubtitle(), not the stored role that role() could give.
    // Without a profile the budget screen therefore opens with owner false and refuses limit
    // changes.
    const bool owner = profile() && profile()->role == QLatin1String("owner");
    Screen *screen = new AiBudgetScreen(m_workspace, owner, m_platform.urls, ui());
    co_await ui().navigator->open(screen);
}

QCoro::Task<> AppSettingsScreen::_openTradera()
{
    Screen *screen = new TraderaScreen(m_workspace, m_platform.urls, m_platform.activity, ui());
    co_await ui().navigator->open(screen);
}

QCoro::Task<> AppSettingsScreen::_openMade(std::function<Screen *(const UiServices &)> make)
{
    // Calling an empty std::function would throw, so an unset opener is treated like one that
    // returns no screen.
    Screen *screen = make ? make(ui()) : nullptr;
    if (!screen)
        co_return;
    co_await ui().navigator->open(screen);
}

QString AppSettingsScreen::signOutLabel() const
{
    if (!signingOut())
        return QStringLiteral("Byt användare");
    return m_signOutStep == SignOutStep::WaitingForUpload ? QStringLiteral("Väntar på att uppladdningen ska bli klar…")
                                                          : QStringLiteral("Loggar ut…");
}

void AppSettingsScreen::setSignOutStep(SignOutStep step)
{
    m_signOutStep = step;
    Q_EMIT signOutChanged();
}

QString AppSettingsScreen::signOutText(const std::optional<QList<PendingFind>> &queue, qint64 userId,
                                       const QString &name, bool uploading)
{
    QStringList lines;
    if (!queue) {
        lines.append(QStringLiteral("Uppladdningskön kunde inte läsas. Den lämnas som den är."));
    } else {
        // With three entries, two of them owned by userId, own is 2 and others 1, which gives one
        // plural and one singular line. A count of 0 adds none.
        const auto own = std::count_if(queue->begin(), queue->end(),
                                       [userId](const PendingFind &entry) { return entry.ownerId == userId; });
        const auto others = queue->size() - own;
        // Each capture is uploaded only while its own user is signed in.
        if (own == 1)
            lines.append(
                QStringLiteral("1 fynd väntar i uppladdningskön. Det laddas upp när %1 loggar in igen.").arg(name));
        else if (own > 1)
            lines.append(QStringLiteral("%1 fynd väntar i uppladdningskön. De laddas upp när %2 loggar in igen.")
                             .arg(own)
                             .arg(name));
        if (others == 1)
            lines.append(QStringLiteral("1 fynd från en annan användare väntar i uppladdningskön och laddas upp när "
                                        "den användaren loggar in."));
        else if (others > 1)
            lines.append(QStringLiteral("%1 fynd från andra användare väntar i uppladdningskön och laddas upp när "
                                        "var och en loggar in.")
                             .arg(others));
    }
    if (uploading)
        lines.append(QStringLiteral("En uppladdning pågår: utloggningen väntar tills den är klar."));
    // Still empty only when the queue was read and holds nothing and no upload runs.
    if (lines.isEmpty())
        lines.append(QStringLiteral("Inloggningen visas igen, med samma serveradress."));
    return lines.join(QLatin1Char('\n'));
}

QCoro::Task<> AppSettingsScreen::_signOut()
{
    if (m_signingOut)
        co_return;
    // Set before busy marks the sign-out as running: an earlier failed try leaves the step at
    // Ending, and signingOut() would then be true while the question is still open.
    setSignOutStep(SignOutStep::Asking);
    BusyScope busy(this, m_signingOut, &AppSettingsScreen::signOutChanged);
    ScreenGuard guard(this);
    const WorkspacePtr workspace = m_workspace;
    std::optional<QList<PendingFind>> queue;
    try {
        queue = co_await workspace->queue().load();
    } catch (...) {
        // said in the question: the queue is left as it is
    }
    if (guard.gone())
        co_return;
    const QString name = userName();
    const QString question = QStringLiteral("Logga ut %1?").arg(name);
    const QString text = signOutText(queue, workspace->userId(), name, SyncService::isRunning());
    const QString accept = QStringLiteral("Logga ut");
    const bool confirmed = co_await ui().dialogs->confirm(question, text, accept);
    if (guard.gone() || !confirmed)
        co_return;

    // No run starts from here on; one in progress ends first, so no upload is cut.
    const SyncService::Pause pause;
    // Asked anew, because an upload may have begun or ended while the question was open.
    setSignOutStep(SyncService::isRunning() ? SignOutStep::WaitingForUpload : SignOutStep::Ending);
    co_await workspace->sync().finishRunning();
    if (guard.gone())
        co_return;
    setSignOutStep(SignOutStep::Ending);

    QString failure;
    try {
        co_await endSession(workspace);
    } catch (...) {
        failure = ::errorText(std::current_exception());
    }
    if (guard.gone())
        co_return;
    if (!failure.isEmpty()) {
        ui().messages->show(QStringLiteral("Kunde inte logga ut: %1").arg(failure));
        co_return;
    }
    if (workspace->bootAgain())
        workspace->bootAgain()();
}

// If clear() throws, the function ends there with cache and stored user untouched, and _signOut()
// shows the failure.
QCoro::Task<> AppSettingsScreen::endSession(WorkspacePtr workspace)
{
    // The tokens first: once they are gone the session has ended, whatever fails next.
    co_await workspace->session().clear();
    OfflineCache::removeUser(workspace->settings());
    co_await SettingsService().forgetUser();
}
