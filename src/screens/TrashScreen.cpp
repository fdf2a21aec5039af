/*
 * Lists the deleted finds and lets the user restore one, erase one or empty the whole trash. A
 * refresh loads the list, and its end rebuilds the rows from the request's value. Restoring and
 * erasing a single find go through _change(), which reports a failure and tells the caller whether
 * to go on; emptying runs its own loop and counts failures instead. The three actions share one
 * busy flag, held from before the question until the work is over, so they exclude one another.
 */
#include "screens/TrashScreen.h"

#include "models/Errors.h"
#include "models/ShownText.h"

#include <QLocale>

TrashScreen::TrashScreen(WorkspacePtr workspace, const UiServices &ui, QObject *parent)
    : Screen(ui, parent), m_workspace(std::move(workspace))
{
    // The start of a load only announces a change and leaves the rows alone; they are rebuilt when
    // it finishes.
    connect(&m_request, &ListRequestBase::started, this, &TrashScreen::contentChanged);
    connect(&m_request, &ListRequestBase::finished, this, &TrashScreen::redraw);
}

QString TrashScreen::errorText() const
{
    return m_request.failed() ? QStringLiteral("Kunde inte läsa papperskorgen: ") + m_request.error() : QString();
}

QString TrashScreen::emptyText() const
{
    return QStringLiteral("Papperskorgen är tom.");
}

QObject *TrashScreen::client() const
{
    return &m_workspace->api();
}

QString TrashScreen::deletedLine(const FindItem &find)
{
    if (!find.deletedAtMicros)
        return QStringLiteral("Borttaget fynd");
    const qint64 micros = *find.deletedAtMicros;
    // Rounds down for times before 1970 too, where plain division would round towards zero and
    // leave a negative remainder. For -1500 this gives -2 milliseconds and 500 microseconds over;
    // for 1234567 it gives 1234 and 567.
    const qint64 millis = micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);
    const int extra = int(micros - millis * 1000);
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(millis).toLocalTime();
    QString text = QLocale::c().toString(local, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    // Padded to three digits so the digits continue the milliseconds: 7 left over after .234 gives
    // .234007. With nothing left over, the text stops at milliseconds.
    if (extra != 0)
        text += QStringLiteral("%1").arg(extra, 3, 10, QLatin1Char('0'));
    return QStringLiteral("Borttaget ") + text;
}

void TrashScreen::_refresh()
{
    m_request.load(*this, m_workspace->api().listTrash());
}

void TrashScreen::redraw()
{
    // The public id is the row key and also stands in for a missing title.
    m_rows.setRows(m_request.value(), [](const FindItem &f) {
        return RowModel::Row{f.publicId, {f.publicId, shownText(f.title.value_or(f.publicId)), deletedLine(f)}};
    });
    Q_EMIT contentChanged();
}

const FindItem *TrashScreen::findOf(const QString &publicId) const
{
    for (const FindItem &find : finds()) {
        if (find.publicId == publicId)
            return &find;
    }
    return nullptr;
}

// Awaits one server call and returns true only if it succeeded and the screen is still there. The
// failure text is kept until the guard has been checked, because messages are shown through the
// screen.
QCoro::Task<bool> TrashScreen::_change(QCoro::Task<> call)
{
    ScreenGuard guard(this);
    QString failure;
    try {
        co_await std::move(call);
    } catch (...) {
        // The leading :: is needed, as the member errorText() hides the free function of the same
        // name.
        failure = ::errorText(std::current_exception());
    }
    if (guard.gone())
        co_return false;
    if (!failure.isEmpty())
        ui().messages->show(failure);
    co_return failure.isEmpty();
}

void TrashScreen::restore(const QString &publicId)
{
    // An id that is no longer in the list is ignored. The coroutine takes the find by value, so a
    // reload of the list cannot change it during the work.
    if (const FindItem *find = findOf(publicId))
        launch(_restore(*find));
}

void TrashScreen::remove(const QString &publicId)
{
    if (const FindItem *find = findOf(publicId))
        launch(_delete(*find));
}

QCoro::Task<> TrashScreen::_restore(FindItem find)
{
    if (m_busy)
        co_return;
    BusyScope busy(this, m_busy, &TrashScreen::busyChanged);
    ScreenGuard guard(this);
    auto call = m_workspace->api().restoreFind(find.publicId);
    const bool done = co_await _change(std::move(call));
    if (guard.gone() || !done)
        co_return;
    ui().messages->show(QStringLiteral("Fyndet återställdes."));
    _refresh();
}

QCoro::Task<> TrashScreen::_delete(FindItem find)
{
    if (m_busy)
        co_return;
    // Taken before the question is asked, so a second action is refused even while the dialog is
    // open.
    BusyScope busy(this, m_busy, &TrashScreen::busyChanged);
    ScreenGuard guard(this);
    const QString question = QStringLiteral("Radera permanent?");
    const QString text = shownText(find.title.value_or(find.publicId))
        + QStringLiteral("\n\nBilder och analyser tas bort från servern. Detta går inte att ångra.");
    const QString accept = QStringLiteral("Radera permanent");
    const bool confirmed = co_await ui().dialogs->confirm(question, text, accept);
    if (guard.gone() || !confirmed)
        co_return;
    auto call = m_workspace->api().permanentlyDeleteFind(find.publicId);
    const bool done = co_await _change(std::move(call));
    if (guard.gone() || !done)
        co_return;
    _refresh();
}

// Works on its own copy of the list, so the number in the question is the number of finds the loop
// goes through, whatever is loaded meanwhile.
QCoro::Task<> TrashScreen::_empty(QList<FindItem> finds)
{
    if (finds.isEmpty() || m_busy)
        co_return;
    BusyScope busy(this, m_busy, &TrashScreen::busyChanged);
    ScreenGuard guard(this);
    const QString question = QStringLiteral("Töm papperskorgen?");
    const QString text
        = QStringLiteral("%1 fynd kommer att raderas permanent. Fynd som används i skruvboen hoppas över.")
              .arg(finds.size());
    const QString accept = QStringLiteral("Töm");
    const bool confirmed = co_await ui().dialogs->confirm(question, text, accept);
    if (guard.gone() || !confirmed)
        co_return;
    // Every find was confirmed: the loop goes on when the screen closes meanwhile (it may
    // then be freed, so it uses its own handle on the client); only the result is not
    // shown then.
    const WorkspacePtr workspace = m_workspace;
    int failures = 0;
    for (const FindItem &find : finds) {
        try {
            co_await workspace->api().permanentlyDeleteFind(find.publicId);
        } catch (...) {
            // One refusal does not stop the rest: with five finds and two failures, three are
            // erased and the message says 2.
            ++failures;
        }
    }
    if (guard.gone())
        co_return;
    if (failures > 0)
        ui().messages->show(
            QStringLiteral("%1 fynd kunde inte raderas, t.ex. på grund av skruvbokoppling.").arg(failures));
    // Runs after partial failures as well, so the finds that could not be erased remain listed and
    // the others disappear.
    _refresh();
}
