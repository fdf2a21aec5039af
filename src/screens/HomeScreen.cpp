/*
 * Runs the home page: it shows the server state, the latest finds, the book count and the upload
 * queue, and opens the other screens. Server data takes one path: _refresh() starts read(), which
 * gathers an answer in locals, and delivered() copies it into the fields that the text getters
 * read and emits changed. start() sets this off with a time limit for the page to settle, and a
 * timer repeats it after uploading the user's waiting captures. Coroutines that touch the screen
 * after a wait ask a ScreenGuard first, because the screen can go away meanwhile.
 */
#include "screens/HomeScreen.h"

#include "models/Errors.h"
#include "models/Formats.h"
#include "models/Labels.h"
#include "models/ShownText.h"
#include "screens/AppSettingsScreen.h"
#include "screens/AppUpdateScreen.h"
#include "screens/BookListsScreen.h"
#include "screens/FindDetailScreen.h"
#include "screens/FindsScreen.h"
#include "screens/PlaceholderScreen.h"
#include "screens/QueueScreen.h"
#include "screens/SalesQueueScreen.h"
#include "screens/SalesStatisticsScreen.h"
#include "services/SyncService.h"
#include "services/WakeOnUpload.h"

#include <QDir>
#include <QPointer>

#include <algorithm>

HomeScreen::HomeScreen(const AppSettings &settings, SecretStore &secrets, const UiServices &ui, QObject *parent)
    : HomeScreen(Workspace::make(settings, secrets), ui, parent)
{
}

// Members are initialised in the order the class declares them, whatever is written here, so
// m_workspace has to be declared before m_wakeOnUpload, which reads the server address from it.
HomeScreen::HomeScreen(WorkspacePtr workspace, const UiServices &ui, QObject *parent)
    : Screen(ui, parent), m_workspace(std::move(workspace)),
      m_wakeOnUpload(std::make_unique<WakeOnUpload>(m_workspace->settings().serverUrl))
{
    connect(m_wakeOnUpload.get(), &WakeOnUpload::wakingChanged, this, &HomeScreen::changed);
    m_timer.setInterval(tickIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { launch(_backgroundTick()); });
    // No new ticks start once the screen is closed; a tick already waiting ends at its next guard
    // check.
    connect(this, &Screen::closed, &m_timer, &QTimer::stop);
    connect(&m_offline, &OfflineStatus::reloadWanted, this, &HomeScreen::refresh);
    connect(&m_request, &ListRequestBase::finished, this, &HomeScreen::delivered);
    connect(&m_workspace->reachability(), &ServerReachability::changed, this, &HomeScreen::reachabilityChanged);
    // Queued: the renewal that was refused is still under way in the client.
    connect(&m_workspace->api(), &ApiService::sessionEnded, this, &HomeScreen::sessionEnded, Qt::QueuedConnection);
}

// Only ever switches the page to offline. The way back to online goes through a delivered refresh,
// so that the state and the lists change together.
void HomeScreen::reachabilityChanged()
{
    if (!m_workspace->reachability().unreachable() || !m_online)
        return;
    m_online = false;
    Q_EMIT changed();
}

void HomeScreen::sessionEnded()
{
    // Without a bootAgain callback there is nothing to restart, so the message is not shown
    // either.
    if (isClosed() || !m_workspace->bootAgain())
        return;
    ui().messages->show(QStringLiteral("Inloggningen gäller inte längre. Logga in igen."));
    // Comes last, so that nothing here relies on the screen still being there after the restart.
    m_workspace->bootAgain()();
}

void HomeScreen::start()
{
    // Armed before the refresh, so a server that is slow to answer cannot hold the page unsettled
    // beyond settleBoundMs. Whichever of the timer and the first refresh ends first settles the
    // page.
    QTimer::singleShot(settleBoundMs, this, &HomeScreen::settle);
    launch(_firstRefresh());
    m_timer.start();
}

QCoro::Task<> HomeScreen::_firstRefresh()
{
    ScreenGuard guard(this);
    try {
        co_await _refresh();
    } catch (...) {
        // The rethrow below skips the end of the function, so a failed first refresh has to settle
        // the page here.
        if (!guard.gone())
            settle();
        throw;
    }
    if (!guard.gone())
        settle();
}

void HomeScreen::settle()
{
    // Reached from both the timer and the first refresh; the second call must not emit changed
    // again.
    if (m_settled)
        return;
    m_settled = true;
    Q_EMIT changed();
}

QString HomeScreen::userName() const
{
    // A display name that is set wins even when empty.
    if (settings().displayName)
        return shownText(*settings().displayName);
    return shownText(settings().username.value_or(QString()));
}

// Two flags make three states: until m_answered is set, m_online says nothing yet and the state is
// "checking". An answer that finds the server offline also sets m_answered.
QString HomeScreen::connection() const
{
    if (!m_answered)
        return QStringLiteral("checking");
    return m_online ? QStringLiteral("online") : QStringLiteral("offline");
}

QString HomeScreen::serverLabel() const
{
    if (!m_answered)
        return QStringLiteral("Ansluter…");
    return m_online ? QStringLiteral("Server") : QStringLiteral("Server offline");
}

QString HomeScreen::heading() const
{
    const QString name = userName();
    return name.isEmpty() ? QStringLiteral("Arbetsyta") : QStringLiteral("Arbetsyta · %1").arg(name);
}

QString HomeScreen::chipText() const
{
    if (!m_answered)
        return QStringLiteral("Ansluter till servern…");
    return m_online ? QStringLiteral("Server ansluten") : QStringLiteral("Server offline");
}

// m_findsKnown stays true once a list has come, so a later failed refresh keeps the last count
// here instead of going back to the loading text.
QString HomeScreen::findsLine() const
{
    if (!m_findsKnown && m_keptUnreadable)
        return QStringLiteral("De sparade fynden gick inte att läsa");
    if (!m_findsKnown && !m_answered)
        return QStringLiteral("Hämtar fynd…");
    return QStringLiteral("%1 fynd · bilder & analyser").arg(m_finds.size());
}

QString HomeScreen::booksLine() const
{
    if (!m_answered)
        return QStringLiteral("Hämtar poster…");
    return QStringLiteral("%1 poster · önskelista & samling").arg(m_bookCount);
}

QString HomeScreen::syncTitle() const
{
    // The queue is read by the first refresh.
    if (!m_answered)
        return QStringLiteral("Synk & uppladdningskö");
    return QStringLiteral("Synk & uppladdningskö: %1").arg(m_pendingCount);
}

// The first text that applies wins: a queue error hides the waking text, which hides the wait for
// the first answer. Other users' captures are added as a second line only once an answer is in;
// with m_othersCount at 0 the line stands alone.
QString HomeScreen::syncLine() const
{
    if (!m_queueError.isEmpty())
        return m_queueError;
    if (m_wakeOnUpload->isWaking())
        return WakeOnUpload::wakingText;
    if (!m_answered)
        return QStringLiteral("Kontaktar servern…");
    const QString line = m_online ? QStringLiteral("Klienten har kontakt med servern")
                                  : QStringLiteral("Lokala poster väntar tills servern nås");
    if (m_othersCount == 1)
        return line + QStringLiteral("\n1 fynd från en annan användare väntar tills den användaren loggar in.");
    if (m_othersCount > 1)
        return line
            + QStringLiteral("\n%1 fynd från andra användare väntar tills var och en loggar in.").arg(m_othersCount);
    return line;
}

QString HomeScreen::latestEmptyText() const
{
    if (!m_findsKnown && m_keptUnreadable)
        return QStringLiteral("Servern nås inte, och de sparade fynden gick inte att läsa.");
    if (!m_findsKnown && !m_answered)
        return QStringLiteral("Hämtar senaste fynd…");
    return QStringLiteral("Inga serverfynd ännu.");
}

void HomeScreen::setSalesExpanded(bool expanded)
{
    if (m_salesExpanded == expanded)
        return;
    m_salesExpanded = expanded;
    Q_EMIT salesExpandedChanged();
}

QString HomeScreen::_verdictLabel(const std::optional<QString> &verdict)
{
    return labels::verdictUpper(verdict);
}

void HomeScreen::showLatest()
{
    // mid() stops at the end of the list, so fewer finds than latestShown simply give fewer rows.
    // The cells are matched to the model's names by position, so their order here must follow the
    // one m_latest was made with.
    m_latest.setRows(m_finds.mid(0, latestShown), [](const FindItem &find) {
        const QString title = shownText(find.title.value_or(find.publicId));
        const QString subtitle
            = shownText(find.quickSummary ? *find.quickSummary : QStringLiteral("Status: %1").arg(find.status));
        const QString price = find.askingPrice ? formats::money(find.askingPrice) : QString();
        return RowModel::Row{
            find.publicId,
            {QStringLiteral("%1 · %2").arg(_verdictLabel(find.verdict), title), subtitle, price, find.publicId}};
    });
}

QCoro::Task<> HomeScreen::_refresh()
{
    // Quiet: the page keeps what it shows until the answer arrives.
    m_request.load(*this, read(), true);
    // Nothing is copied to the page here: the request's finished signal runs delivered(), which
    // does that.
    co_await m_request.loaded();
}

// Works on locals that start as the values now shown, so a step that fails leaves its old value in
// the answer. The counters and lists on the page are changed only by delivered(), so they never
// show a half-read state.
QCoro::Task<HomeScreen::Refreshed> HomeScreen::read()
{
    ScreenGuard guard(this);
    const WorkspacePtr workspace = m_workspace; // the client outlives a closed screen
    // An unreadable queue is shown on the sync card; the rest of the home goes on.
    int pending = m_pendingCount;
    int others = m_othersCount;
    QString queueError;
    bool damaged = false;
    try {
        const QList<PendingFind> queue = co_await workspace->queue().load();
        // With five stored captures of which three are the user's own, pending becomes 3 and
        // others 2.
        pending = int(workspace->sync().own(queue).size());
        others = int(queue.size()) - pending;
    } catch (const DamagedQueueError &error) {
        queueError = errorText(error);
        // Only a DamagedQueueError sets this flag; other failures to read the queue give just the
        // text.
        damaged = true;
    } catch (...) {
        queueError = errorText(std::current_exception());
    }
    if (guard.gone())
        co_return Refreshed();
    bool online = false;
    QList<FindItem> finds = m_finds;
    int books = m_bookCount;
    const std::optional<qint64> userId = workspace->settings().userId;

    // No answer at all (not a refusal): the finds kept from the last answer are shown.
    bool unreachable = false;
    bool live = false;
    try {
        // A health check that returns false leaves unreachable unset, so the kept finds are not
        // read for it. That takes a thrown error which ApiService counts as no answer.
        online = co_await workspace->api().healthCheck();
    } catch (...) {
        online = false;
        unreachable = ApiService::unreachable(std::current_exception());
    }
    // The client outlives the screen, but not always what it was given (its token store).
    if (guard.gone())
        co_return Refreshed();
    bool listLost = false;
    if (online && userId) {
        try {
            finds = co_await workspace->api().listFinds(*userId);
            live = true;
        } catch (...) {
            // keeps the list now shown
            listLost = ApiService::unreachable(std::current_exception());
        }
        if (guard.gone())
            co_return Refreshed();
        // Has its own try, so that a failure of the book list does not throw away the finds just
        // fetched.
        try {
            const QList<QJsonObject> entries = co_await workspace->api().listBookEntries(*userId);
            books = int(entries.size());
        } catch (...) {
            // keeps the count now shown
        }
    }
    if (guard.gone())
        co_return Refreshed();
    if (listLost) {
        // The health check answered: offline only when a probe now gets no answer either.
        unreachable = co_await workspace->reachability().confirmUnreachable();
        if (guard.gone())
            co_return Refreshed();
        // If the probe gets an answer, the page stays online with the list it had, and the kept
        // finds are not read.
        online = online && !unreachable;
    } else if (unreachable) {
        workspace->reachability().markUnreachable();
    }
    bool keptUnreadable = false;
    bool delivered = false;
    if (unreachable && userId) {
        // Captures the owner's id by value, so the call does not depend on the screen or its
        // settings.
        const std::function<QCoro::Task<QList<FindItem>>(ApiService &)> listFinds
            = [owner = *userId](ApiService &api) { return api.listFinds(owner); };
        OfflineStatus::Kept<QList<FindItem>> kept = co_await m_offline.readKept(listFinds);
        if (guard.gone())
            co_return Refreshed();
        if (kept.value) {
            finds = *std::move(kept.value);
            delivered = true;
        }
        keptUnreadable = kept.unreadable;
    } else if (live) {
        // Only a fetched finds list counts as proof of contact; a passed health check followed by
        // a refused list marks nothing.
        workspace->reachability().markReachable();
    }
    // The values are matched by position and several neighbours share a type, so two swapped ones
    // would still compile.
    co_return Refreshed{pending, others,    queueError,     damaged,          online,
                        live,    delivered, keptUnreadable, std::move(finds), books};
}

void HomeScreen::delivered()
{
    // A request that ended without a value leaves the page as it was.
    if (isClosed() || !m_request.hasValue())
        return;
    const Refreshed &answer = m_request.value();
    if (answer.live)
        m_offline.showLive();
    m_pendingCount = answer.pending;
    m_othersCount = answer.others;
    m_queueError = answer.queueError;
    m_queueDamaged = answer.queueDamaged;
    m_online = answer.online;
    m_answered = true;
    m_findsKnown = m_findsKnown || answer.live || answer.kept;
    // Said until a list comes: the damaged file is gone, the next read finds none.
    m_keptUnreadable = !answer.online && !answer.live && !answer.kept && (m_keptUnreadable || answer.keptUnreadable);
    m_finds = answer.finds;
    m_bookCount = answer.books;
    showLatest();
    Q_EMIT changed();
}

QCoro::Task<> HomeScreen::_backgroundTick()
{
    // An upload can last longer than the tick interval. Ticks that come during it end here,
    // without a refresh of their own.
    if (m_backgroundSyncRunning)
        co_return;
    ScreenGuard guard(this);
    const WorkspacePtr workspace = m_workspace;
    try {
        const QList<PendingFind> stored = co_await workspace->queue().load();
        if (guard.gone())
            co_return;
        // Another user's captures wait for their owner.
        const QList<PendingFind> queue = workspace->sync().own(stored);
        // Matters to the wake rule only; the sync below runs for any own entry, ready or not.
        const bool ready
            = std::any_of(queue.begin(), queue.end(), [](const PendingFind &entry) { return entry.readyToSync; });
        // A sleeping server is woken first when the user wants it (off by default).
        const bool woken = co_await m_wakeOnUpload->beforeSync(ready, SyncService::isRunning());
        Q_UNUSED(woken);
        if (guard.gone())
            co_return;
        if (!queue.isEmpty()) {
            m_backgroundSyncRunning = true;
            const int synced = co_await workspace->sync().syncPending();
            Q_UNUSED(synced);
        }
    } catch (...) {
        // not shown: the next tick tries again
    }
    if (guard.gone())
        co_return;
    // Placed after the catch, so a failed sync also clears the flag and later ticks can run.
    m_backgroundSyncRunning = false;
    // A refresh under way ends first: replacing it on every tick would show nothing
    // while the server answers slower than the ticks come.
    co_await m_request.loaded();
    if (guard.gone())
        co_return;
    try {
        co_await _refresh();
    } catch (...) {
    }
}

QCoro::Task<> HomeScreen::openThenRefresh(Screen *screen)
{
    ScreenGuard guard(this);
    co_await ui().navigator->open(screen);
    if (guard.gone())
        co_return;
    co_await _refresh();
}

QCoro::Task<> HomeScreen::openSalesScreen(Screen *screen)
{
    ScreenGuard guard(this);
    co_await ui().navigator->open(screen);
    if (guard.gone())
        co_return;
    // Comes before the refresh, so the drawer does not wait for the server.
    _returnToSalesMenu();
    co_await _refresh();
}

Screen *HomeScreen::makeFindDetail(const WorkspacePtr &workspace, const QString &publicId, const UiServices &ui)
{
    return new FindDetailScreen(workspace, publicId, ui);
}

QCoro::Task<> HomeScreen::_openFinds()
{
    // Holds its own copies of the workspace pointer and the UI services, because the finds screen
    // calls it later and it must not reach back into this screen.
    auto openDetail = [workspace = m_workspace, ui = ui()](QString publicId) -> Screen * {
        return makeFindDetail(workspace, publicId, ui);
    };
    return openThenRefresh(new FindsScreen(m_workspace, m_workspace->userId(), openDetail, ui()));
}

QCoro::Task<> HomeScreen::_openBooklists()
{
    return openThenRefresh(new BookListsScreen(m_workspace, m_workspace->userId(), ui()));
}

QCoro::Task<> HomeScreen::_openSettings()
{
    SettingsOpeners openers;
    openers.appUpdate = [serverUrl = m_workspace->settings().serverUrl](const UiServices &ui) -> Screen * {
        return new AppUpdateScreen(serverUrl, ui);
    };
    return openThenRefresh(new AppSettingsScreen(m_workspace, openers, SettingsPlatform::system(ui()), ui()));
}

QCoro::Task<> HomeScreen::_openQueue()
{
    return openThenRefresh(new QueueScreen(m_workspace, ui()));
}

QCoro::Task<> HomeScreen::_openSalesStatistics()
{
    return openSalesScreen(new SalesStatisticsScreen(m_workspace, ui()));
}

QCoro::Task<> HomeScreen::_openSales(QString view)
{
    auto openDraft = [workspace = m_workspace, ui = ui()](qint64 saleId, const QString &publicId) -> Screen * {
        return SalesQueueScreen::draftEditor(workspace, saleId, publicId, ui);
    };
    return openSalesScreen(new SalesQueueScreen(m_workspace, view, openDraft, ui()));
}

void HomeScreen::openFind(const QString &publicId)
{
    // No refresh on return from a find.
    Screen *screen = makeFindDetail(m_workspace, publicId, ui());
    launch(ui().navigator->open(screen));
}

void HomeScreen::_returnToSalesMenu()
{
    if (isClosed())
        return;
    setSalesExpanded(true);
    // After the next frame, so the drawer slides in over the page it returns to.
    QTimer::singleShot(0, this, [this] {
        // Asked again because the screen can be closed between the call and the timer. As the
        // timer's context, this also cancels it when the screen is destroyed.
        if (!isClosed())
            Q_EMIT drawerRequested();
    });
}

QCoro::Task<> HomeScreen::_addDropped(QList<QUrl> urls)
{
    const QStringList paths = QueueScreen::localFiles(urls);
    if (paths.isEmpty())
        co_return;
    ScreenGuard guard(this);
    // Keeps the queue passed by reference below alive for the whole import.
    const WorkspacePtr workspace = m_workspace;
    const bool added = co_await QueueScreen::importPhotos(ui(), workspace->queue(), paths);
    if (guard.gone() || !added)
        co_return;
    co_await _refresh();
}

QCoro::Task<> HomeScreen::_setQueueAside()
{
    // A second call while the question is open or the file is being written ends here.
    if (m_settingQueueAside)
        co_return;
    ScreenGuard guard(this);
    const WorkspacePtr workspace = m_workspace;
    BusyScope busy(this, m_settingQueueAside, &HomeScreen::changed);
    const QString question = QStringLiteral("Spara undan kön och börja om?");
    const QString text = QStringLiteral("Uppladdningskön går inte att läsa. Dess text sparas i en fil i appens "
                                        "datamapp och kön börjar om tom. Inga foton raderas, men posterna i den "
                                        "gamla kön laddas inte upp.");
    const QString accept = QStringLiteral("Spara undan och börja om");
    const bool confirmed = co_await ui().dialogs->confirm(question, text, accept);
    if (guard.gone() || !confirmed)
        co_return;
    const QString folder = LocalQueueService::defaultSetAsideFolder();
    QString saved;
    QString failure;
    try {
        saved = co_await workspace->queue().setAsideDamaged(folder);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (guard.gone())
        co_return;
    // An empty path without an error shows no message. In each of the three cases the refresh
    // below reads the queue again, so the sync card matches what is stored.
    if (!failure.isEmpty())
        ui().messages->show(QStringLiteral("Kunde inte spara undan kön: %1").arg(failure));
    else if (!saved.isEmpty())
        ui().messages->show(
            QStringLiteral("Kön sparades undan i %1 och börjar om tom.").arg(QDir::toNativeSeparators(saved)));
    co_await _refresh();
}

QObject *HomeScreen::client() const
{
    return &workspace()->api();
}

void HomeScreen::setWakeOnUpload(std::unique_ptr<WakeOnUpload> rule)
{
    // The assignment destroys the old rule and its connection with it, hence the new connect. The
    // rule must not be null, since syncLine() uses it unchecked, and no tick may be waiting in the
    // old one.
    m_wakeOnUpload = std::move(rule);
    connect(m_wakeOnUpload.get(), &WakeOnUpload::wakingChanged, this, &HomeScreen::changed);
}
