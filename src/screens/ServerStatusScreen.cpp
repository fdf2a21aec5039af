/*
 * Turns the state held by a ServerControl into tiles, headings and labels for a page, and passes
 * edits and the wake-on-upload switch the other way. The control's change signal leads to
 * redraw(), which refills the tile model and then emits this screen's own changed(), on which the
 * page reads the getters again. The label getters build their text from the control's state at
 * every call, so nothing here has to be kept in step with it. Only the wake-on-upload flag is
 * mirrored in the screen, and it has a signal of its own.
 */
#include "screens/ServerStatusScreen.h"

#include "models/Errors.h"
#include "screens/Diagnosis.h"
#include "services/SettingsService.h"
#include "services/WakeOnUpload.h"

namespace {

} // namespace

// Accepts whatever is typed, empty or partial text included, so it rewrites letters but never
// blocks a keystroke. What the text means is not checked here.
QValidator::State UpperCaseValidator::validate(QString &input, int &pos) const
{
    Q_UNUSED(pos);
    // QChar::toUpper keeps one character for one (no "ß" to "SS"), so positions hold.
    for (QChar &c : input)
        c = c.toUpper();
    return Acceptable;
}

// The workspace member is declared before the control and so is initialised first; the control's
// arguments read the member, because the parameter has already been moved from. Swapping the two
// declarations in the class would break this.
ServerStatusScreen::ServerStatusScreen(WorkspacePtr workspace, const QString &role, NetworkInfo *network,
                                       HostLookup *lookup, const UiServices &ui, QObject *parent)
    : Screen(ui, parent), m_workspace(std::move(workspace)),
      m_control(m_workspace->settings().serverUrl, &m_workspace->api(), role, this, network, lookup)
{
    try {
        m_wakeOnUpload = WakeOnUpload::enabled();
    } catch (const std::exception &) {
        // An unreadable store shows the switch off; switching it reports the failure.
    }
    connect(&m_control, &ServerControl::changed, this, &ServerStatusScreen::redraw);
    // Gives the tile model its five rows at once, before start() launches the control's first
    // work.
    redraw();
}

RowModel::Row ServerStatusScreen::statusTile(const QString &key, const QString &icon, const QString &title,
                                             const ServerCheck &check)
{
    // The result has three states: unset means not run, and only a set value is dereferenced. A
    // check holding false gives Tone::Bad, "close" and "Misslyckad"; an unset one gives
    // Tone::Unknown, "help" and "Inte kontrollerad".
    const int tone = !check.ok ? Tone::Unknown : (*check.ok ? Tone::Good : Tone::Bad);
    const QString mark
        = !check.ok ? QStringLiteral("help") : (*check.ok ? QStringLiteral("check") : QStringLiteral("close"));
    // What the mark says, for screen readers.
    const QString verdict = !check.ok ? QStringLiteral("Inte kontrollerad")
                                      : (*check.ok ? QStringLiteral("Godkänd") : QStringLiteral("Misslyckad"));
    // The values follow the order of the role names given to m_tiles in the class: icon, title,
    // text, tone, mark, verdict. A change in one place needs the same change in the other.
    return RowModel::Row{key, {icon, title, check.text, tone, mark, verdict}};
}

void ServerStatusScreen::redraw()
{
    const ServerControl::State &s = state();
    m_tiles.setRows({
        statusTile(QStringLiteral("network"), QStringLiteral("network"), QStringLiteral("Telefonens nätverk"),
                   s.network),
        statusTile(QStringLiteral("dns"), QStringLiteral("dns"), QStringLiteral("DNS · ") + m_control.apiHost(), s.dns),
        statusTile(QStringLiteral("https"), QStringLiteral("lock"), QStringLiteral("HTTPS"), s.https),
        statusTile(QStringLiteral("api"), QStringLiteral("api"), QStringLiteral("Plocktorn API · /health"), s.api),
        statusTile(QStringLiteral("recovery"), QStringLiteral("health"), QStringLiteral("Återställningskanal"),
                   s.recovery),
    });
    // Emitted after the rows are set, so a listener finds tiles and texts from the same state.
    Q_EMIT changed();
}

QString ServerStatusScreen::summaryHeading() const
{
    return online() ? QStringLiteral("Server online") : QStringLiteral("Server offline");
}

QString ServerStatusScreen::lastSuccessText() const
{
    return QStringLiteral("Senaste lyckade kontakt: ") + diagnosis::formatLastSuccess(state().lastSuccessAt);
}

QString ServerStatusScreen::recoveryText() const
{
    return diagnosis::recoverySectionText(online());
}

QString ServerStatusScreen::recoverLabel() const
{
    return recovering() ? QStringLiteral("Återställer…") : QStringLiteral("Starta om Plocktorn-tjänster");
}

QString ServerStatusScreen::serverControlText() const
{
    return diagnosis::serverControlText(online());
}

QString ServerStatusScreen::plannedShutdownText() const
{
    return diagnosis::plannedShutdownText(state().shutdownMode);
}

QString ServerStatusScreen::shutdownLabel() const
{
    return shuttingDown() ? QStringLiteral("Begär avstängning…") : QStringLiteral("Stäng av server");
}

void ServerStatusScreen::setWolHost(const QString &text)
{
    // Equal text ends here, so a bound field that writes back the value it was just given does not
    // set off another changed().
    if (text == wolHost())
        return;
    m_control.setWolHost(text);
    Q_EMIT changed();
}

void ServerStatusScreen::setWolPort(const QString &text)
{
    if (text == wolPort())
        return;
    m_control.setWolPort(text);
    Q_EMIT changed();
}

void ServerStatusScreen::setWolMac(const QString &typed)
{
    // Letters are shown as they are stored: upper case.
    const QString text = typed.toUpper();
    // Compared after the conversion: with "AA:BB" stored, typing "aa:bb" counts as no change.
    if (text == wolMac())
        return;
    m_control.setWolMac(text);
    Q_EMIT changed();
}

QString ServerStatusScreen::wolHostHint() const
{
    return defaultServerHost();
}

QString ServerStatusScreen::wakeLabel() const
{
    return waking() ? QStringLiteral("Väntar på servern…") : QStringLiteral("Väck Plocktorn-servern");
}

void ServerStatusScreen::setWakeOnUpload(bool on)
{
    if (on == m_wakeOnUpload)
        return;
    try {
        // Stored first, mirrored second: if storing throws, the member keeps its old value, and
        // the signal below makes the switch read that.
        WakeOnUpload::setEnabled(on);
        m_wakeOnUpload = on;
    } catch (...) {
        m_control.snack(errorText(std::current_exception()));
    }
    // Also after a failure: the switch goes back to the stored state.
    Q_EMIT wakeOnUploadChanged();
}
