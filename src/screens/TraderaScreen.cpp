/*
 * Shows the state of the Tradera link from the last status the server gave, and runs the actions
 * that change it. Loads go through m_request, whose signals are forwarded as changed(), and the
 * texts are worked out from the stored status whenever they are read. Linking only opens a browser
 * address; its outcome arrives with the silent load made when the app returns to the foreground.
 * Linking and verifying share one busy flag, so neither starts while the other runs.
 */
#include "screens/TraderaScreen.h"

#include "models/Errors.h"
#include "models/JsonRead.h"
#include "platform/AppActivity.h"
#include "platform/UrlOpener.h"
#include "screens/Diagnosis.h"

#include <QUrl>

TraderaScreen::TraderaScreen(WorkspacePtr workspace, UrlOpener *urls, AppActivity *activity, const UiServices &ui,
                             QObject *parent)
    : Screen(ui, parent), m_workspace(std::move(workspace)), m_urls(urls), m_activity(activity)
{
    connect(&m_request, &ListRequestBase::started, this, &TraderaScreen::changed);
    connect(&m_request, &ListRequestBase::finished, this, &TraderaScreen::changed);
    // canConnect depends on the busy flag as well as on the status but notifies through changed(),
    // so a busy change has to raise that signal too.
    connect(this, &TraderaScreen::busyChanged, this, &TraderaScreen::changed);
}

void TraderaScreen::start()
{
    // The sign-in finishes in the browser; coming back shows the new link. Closed, the
    // screen stops listening.
    if (m_activity) {
        const QMetaObject::Connection back
            = connect(m_activity, &AppActivity::returnedToForeground, this, [this] { _load(true); });
        connect(this, &Screen::closed, this, [back] { QObject::disconnect(back); });
    }
    _load();
}

void TraderaScreen::_load(bool silent)
{
    // The request gets the screen itself along with the call. With silent set, the page stays as
    // it is until the answer arrives.
    m_request.load(*this, m_workspace->api().traderaStatus(), silent);
}

bool TraderaScreen::keyConfigured() const
{
    return diagnosis::isTrue(linkStatus(), QStringLiteral("app_key_configured"));
}

bool TraderaScreen::connected() const
{
    return diagnosis::isTrue(linkStatus(), QStringLiteral("connected"));
}

QString TraderaScreen::keyText() const
{
    return keyConfigured() ? QStringLiteral("Tradera Developer-inställningarna finns på servern.\nApp Key: ********")
                           : QStringLiteral("App Key saknas på servern. Lägg in den i Driftnaven → Tradera först.");
}

QString TraderaScreen::accountTitle() const
{
    return connected() ? QStringLiteral("Tradera-konto kopplat") : QStringLiteral("Inget Tradera-konto kopplat");
}

QString TraderaScreen::accountSubtitle() const
{
    if (!connected())
        return QStringLiteral("Koppla ditt vanliga Tradera-konto till Plocktorn.");
    // An alias is preferred; when its text form is empty the numbered form with the user id is
    // shown instead.
    const QString alias = jsonread::textForm(linkStatus().value(QStringLiteral("alias")));
    if (!alias.isEmpty())
        return alias;
    return QStringLiteral("Tradera-ID %1")
        .arg(jsonread::textForm(linkStatus().value(QStringLiteral("tradera_user_id"))));
}

Tone::Value TraderaScreen::accountIconTone() const
{
    return connected() ? Tone::Good : Tone::Neutral;
}

QCoro::Task<> TraderaScreen::_connect()
{
    // Nothing is awaited between this test and the BusyScope that sets the flag, so two quick
    // clicks cannot both get through.
    if (m_busy)
        co_return;
    ScreenGuard guard(this);
    BusyScope busy(this, m_busy, &TraderaScreen::busyChanged);
    try {
        const QString address = co_await m_workspace->api().startTraderaAuth();
        // The screen may have closed during the request, so this comes before any use of its
        // members, and no browser opens for a page the user has left.
        if (guard.gone())
            co_return;
        // Thrown so that an empty address and a failed opening end in the same handler as a failed
        // request, with one way of showing the message.
        if (address.isEmpty())
            throw MessageError(QStringLiteral("Servern returnerade ingen Tradera-länk."));
        // A missing opener counts as a failure to open. Success shows no message here, since the
        // user carries on in the browser.
        if (!m_urls || !m_urls->open(QUrl(address)))
            throw MessageError(QStringLiteral("Kunde inte öppna Tradera-inloggningen."));
    } catch (...) {
        if (!guard.gone())
            ui().messages->show(errorText(std::current_exception()));
    }
}

QCoro::Task<> TraderaScreen::_verify()
{
    if (m_busy)
        co_return;
    ScreenGuard guard(this);
    BusyScope busy(this, m_busy, &TraderaScreen::busyChanged);
    try {
        QJsonObject status = co_await m_workspace->api().verifyTradera();
        if (guard.gone())
            co_return;
        // The verification answer is itself a status, so it replaces the stored one without a
        // second request.
        m_request.replace(std::move(status));
        ui().messages->show(QStringLiteral("Tradera-kopplingen är verifierad."));
    } catch (...) {
        if (!guard.gone())
            ui().messages->show(errorText(std::current_exception()));
    }
}

QCoro::Task<> TraderaScreen::_disconnect()
{
    ScreenGuard guard(this);
    const bool confirmed = co_await ui().dialogs->confirm(
        QStringLiteral("Koppla bort Tradera?"),
        QStringLiteral("Plocktorn tar bort den sparade användartoken. Dina annonser och ditt Tradera-konto påverkas "
                       "inte."),
        QStringLiteral("Koppla bort"), QStringLiteral("Avbryt"));
    if (!confirmed || guard.gone())
        co_return;
    try {
        co_await m_workspace->api().disconnectTradera();
    } catch (...) {
        co_return; // silent: the page keeps what it shows
    }
    if (guard.gone())
        co_return;
    // The load has to start before loaded() is awaited, as that waits on the same request. This
    // coroutine therefore ends only once the new status has been dealt with.
    _load();
    co_await loaded();
}
