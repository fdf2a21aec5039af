#include "screens/BookListsScreen.h"

#include "models/Errors.h"
#include "models/ShownText.h"

namespace {

// A missing or non-string list_type reads as an empty string, so such an entry counts as wish
// list.
bool isOwned(const QJsonObject &entry)
{
    return entry.value(QStringLiteral("list_type")).toString() == QLatin1String("owned");
}

} // namespace

QStringList BookForm::listOptions() const
{
    // The order is a contract with listType(): position 1 must stay the owned collection.
    return {QStringLiteral("Önskelista"), QStringLiteral("Min samling")};
}

QString BookForm::listType() const
{
    return m_listIndex == 1 ? QStringLiteral("owned") : QStringLiteral("wishlist");
}

BookListsScreen::BookListsScreen(WorkspacePtr workspace, qint64 userId, const UiServices &ui, QObject *parent)
    : Screen(ui, parent), m_workspace(std::move(workspace)), m_userId(userId)
{
    connect(&m_request, &ListRequestBase::started, this, &BookListsScreen::contentChanged);
    connect(&m_request, &ListRequestBase::finished, this, &BookListsScreen::redraw);
}

QString BookListsScreen::errorText() const
{
    return m_request.failed() ? QStringLiteral("Kunde inte läsa boklistan: ") + m_request.error() : QString();
}

QString BookListsScreen::emptyText() const
{
    return QStringLiteral("Ingen boklista ännu.");
}

QString BookListsScreen::detailLine(const QJsonObject &entry)
{
    QStringList parts;
    const QJsonValue author = entry.value(QStringLiteral("author"));
    // A null or missing author is left out together with its separator, so the line is then just
    // "Önskelista" or "Min samling".
    if (author.isString())
        parts.append(author.toString());
    parts.append(isOwned(entry) ? QStringLiteral("Min samling") : QStringLiteral("Önskelista"));
    return parts.join(QStringLiteral(" · "));
}

void BookListsScreen::_refresh()
{
    m_request.load(*this, m_workspace->api().listBookEntries(m_userId));
}

void BookListsScreen::redraw()
{
    // Entries carry no key of their own; their place in the server's order is one.
    std::vector<RowModel::Row> rows;
    const QList<QJsonObject> &books = m_request.value();
    for (qsizetype i = 0; i < books.size(); ++i) {
        const QJsonObject &entry = books.at(i);
        rows.push_back(
            {QString::number(i),
             {shownText(entry.value(QStringLiteral("title")).toString()), detailLine(entry), isOwned(entry)}});
    }
    m_rows.setRows(std::move(rows));
    Q_EMIT contentChanged();
}

QCoro::Task<> BookListsScreen::_add()
{
    // A second call while an add is in progress returns here, before it can open another dialog.
    if (m_adding)
        co_return;
    BusyScope busy(this, m_adding, &BookListsScreen::addingChanged);
    // The screen may be destroyed while the coroutine is suspended, so the guard is asked after
    // each co_await before members are touched again.
    ScreenGuard guard(this);
    DialogState<BookForm> form = makeDialogState<BookForm>();
    const QString dialog = QStringLiteral("AddBookDialog");
    const bool saved = co_await DialogController::show(*ui().dialogs, dialog, form.get());
    if (guard.gone() || !saved)
        co_return;
    const QString title = form->bookTitle().trimmed();
    if (title.isEmpty())
        co_return;
    QString failure;
    try {
        co_await m_workspace->api().createBookEntry(m_userId, title, form->author().trimmed(), form->listType());
    } catch (...) {
        // The member errorText() hides the free function of that name, hence the leading "::".
        failure = ::errorText(std::current_exception());
    }
    if (guard.gone())
        co_return;
    // The typed book would be lost without a word: say why it was not added.
    if (!failure.isEmpty()) {
        ui().messages->show(failure);
        co_return;
    }
    _refresh();
}
