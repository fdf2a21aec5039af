/*
 * Loads one find with its photos, candidates, components, job states and history, shows them, and
 * carries out the basic changes to it. A load starts seven reads together; their joint answer sits
 * in m_request, and delivered() copies it into the members, rebuilds the rows and decides whether
 * a timer should keep reloading. Changes to the find take the same path: _storeFind() amends the
 * request's value rather than the shown copy. The operations are coroutines that may outlive the
 * screen, so they hold a guard and check it after awaiting, before touching the screen again.
 */
#include "screens/FindDetailScreen.h"

#include "models/Errors.h"
#include "models/Formats.h"
#include "models/Labels.h"
#include "models/ShownText.h"
#include "models/Utf8.h"
#include "screens/FindDetailTexts.h"
#include "screens/GalleryScreen.h"
#include "services/ApiService.h"

namespace {

// One value for every screen in the process. It is read when a timer is made, so a timer already
// running keeps its interval.
int pollInterval = FindDetailScreen::pollIntervalMs;

// A finished read: its value, or its failure.
template<typename T>
struct Settled {
    // After settle() exactly one of the two is set, so an empty error means that value can be
    // dereferenced.
    std::optional<T> value;
    std::exception_ptr error;
};

// Turns a throwing task into one that returns its failure as data. Without it the first failing
// co_await in read() would leave the function with the later reads not awaited.
template<typename T>
QCoro::Task<Settled<T>> settle(QCoro::Task<T> task)
{
    Settled<T> result;
    try {
        result.value = co_await std::move(task);
    } catch (...) {
        // The exception pointer keeps the exception alive after the handler ends, so read() can
        // rethrow it later with its type intact.
        result.error = std::current_exception();
    }
    co_return result;
}

} // namespace

// All seven start before the first is awaited; every read is awaited, also after a
// failure, and the whole fails with the first one.
QCoro::Task<FindDetailScreen::Reads> FindDetailScreen::read(ApiService &api, QString id)
{
    // A QCoro task runs to its first suspension as soon as it is called, so these calls overlap
    // instead of queueing. The id is a by-value parameter and lives in the coroutine frame; api is
    // a reference and must outlast the whole read.
    auto findTask = api.getFind(id);
    auto imagesTask = api.listImages(id);
    auto componentsTask = api.listComponentCandidates(id);
    auto candidatesTask = api.listFindCandidates(id);
    auto quickTask = api.analysisJobStatus(id);
    auto deepTask = api.deepAnalysisStatus(id);
    auto historyTask = api.findAiHistory(id);

    auto find = co_await settle(std::move(findTask));
    auto images = co_await settle(std::move(imagesTask));
    auto components = co_await settle(std::move(componentsTask));
    auto candidates = co_await settle(std::move(candidatesTask));
    auto quickJob = co_await settle(std::move(quickTask));
    auto deepJob = co_await settle(std::move(deepTask));
    auto history = co_await settle(std::move(historyTask));
    // The order of this array picks the reported error, not the order in time: if photos and
    // history both fail, the photos' error is thrown even if the history failed sooner.
    const std::exception_ptr failures[]
        = {find.error, images.error, components.error, candidates.error, quickJob.error, deepJob.error, history.error};
    for (const std::exception_ptr &error : failures) {
        // The read is all or nothing. A failed history alone fails the page's read, so the page
        // does not mix new and missing parts.
        if (error)
            std::rethrow_exception(error);
    }
    Reads reads;
    // Reached when no error was set, which is what makes dereferencing each value valid.
    reads.find = std::move(*find.value);
    reads.images = std::move(*images.value);
    reads.components = std::move(*components.value);
    reads.candidates = std::move(*candidates.value);
    reads.quickJob = std::move(*quickJob.value);
    reads.deepJob = std::move(*deepJob.value);
    reads.history = std::move(*history.value);
    co_return reads;
}

FindDetailScreen::FindDetailScreen(WorkspacePtr workspace, QString publicId, const UiServices &ui, QObject *parent)
    : FindDetailScreen(std::move(workspace), std::move(publicId), SaleOpener(), ui, parent)
{
}

FindDetailScreen::FindDetailScreen(WorkspacePtr workspace, QString publicId, SaleOpener openSale, const UiServices &ui,
                                   QObject *parent)
    : Screen(ui, parent), m_workspace(std::move(workspace)), m_publicId(std::move(publicId)),
      m_openSale(std::move(openSale)), m_candidateRows(finddetailtexts::candidateRoles()),
      m_componentRows(finddetailtexts::componentRoles())
{
    connect(this, &Screen::closed, this, &FindDetailScreen::stopPolling);
    connect(&m_request, &ListRequestBase::started, this, &FindDetailScreen::changed);
    // This is how answers reach the shown members; _load() itself does not copy anything.
    connect(&m_request, &ListRequestBase::finished, this, &FindDetailScreen::delivered);
    connect(&m_offline, &OfflineStatus::reloadWanted, this, [this] { launch(_load(true)); });
}

FindDetailScreen::~FindDetailScreen()
{
    // Closed here, while the members the closing touches still exist.
    markClosed();
}

void FindDetailScreen::stopPolling()
{
    // Makes repeated calls harmless: both closing the screen and a delivery without active jobs
    // end up here.
    if (!m_pollTimer)
        return;
    // Possibly from within its own tick: stopped now, deleted later.
    m_pollTimer->stop();
    m_pollTimer->deleteLater();
    // Cleared at once, although the timer is deleted later, because polling() and
    // _syncJobPolling() take a non-null pointer to mean that polling is on.
    m_pollTimer.clear();
}

void FindDetailScreen::setPollIntervalForTests(int ms)
{
    pollInterval = ms;
}

QString FindDetailScreen::title() const
{
    // Until a find with a non-empty title is held, the public id stands in; headline() falls back
    // to a progress text instead.
    if (m_find && m_find->title && !m_find->title->isEmpty())
        return shownText(*m_find->title);
    return m_publicId;
}

QObject *FindDetailScreen::client() const
{
    return &m_workspace->api();
}

QString FindDetailScreen::favoriteTip() const
{
    return favorite() ? fromUtf8("Ta bort favorit") : fromUtf8("Markera som favorit");
}

void FindDetailScreen::redraw()
{
    m_imageRows.setRows(m_images, [](const QJsonObject &image) {
        const QString id = finddetailtexts::text(image, QStringLiteral("id"));
        return RowModel::Row{id, {id.toLongLong()}};
    });
    // closeupsOf() counts over m_images, so the photos must already be the new ones here.
    // delivered() therefore fills every member before it calls redraw().
    m_candidateRows.setRows(m_candidates, [this](const QJsonObject &candidate) {
        return RowModel::Row{finddetailtexts::text(candidate, QStringLiteral("id")),
                             finddetailtexts::candidateValues(candidate, closeupsOf(candidate))};
    });
    m_historyRows.setRows(finddetailtexts::olderRuns(m_aiHistory), [](const finddetailtexts::OlderRun &run) {
        return RowModel::Row{run.key, {run.title, run.subtitle, shownText(run.body)}};
    });
    // Components are keyed by position, 0, 1, 2 and so on, counted up as the rows are built, so a
    // key does not follow a component that changes place.
    int index = 0;
    m_componentRows.setRows(m_components, [&index](const QJsonObject &component) {
        return RowModel::Row{QString::number(index++), finddetailtexts::componentValues(component)};
    });
    // The title is derived from m_find but has its own signal, so both are sent.
    Q_EMIT changed();
    Q_EMIT titleChanged();
}

void FindDetailScreen::showError(const QString &prefix)
{
    // Must be called from within a catch block, where there is a current exception. The leading ::
    // is needed because the member errorText() would otherwise hide the free function.
    ui().messages->show(prefix + ::errorText(std::current_exception()));
}

int FindDetailScreen::closeupsOf(const QJsonObject &candidate) const
{
    const QJsonValue id = candidate.value(QStringLiteral("id"));
    // Qt's isDouble() is the test for a JSON number. A candidate without a numeric id has no
    // close-ups.
    if (!id.isDouble())
        return 0;
    int count = 0;
    for (const QJsonObject &image : m_images) {
        const QJsonValue linked = image.value(QStringLiteral("candidate_id"));
        // The type is tested first because toInteger() turns a null link into 0, which would match
        // a candidate with id 0. For candidate 7 and photos linked to 7, null, 7 and 9, the
        // comparisons add 1, 0, 1 and 0, giving 2.
        count += linked.isDouble() && linked.toInteger() == id.toInteger();
    }
    return count;
}

std::optional<QJsonObject> FindDetailScreen::candidate(qint64 candidateId) const
{
    for (const QJsonObject &candidate : m_candidates) {
        // The default of -1 keeps an entry without a usable id from matching a lookup for 0. The
        // caller gets a copy, independent of later reloads.
        if (candidate.value(QStringLiteral("id")).toInteger(-1) == candidateId)
            return candidate;
    }
    return std::nullopt;
}

// ---- Loading and polling -------------------------------------------------------------

QCoro::Task<> FindDetailScreen::_load(bool silent)
{
    const QString id = m_publicId;
    // Captures a copy of the id and not the screen, so the read itself does not depend on the
    // screen's members.
    const std::function<QCoro::Task<Reads>(ApiService &)> reads = [id](ApiService &api) { return read(api, id); };
    m_request.load(*this, m_offline.read(reads), silent);
    co_await m_request.loaded();
}

void FindDetailScreen::delivered()
{
    // A read can finish after the screen was closed; the shown state is then left alone and no
    // timer is started.
    if (isClosed())
        return;
    // The request is set to keep its value on failure, so after a failed reload this copies the
    // earlier answer again and the page stays filled. They are copies because the request's own
    // value is still needed for later amendments.
    if (m_request.hasValue()) {
        const Reads &reads = m_request.value();
        m_find = reads.find;
        m_images = reads.images;
        m_components = reads.components;
        m_candidates = reads.candidates;
        m_quickJob = reads.quickJob;
        m_deepJob = reads.deepJob;
        m_aiHistory = reads.history;
    }
    // Also runs after a failure, since status and errorText are announced through the changed
    // signal it sends.
    redraw();
    // A failed read leaves the polling as it was: the next tick tries again.
    if (!m_request.failed())
        _syncJobPolling();
}

void FindDetailScreen::_syncJobPolling()
{
    // Kept jobs do not move on: the page reloads once the server answers again.
    if (m_offline.active() || (!finddetailtexts::jobActive(m_quickJob) && !finddetailtexts::jobActive(m_deepJob))) {
        stopPolling();
        return;
    }
    // A timer that already exists is kept, so each quiet reload leaves its rhythm alone and no
    // second timer is added.
    if (m_pollTimer || isClosed())
        return;
    m_pollTimer = new QTimer(this);
    m_pollTimer->setInterval(pollInterval);
    // A tick while a read is under way waits for the next: a new read would drop it, so
    // a server slower than the interval would never be shown.
    connect(m_pollTimer, &QTimer::timeout, this, [this] {
        if (!isClosed() && !m_request.running())
            launch(_load(true));
    });
    m_pollTimer->start();
}

// ---- Page parts ----------------------------------------------------------------------

QuickJobSection FindDetailScreen::quickJob() const
{
    return finddetailtexts::quickJobSection(m_quickJob);
}

QString FindDetailScreen::headline() const
{
    if (m_find && m_find->title && !m_find->title->isEmpty())
        return shownText(*m_find->title);
    return fromUtf8("Snabbkollen pågår");
}

QString FindDetailScreen::categoryLine() const
{
    if (!m_find)
        return {};
    return fromUtf8("Kategori: %1 · Status: %2").arg(m_find->kind, m_find->status);
}

QString FindDetailScreen::multiObjectLine() const
{
    // Unlike scoutingChip(), this line depends on the flag alone and does not fall back to
    // counting candidates.
    if (!m_find || !m_find->isMultiObject)
        return {};
    return fromUtf8("Flera objekt · %1 upptäckta").arg(m_find->multiObjectCount);
}

QString FindDetailScreen::verdictLine() const
{
    if (!m_find || !m_find->verdict)
        return {};
    return fromUtf8("Snabbkollen: ") + labels::verdictUpper(m_find->verdict);
}

QString FindDetailScreen::quickSummary() const
{
    return m_find ? shownText(m_find->quickSummary.value_or(QString())) : QString();
}

AiRunInfo FindDetailScreen::quickRun() const
{
    return finddetailtexts::aiRunInfo(m_aiHistory, QStringLiteral("quick"));
}

QString FindDetailScreen::estimateLine() const
{
    if (!m_find)
        return {};
    return finddetailtexts::estimateLine(m_find->estimatedValueLow, m_find->estimatedValueHigh);
}

QString FindDetailScreen::askingLine() const
{
    if (!m_find || !m_find->askingPrice)
        return {};
    return fromUtf8("Begärt pris: ") + formats::money(m_find->askingPrice);
}

// ---- Find changes ----------------------------------------------------------------------

QCoro::Task<bool> FindDetailScreen::_storeFind(QCoro::Task<FindItem> request)
{
    ScreenGuard guard(this);
    try {
        // The caller has already started the request; awaiting it inside this try block is what
        // turns its failure into a message and a false result.
        FindItem updated = co_await std::move(request);
        if (guard.gone())
            co_return false;
        // The answer goes into the request's value, not straight into m_find: delivered() copies
        // from there, so a value set only in m_find would be overwritten by the older one at the
        // next delivery.
        m_request.amend([&updated](Reads &reads) { reads.find = std::move(updated); });
        co_return true;
    } catch (...) {
        if (guard)
            showError();
    }
    co_return false;
}

QCoro::Task<> FindDetailScreen::_saveFind(Json changes)
{
    // A change made while another is being saved is dropped, not queued.
    if (m_saving)
        co_return;
    const WorkspacePtr workspace = m_workspace;
    // Lives in the coroutine frame, so saving lasts until _storeFind() has finished, whether it
    // succeeded or not.
    BusyScope busy(this, m_saving, &FindDetailScreen::changed);
    auto request = workspace->api().updateFind(m_publicId, changes);
    co_await _storeFind(std::move(request));
}

QCoro::Task<> FindDetailScreen::_toggleFavorite()
{
    if (!m_find)
        co_return;
    // Sends the opposite of the held state. The page does not flip in advance; it changes once the
    // server's answer is stored, so a failure needs no undoing.
    Json changes = Json::object({{QStringLiteral("is_favorite"), !m_find->isFavorite}});
    co_await _saveFind(std::move(changes));
}

QCoro::Task<> FindDetailScreen::_trash()
{
    if (!m_find)
        co_return;
    ScreenGuard guard(this);
    const WorkspacePtr workspace = m_workspace;
    const bool confirmed = co_await ui().dialogs->confirm(
        fromUtf8("Ta bort fynd?"), fromUtf8("Fyndet flyttas till papperskorgen och kan återställas senare."),
        fromUtf8("Flytta till papperskorgen"));
    if (guard.gone() || !confirmed)
        co_return;
    try {
        co_await workspace->api().trashFind(m_publicId);
    } catch (...) {
        if (guard)
            showError();
        // Leaves for a living and a gone screen alike. After a failure the page stays open and
        // m_result stays false.
        co_return;
    }
    if (guard.gone())
        co_return;
    // Set before closing, so that whoever reacts to the close already reads the final result.
    m_result = true;
    ui().navigator->close(this);
}

QCoro::Task<> FindDetailScreen::_openImage(int index)
{
    if (m_images.isEmpty())
        co_return;
    ScreenGuard guard(this);
    const WorkspacePtr workspace = m_workspace;
    // Ids and title are gathered before the first await, because a quiet reload may replace
    // m_images during the download. They keep the order of the photos, which is what index refers
    // to.
    QList<qint64> ids;
    for (const QJsonObject &image : m_images)
        ids.append(image.value(QStringLiteral("id")).toInteger());
    const QString findTitle = m_find ? m_find->title.value_or(QString()) : QString();
    // A copy of the services, so opening the gallery after the download does not go back to the
    // screen for them.
    const UiServices services = ui();
    try {
        QList<SwipeGalleryItem> items = co_await downloadGalleryItems(&workspace->api(), m_publicId, findTitle, ids);
        if (guard.gone())
            co_return;
        co_await openSwipeImageGallery(services, index, std::move(items));
    } catch (...) {
        if (guard)
            showError(fromUtf8("Kunde inte öppna bildserien: "));
    }
}

QCoro::Task<> FindDetailScreen::_addFindImage()
{
    // The same condition as canAddImage(), checked again when the operation runs. Photos for a
    // multi-object find go through _candidateCloseup(), which ties them to one object.
    if (!m_find || m_find->isMultiObject)
        co_return;
    ScreenGuard guard(this);
    const WorkspacePtr workspace = m_workspace;
    try {
        const QStringList picked = co_await ui().images->pickImages(false);
        if (guard.gone() || picked.isEmpty())
            co_return;
        co_await workspace->api().uploadImage(m_publicId, picked.first());
        if (guard.gone())
            co_return;
        co_await _load(true);
        // The reload is an await too, so the screen may have closed since the check before it. The
        // message waits until the new photo has had its chance to appear.
        if (guard.gone())
            co_return;
        ui().messages->show(fromUtf8("Bilden är tillagd till samma fynd. Snabbkollen körs i bakgrunden."));
    } catch (...) {
        if (guard)
            showError(fromUtf8("Kunde inte lägga till bilden: "));
    }
}
