/*
 * Lists the accounts for an administrator and carries out what is chosen for them: creating a
 * member, issuing a new activation code, blocking and unblocking. The server's answer lives in
 * m_request, and its finished signal turns it into rows keyed by user id. A menu choice comes back
 * with that key and is looked up in the same list. Both ways to a new code end in the same
 * activation dialog.
 */
#include "screens/AdminUsersScreen.h"

#include "models/Errors.h"
#include "models/Formats.h"
#include "models/JsonRead.h"
#include "models/ShownText.h"
#include "platform/Clipboard.h"
#include "screens/AccountTexts.h"
#include "screens/Diagnosis.h"

#include <QJsonValue>

#include <algorithm>

namespace {

// A missing key, a null and a number all read as an empty text.
QString textOf(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

// A user without a role counts as a member, so menuOf() offers blocking for that user too.
QString roleOf(const QJsonObject &user)
{
    const QString role = textOf(user, QStringLiteral("role"));
    return role.isEmpty() ? QStringLiteral("member") : role;
}

QString sek(const QJsonObject &user, const QString &key)
{
    return formats::sekShort(accounttexts::number(user, key));
}

// A missing or non-integer id reads as 0.
qint64 idOf(const QJsonObject &user)
{
    return user.value(QStringLiteral("id")).toInteger();
}

} // namespace

bool NewMemberForm::isComplete() const
{
    // Names of nothing but spaces do not count; _createMember() trims them the same way before
    // sending.
    return !m_username.trimmed().isEmpty() && !m_displayName.trimmed().isEmpty();
}

void ActivationCodeView::setAnswer(const QJsonObject &answer, Clipboard *clipboard, MessageService *messages)
{
    const QJsonValue userValue = answer.value(QStringLiteral("user"));
    // The user's fields may lie in a nested "user" object or directly in the answer. The code and
    // its expiry are read from the outer answer in both cases.
    const QJsonObject user = userValue.isObject() ? userValue.toObject() : answer;
    QString name = textOf(user, QStringLiteral("display_name"));
    if (name.isEmpty())
        name = textOf(user, QStringLiteral("username"));
    m_heading = QStringLiteral("Aktivering för ") + name;
    m_code = textOf(answer, QStringLiteral("activation_token"));
    // A time the server writes in ISO form is shown in local time; other text as it came.
    m_expiresAt = formats::localDateTime(textOf(answer, QStringLiteral("activation_expires_at")));
    // Both are borrowed, and copy() accepts either being null.
    m_clipboard = clipboard;
    m_messages = messages;
}

QString ActivationCodeView::text() const
{
    return QStringLiteral("Aktiveringskod:\n\n%1\n\nGiltig till: %2\n\n"
                          "Koden används en gång i Plocktornet under \u201cAktivera nytt konto\u201d.")
        .arg(m_code, m_expiresAt);
}

void ActivationCodeView::copy()
{
    if (m_clipboard)
        m_clipboard->setText(m_code);
    if (m_messages)
        m_messages->show(QStringLiteral("Aktiveringskoden kopierad"));
}

AdminUsersScreen::AdminUsersScreen(WorkspacePtr workspace, Clipboard *clipboard, const UiServices &ui, QObject *parent)
    : Screen(ui, parent), m_workspace(std::move(workspace)), m_clipboard(clipboard)
{
    connect(&m_request, &ListRequestBase::started, this, &AdminUsersScreen::contentChanged);
    connect(&m_request, &ListRequestBase::finished, this, [this] {
        // The rows are set before contentChanged goes out, so whoever listens finds the new list.
        m_rows.setRows(m_request.value(), &AdminUsersScreen::rowOf);
        Q_EMIT contentChanged();
    });
}

RowModel::Row AdminUsersScreen::rowOf(const QJsonObject &user)
{
    const QString name = textOf(user, QStringLiteral("display_name"));
    // The first letter of the display name, "anna" giving "A". It is taken from the name as the
    // server sent it, before shownText().
    const QString badge = name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper();
    const QString title
        = QStringLiteral("%1  (@%2)").arg(shownText(name), shownText(textOf(user, QStringLiteral("username"))));
    const bool active = diagnosis::isTrue(user, QStringLiteral("is_active"));
    const QString subtitle = accounttexts::roleLabel(roleOf(user)) + QStringLiteral(" · ")
        + (active ? QStringLiteral("aktiv") : QStringLiteral("inte aktiverad/spärrad"));
    const QString detail
        = QStringLiteral("AI-kostnad · Plocktorn %1 · Skruvbo %2 · Totalt %3")
              .arg(sek(user, QStringLiteral("ai_plocktorn_spent_sek")),
                   sek(user, QStringLiteral("ai_skruvbo_spent_sek")), sek(user, QStringLiteral("ai_total_spent_sek")));
    // The id as text is the row's key, which _choose() compares with to find the user again. The
    // values stand in a fixed order: badge, title, subtitle, detail, menu.
    return RowModel::Row{QString::number(idOf(user)), {badge, title, subtitle, detail, menuOf(user)}};
}

// Decides both what a row shows and what _choose() agrees to carry out, so a change here changes
// both.
QStringList AdminUsersScreen::menuOf(const QJsonObject &user)
{
    QStringList entries{newActivationEntry};
    // Owners and administrators are managed in the server's console only.
    if (roleOf(user) == QLatin1String("member"))
        entries.append(diagnosis::isTrue(user, QStringLiteral("is_active")) ? blockEntry : unblockEntry);
    return entries;
}

QString AdminUsersScreen::errorText() const
{
    return m_request.failed() ? QStringLiteral("Kunde inte läsa användare: ") + m_request.error() : QString();
}

QCoro::Task<> AdminUsersScreen::_createMember()
{
    // The screen can go away while a dialog or a request is awaited, so the guard is asked after
    // those waits before members are used again.
    ScreenGuard guard(this);
    auto form = makeDialogState<NewMemberForm>();
    const QString dialog = QStringLiteral("NewMemberDialog");
    const bool accepted = co_await DialogController::show(*ui().dialogs, dialog, form.get());
    // The form is checked here as well, so an accepted dialog with a blank name sends nothing.
    if (guard.gone() || !accepted || !form->isComplete())
        co_return;
    // Named first: GCC 12 mishandles temporaries made inside a co_await expression.
    const QString username = form->username().trimmed();
    const QString displayName = form->displayName().trimmed();
    const bool simpleMode = form->simpleMode();
    const bool electronics = form->electronics();
    // The outcome is just recorded in the try block and acted on below it. That way the guard is
    // asked first, after a success as after a failure.
    std::optional<QJsonObject> answer;
    QString failure;
    try {
        answer = co_await m_workspace->api().adminCreateMember(username, displayName, simpleMode, electronics);
    } catch (...) {
        // The leading :: is needed: inside the class, errorText names the member function, which
        // takes no exception.
        failure = ::errorText(std::current_exception());
    }
    if (guard.gone())
        co_return;
    if (!answer) {
        ui().messages->show(failure);
        co_return;
    }
    // The list is refreshed behind the code, which is shown at once.
    reload();
    co_await _showActivation(*answer);
}

QCoro::Task<> AdminUsersScreen::_choose(QString key, QString entry)
{
    const QList<QJsonObject> &users = m_request.value();
    const auto found = std::find_if(users.cbegin(), users.cend(),
                                    [&key](const QJsonObject &user) { return QString::number(idOf(user)) == key; });
    // The list may have changed since the menu was drawn. An unknown key, or an entry the user's
    // present menu does not hold, such as blocking an owner, does nothing.
    if (found == users.cend() || !menuOf(*found).contains(entry))
        co_return;
    // The found entry points into the request's list; the copy holds whatever happens to that list
    // during the awaits below.
    const QJsonObject user = *found;
    const qint64 id = idOf(user);
    ScreenGuard guard(this);
    QString failure;
    if (entry == newActivationEntry) {
        std::optional<QJsonObject> answer;
        try {
            answer = co_await m_workspace->api().adminIssueActivation(id);
        } catch (...) {
            failure = ::errorText(std::current_exception());
        }
        // Nothing is shown, neither code nor error, once the screen is gone.
        if (guard.gone())
            co_return;
        if (answer)
            co_await _showActivation(*answer);
        else
            ui().messages->show(failure);
        co_return;
    }
    // The new state is the opposite of the loaded one: an active user is sent false. This agrees
    // with the chosen entry, because the menu check above lets blockEntry through just for an
    // active user and unblockEntry for an inactive one.
    const bool active = diagnosis::isTrue(user, QStringLiteral("is_active"));
    bool changed = false;
    try {
        co_await m_workspace->api().adminSetActive(id, !active);
        changed = true;
    } catch (...) {
        failure = ::errorText(std::current_exception());
    }
    if (guard.gone())
        co_return;
    if (!changed) {
        ui().messages->show(failure);
        co_return;
    }
    // The row changes by loading the list again, not by editing it here; after a failure it stays
    // as it was.
    co_await _load();
}

// The answer is taken by value, since a coroutine's reference parameter could dangle once it
// sleeps.
QCoro::Task<> AdminUsersScreen::_showActivation(QJsonObject answer)
{
    auto view = makeDialogState<ActivationCodeView>();
    view->setAnswer(answer, m_clipboard, ui().messages);
    const QString dialog = QStringLiteral("ActivationCodeDialog");
    // The view lives in this coroutine until the dialog closes, so QML can use it meanwhile. No
    // member is touched afterwards, hence no guard.
    co_await DialogController::show(*ui().dialogs, dialog, view.get());
}
