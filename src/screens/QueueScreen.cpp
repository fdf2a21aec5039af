/*
 * Shows the captures waiting to be uploaded, follows a running upload live, and lets the user add,
 * sync and remove entries. A read of the queue ends in showEntries, which stores the entries and
 * the state of their first photos; showRows then builds the rows from those members plus the
 * progress members that the sync signals set. User actions run as coroutines that check, after
 * waiting, that the screen still exists before they touch it. A sync, a removal or an import that
 * went through ends by reading the queue again.
 */
#include "screens/QueueScreen.h"

#include "models/Errors.h"
#include "models/Formats.h"
#include "services/CaptureImportService.h"

#include <QImageReader>

#include <algorithm>

namespace {

// Two states have their own text; whatever else comes in, including the empty string that showRows
// gets for an entry without a stored state, reads as an unreadable photo.
QString photoName(const QString &state)
{
    if (state == QLatin1String("image"))
        return QStringLiteral("Foto");
    if (state == QLatin1String("missing"))
        return QStringLiteral("Inga foton");
    return QStringLiteral("Fotot kan inte läsas");
}

// Stored values in the same order as the labels of kindOptions: the chosen index is looked up
// here, so index 2 shows as Böcker and is stored as book. A kind added or moved in one list must
// move in the other.
const QStringList kKindValues{QStringLiteral("auto"), QStringLiteral("second_hand"), QStringLiteral("book"),
                              QStringLiteral("electronics")};
// Runs parallel to purchaseOptions in the same way; index 1, Följde med hem, becomes bought.
const QStringList kPurchaseValues{QStringLiteral("unknown"), QStringLiteral("bought"), QStringLiteral("left")};

} // namespace

CaptureForm::CaptureForm(int photoCount, QObject *parent) : DialogController(parent), m_photoCount(photoCount) {}

QString CaptureForm::photosText() const
{
    return m_photoCount == 1 ? QStringLiteral("1 bild blir ett fynd.")
                             : QStringLiteral("%1 bilder blir ett fynd.").arg(m_photoCount);
}

QStringList CaptureForm::kindOptions() const
{
    return {QStringLiteral("Auto"), QStringLiteral("Second hand"), QStringLiteral("Böcker"),
            QStringLiteral("Elektronik")};
}

QStringList CaptureForm::purchaseOptions() const
{
    return {QStringLiteral("Ingen status"), QStringLiteral("Följde med hem"), QStringLiteral("Lämnades kvar")};
}

QString CaptureForm::priceError() const
{
    // The price is optional, so blank text is no error. The dialog cannot be accepted while this
    // returns a text, since canAccept asks for an empty one.
    if (m_askingPrice.trimmed().isEmpty() || formats::readDecimal(m_askingPrice))
        return QString();
    return QStringLiteral("Skriv priset som ett tal, till exempel 150 eller 99,50.");
}

QString CaptureForm::kind() const
{
    // An index outside the list, such as -1, falls back to auto instead of reading past the end.
    return kKindValues.value(m_kindIndex, kKindValues.first());
}

QString CaptureForm::purchaseState() const
{
    return kPurchaseValues.value(m_purchaseIndex, kPurchaseValues.first());
}

QueueScreen::QueueScreen(WorkspacePtr workspace, const UiServices &ui, QObject *parent)
    : Screen(ui, parent), m_workspace(std::move(workspace))
{
    SyncService *sync = &m_workspace->sync();
    connect(sync, &SyncService::runningChanged, this, [this](bool running) {
        if (!running)
            clearProgress();
        Q_EMIT changed();
    });
    // A new entry starts without a photo: -1 makes progressText say that it is being prepared, and
    // resetting the rest keeps the last entry's photo count and fraction from showing on this one.
    connect(sync, &SyncService::entryStarted, this, [this](const QString &localId, int index, int count) {
        m_activeId = localId;
        m_activeIndex = index;
        m_activeCount = count;
        m_photo = -1;
        m_photoCount = 0;
        m_fraction = 0.0;
        showRows();
    });
    connect(sync, &SyncService::photoProgress, this,
            [this](const QString &localId, int photo, int photoCount, double fraction) {
                m_activeId = localId;
                m_photo = photo;
                m_photoCount = photoCount;
                m_fraction = fraction;
                showRows();
            });
    // Each recorded step shows in the list as it is stored.
    connect(sync, &SyncService::entryStateChanged, this, &QueueScreen::reload);
    connect(sync, &SyncService::entryFinished, this, &QueueScreen::reload);
    connect(&m_request, &ListRequestBase::started, this, &QueueScreen::changed);
    connect(&m_request, &ListRequestBase::finished, this, [this] {
        if (!m_request.failed()) {
            showEntries(m_request.value());
        } else if (m_runError.isEmpty()) {
            // A queue that does not read is said in the red line, not by a spinner for ever.
            setRunError(m_request.error());
        }
        Q_EMIT changed();
    });
}

QString QueueScreen::title() const
{
    return QStringLiteral("Uppladdningskö (%1)").arg(m_entries.size());
}

bool QueueScreen::syncing() const
{
    return m_syncing || SyncService::isRunning();
}

QString QueueScreen::syncLabel() const
{
    return syncing() ? QStringLiteral("Synkar…") : QStringLiteral("Synka nu");
}

QString QueueScreen::progressText() const
{
    // Indexes count from 0 and are shown from 1: entry 0 of 3 with photo 1 of 4 gives Fynd 1 av 3
    // · skickar bild 2 av 4.
    if (m_activeId.isEmpty())
        return QString();
    const QString entry = QStringLiteral("Fynd %1 av %2").arg(m_activeIndex + 1).arg(m_activeCount);
    if (m_photo < 0)
        return QStringLiteral("%1 · förbereder").arg(entry);
    return QStringLiteral("%1 · skickar bild %2 av %3").arg(entry).arg(m_photo + 1).arg(m_photoCount);
}

QString QueueScreen::_stateLabel(const PendingFind &entry)
{
    // Checked before the state, so an entry still being photographed says so whatever state is
    // stored. Unknown states end as waiting.
    if (!entry.readyToSync)
        return QStringLiteral("Fotografering pågår");
    if (entry.state == QLatin1String("creating"))
        return QStringLiteral("Skapar fynd på servern");
    if (entry.state == QLatin1String("uploading"))
        return QStringLiteral("Laddar upp bilder");
    if (entry.state == QLatin1String("queueing_analysis"))
        return QStringLiteral("Köar analys");
    if (entry.state == QLatin1String("error"))
        return QStringLiteral("Fel – försöker igen senare");
    return QStringLiteral("Väntar på synk");
}

QString QueueScreen::entryTitle(const PendingFind &entry)
{
    const QString kind = entry.kind == QLatin1String("auto") ? QStringLiteral("Auto") : entry.kind;
    return QStringLiteral("%1 bild(er) · %2").arg(entry.imagePaths.size()).arg(kind);
}

QString QueueScreen::photoState(const PendingFind &entry)
{
    // Must come first, since first() may not be called on an empty list. Only the first photo is
    // judged; it is also the one shown in the row.
    if (entry.imagePaths.isEmpty())
        return QStringLiteral("missing");
    // Reads only the header: enough to tell a picture from a missing or broken file.
    QImageReader reader(entry.imagePaths.first());
    return reader.canRead() ? QStringLiteral("image") : QStringLiteral("broken");
}

void QueueScreen::showEntries(QList<PendingFind> entries)
{
    // The files are opened here, once per read of the queue, and the result kept by localId.
    // showRows also runs at each progress signal and would otherwise open them again every time.
    QHash<QString, QString> states;
    for (const PendingFind &entry : entries)
        states.insert(entry.localId, photoState(entry));
    m_photoStates = std::move(states);
    m_entries = std::move(entries);
    showRows();
    Q_EMIT titleChanged();
}

void QueueScreen::showRows()
{
    m_rows.setRows(m_entries, [this](const PendingFind &entry) {
        const qsizetype photos = entry.imagePaths.size();
        // An error takes the place of the upload count. The count is held within 0 and the number
        // of photos, so a stored 5 for an entry with 3 photos shows 3/3.
        const QString detail = entry.error ? *entry.error
                                           : QStringLiteral("Uppladdat: %1/%2")
                                                 .arg(std::clamp<qint64>(entry.uploadedImageCount, 0, photos))
                                                 .arg(photos);
        const QString state = m_photoStates.value(entry.localId);
        const bool sending = entry.localId == m_activeId && m_photo >= 0;
        const QString photoText
            = sending ? QStringLiteral("Bild %1 av %2").arg(m_photo + 1).arg(m_photoCount) : QString();
        // The entry being sent stays until its step ends.
        const bool removable = entry.localId != m_activeId;
        // The cells are matched by position to the column names given to m_rows in the header, so
        // a new column must be added at the same place in both.
        return RowModel::Row{
            entry.localId,
            {entryTitle(entry), _stateLabel(entry), detail,
             entry.askingPrice ? formats::money(entry.askingPrice) : QString(),
             state == QLatin1String("image") ? QUrl::fromLocalFile(entry.imagePaths.first()).toString() : QString(),
             state, photoName(state), entry.error.has_value(), sending, photoText, sending ? m_fraction : 0.0,
             entry.localId, removable}};
    });
    Q_EMIT changed();
}

void QueueScreen::clearProgress()
{
    // m_activeIndex and m_activeCount may keep their old values: progressText returns early while
    // m_activeId is empty. Clearing the id also makes the entry's row removable again.
    m_activeId.clear();
    m_photo = -1;
    m_photoCount = 0;
    m_fraction = 0.0;
    showRows();
}

void QueueScreen::setRunError(const QString &text)
{
    if (m_runError == text)
        return;
    m_runError = text;
    Q_EMIT changed();
}

void QueueScreen::reload()
{
    const bool quiet = m_request.hasValue() || m_request.failed();
    // read is static and gets its own copies of the workspace pointer and the queue, so it uses no
    // member of the screen while it waits.
    m_request.load(*this, read(m_workspace, m_queue), quiet);
}

QCoro::Task<QList<PendingFind>> QueueScreen::read(WorkspacePtr workspace, LocalQueueService queue)
{
    const QList<PendingFind> entries = co_await queue.load();
    co_return workspace->sync().own(entries);
}

QCoro::Task<> QueueScreen::_syncNow()
{
    if (syncing())
        co_return;
    ScreenGuard guard(this);
    const WorkspacePtr workspace = m_workspace;
    // An error from the last run or read must go first: a later failed read only writes into an
    // empty red line.
    setRunError(QString());
    BusyScope busy(this, m_syncing, &QueueScreen::changed);
    QString failure;
    try {
        const int synced = co_await workspace->sync().syncPending();
        Q_UNUSED(synced);
    } catch (...) {
        // Kept as text because co_await is not allowed inside a catch block, and the screen may be
        // gone by now.
        failure = errorText(std::current_exception());
    }
    if (guard.gone())
        co_return;
    if (!failure.isEmpty())
        setRunError(QStringLiteral("Synken kunde inte köras: %1").arg(failure));
    co_await _load();
}

QVariantMap QueueScreen::removeQuestion(const PendingFind &entry)
{
    const QString name = QStringLiteral("%1 · %2").arg(entryTitle(entry), _stateLabel(entry));
    const QString copies
        = QStringLiteral("Appens egna kopior av fotona raderas; filer utanför appens fotomapp lämnas kvar.");
    QVariantMap args{{QStringLiteral("title"), QStringLiteral("Ta bort ur kön?")},
                     {QStringLiteral("rejectLabel"), QStringLiteral("Avbryt")},
                     {QStringLiteral("focusOnReject"), true}};
    // Without a find on the server there are only two answers, remove or cancel. With one, a third
    // label is added and accept means moving the find to the trash.
    if (!entry.serverPublicId) {
        args.insert(QStringLiteral("text"),
                    QStringLiteral("”%1” tas bort ur uppladdningskön och laddas aldrig upp. %2").arg(name, copies));
        args.insert(QStringLiteral("acceptLabel"), QStringLiteral("Ta bort"));
        return args;
    }
    const qsizetype photos = entry.imagePaths.size();
    const qint64 uploaded = std::clamp<qint64>(entry.uploadedImageCount, 0, photos);
    args.insert(QStringLiteral("text"),
                QStringLiteral("”%1” finns redan som fynd på servern, med %2 av %3 bilder. Posten tas bort ur "
                               "uppladdningskön och resten laddas aldrig upp, men fyndet ligger kvar på servern om du "
                               "inte flyttar det till papperskorgen. %4")
                    .arg(name)
                    .arg(uploaded)
                    .arg(photos)
                    .arg(copies));
    args.insert(QStringLiteral("alternativeLabel"), QStringLiteral("Behåll fyndet"));
    args.insert(QStringLiteral("acceptLabel"), QStringLiteral("Till papperskorgen"));
    return args;
}

QCoro::Task<> QueueScreen::_removeEntry(QString localId)
{
    if (m_removing)
        co_return;
    const auto found = std::find_if(m_entries.cbegin(), m_entries.cend(),
                                    [&localId](const PendingFind &entry) { return entry.localId == localId; });
    if (found == m_entries.cend())
        co_return;
    // A copy, because a reload while the question is open replaces m_entries and would leave the
    // iterator dangling.
    const PendingFind entry = *found;
    ScreenGuard guard(this);
    const WorkspacePtr workspace = m_workspace;
    BusyScope busy(this, m_removing, &QueueScreen::changed);
    const QVariantMap question = removeQuestion(entry);
    const std::optional<QVariantMap> answer = co_await ui().dialogs->open(QStringLiteral("ConfirmDialog"), question);
    if (guard.gone() || !answer)
        co_return;
    // For an entry with a find on the server, any choice but alternative means the trash; without
    // one the choice is ignored.
    const bool toTrash
        = entry.serverPublicId && answer->value(QStringLiteral("choice")).toString() != QLatin1String("alternative");
    // No run takes the entry up while it goes.
    const SyncService::Pause pause;
    if (entry.localId == m_activeId) {
        ui().messages->show(QStringLiteral("Posten skickas just nu. Försök igen när den är klar."));
        co_return;
    }
    LocalQueueService queue = m_queue;
    QString failure;
    QString done = QStringLiteral("Posten togs bort ur kön.");
    bool trashed = false;
    try {
        // The question named the find as it was: one made meanwhile is asked about again.
        const std::optional<PendingFind> stored = co_await queue.getById(localId);
        if (!stored) {
            done = QStringLiteral("Posten finns inte längre i kön.");
        } else if (stored->serverPublicId != entry.serverPublicId) {
            // For example, an entry that had no find when the question opened may have got one
            // from a run since. Removing it now would leave a find on the server that the user was
            // never told about.
            done = QStringLiteral("Posten hann ändras. Se efter och försök igen.");
        } else {
            // The find goes first: if that fails, the entry is still in the queue and can be tried
            // again. The trashed flag tells this failure from one in discard, where the find is
            // already in the trash.
            if (toTrash) {
                co_await workspace->api().trashFind(*entry.serverPublicId);
                trashed = true;
                done = QStringLiteral("Posten togs bort ur kön och fyndet flyttades till papperskorgen.");
            }
            co_await queue.discard(localId, CaptureImportService::defaultCaptureFolder());
        }
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (guard.gone())
        co_return;
    if (failure.isEmpty())
        ui().messages->show(done);
    else if (toTrash && !trashed)
        ui().messages->show(
            QStringLiteral("Kunde inte flytta fyndet till papperskorgen: %1. Posten ligger kvar i kön.").arg(failure));
    else if (trashed)
        ui().messages->show(
            QStringLiteral("Fyndet flyttades till papperskorgen, men posten kunde inte tas bort ur kön: %1")
                .arg(failure));
    else
        ui().messages->show(QStringLiteral("Kunde inte ta bort posten: %1").arg(failure));
    co_await _load();
}

QCoro::Task<> QueueScreen::_addFromImages()
{
    ScreenGuard guard(this);
    ImagePicker *picker = ui().images;
    if (!picker)
        co_return;
    QStringList paths = co_await picker->pickImages(true);
    if (guard.gone() || paths.isEmpty())
        co_return;
    co_await _addPhotos(std::move(paths));
}

QStringList QueueScreen::localFiles(const QList<QUrl> &urls)
{
    return localFilePaths(urls);
}

void QueueScreen::addDropped(const QList<QUrl> &urls)
{
    const QStringList paths = localFiles(urls);
    if (!paths.isEmpty())
        launch(_addPhotos(paths));
}

QCoro::Task<bool> QueueScreen::importPhotos(UiServices ui, LocalQueueService queue, QStringList paths)
{
    // The form belongs to this coroutine, so its answers can still be read after the dialog has
    // closed.
    DialogState<CaptureForm> form(new CaptureForm(int(paths.size())));
    const bool accepted = co_await DialogController::show(*ui.dialogs, QStringLiteral("CaptureDialog"), form.get());
    if (!accepted)
        co_return false;
    CaptureImportService import(QString(), queue);
    const QString kind = form->kind();
    const QString purchase = form->purchaseState();
    const QString price = form->askingPrice();
    // A refused capture raises its own message (not an image, missing file).
    const PendingFind added = co_await import.addCapture(paths, kind, purchase, price);
    Q_UNUSED(added);
    co_return true;
}

QCoro::Task<> QueueScreen::_addPhotos(QStringList paths)
{
    // Photos dropped while another import is open are ignored, not queued up.
    if (m_importing)
        co_return;
    ScreenGuard guard(this);
    BusyScope busy(this, m_importing, &QueueScreen::changed);
    const bool added = co_await importPhotos(ui(), m_queue, std::move(paths));
    if (guard.gone() || !added)
        co_return;
    co_await _load();
}
