/*
 * Holds the sign-in fields and leads both _login() and _activate() into one coroutine, _signIn().
 * There the address is checked, the server asked, the returned profile saved and the reload
 * callback called, in that order, so a failure on the way ends in the error line without a reload.
 * m_busy links the two entries: each returns early while it is set, and _signIn() holds it for its
 * whole run.
 */
#include "screens/SetupScreen.h"

#include "models/Errors.h"
#include "models/UserProfile.h"
#include "platform/UiServices.h"
#include "screens/DialogController.h"
#include "services/ApiService.h"
#include "services/ServerAddress.h"
#include "services/SettingsService.h"

#include <memory>

// The settings are copied into the fields, but the secret store is kept as a pointer and must
// outlive the screen. A missing user name becomes an empty field.
SetupScreen::SetupScreen(const AppSettings &settings, SecretStore &secrets, std::function<void()> reload,
                         const UiServices &ui, const QString &initialError, QObject *parent)
    : Screen(ui, parent), m_secrets(&secrets), m_reload(std::move(reload)), m_serverUrl(settings.serverUrl),
      m_username(settings.username.value_or(QString())), m_errorText(initialError)
{
}

void SetupScreen::setServerUrl(const QString &value)
{
    if (value == m_serverUrl)
        return;
    m_serverUrl = value;
    // Also refreshes encrypted and connectionLabel, which are derived from this text and share its
    // signal.
    Q_EMIT serverUrlChanged();
}

void SetupScreen::setUsername(const QString &value)
{
    if (value == m_username)
        return;
    m_username = value;
    Q_EMIT usernameChanged();
}

void SetupScreen::setPassword(const QString &value)
{
    if (value == m_password)
        return;
    m_password = value;
    Q_EMIT passwordChanged();
}

// Judged by the default address, not the typed one, so the text can be a constant property.
QString SetupScreen::introText() const
{
    // The promise of encryption only where it holds (the demo's server is plain http
    // on this computer).
    if (QUrl(defaultServerUrl()).scheme() != QLatin1String("https"))
        return QStringLiteral("Logga in med ditt Plocktornet-konto. Anslutningen till %1 går okrypterat, "
                              "bara inom den här datorn.")
            .arg(defaultServerHost());
    return QStringLiteral("Logga in med ditt Plocktornet-konto. Anslutningen går krypterat via %1.")
        .arg(defaultServerHost());
}

bool SetupScreen::encrypted() const
{
    const QString typed = m_serverUrl.trimmed();
    // An empty field counts as the default address. A text without a scheme, such as
    // "example.org", gives an empty scheme and so counts as unencrypted.
    return QUrl(typed.isEmpty() ? defaultServerUrl() : typed).scheme() == QLatin1String("https");
}

QString SetupScreen::connectionLabel() const
{
    return encrypted() ? QStringLiteral("Säker server") : QStringLiteral("Okrypterad server");
}

QString SetupScreen::serverHint() const
{
    return defaultServerUrl();
}

QString SetupScreen::loginLabel() const
{
    return m_busy ? QStringLiteral("Loggar in…") : QStringLiteral("Logga in");
}

void SetupScreen::toggleObscurePassword()
{
    m_obscurePassword = !m_obscurePassword;
    Q_EMIT obscurePasswordChanged();
}

void SetupScreen::setErrorText(const QString &text)
{
    if (text == m_errorText)
        return;
    m_errorText = text;
    Q_EMIT errorTextChanged();
}

QCoro::Task<> SetupScreen::_login()
{
    if (m_busy)
        co_return;
    // No code selects the login branch. The name is trimmed, but the password goes as typed, since
    // spaces may belong to it.
    co_await _signIn(std::nullopt, m_username.trimmed(), m_password);
}

QCoro::Task<> SetupScreen::_activate()
{
    if (m_busy)
        co_return;
    ScreenGuard guard(this);
    const auto form = makeDialogState<ActivationForm>();
    const bool accepted
        = co_await DialogController::show(*ui().dialogs, QStringLiteral("ActivationDialog"), form.get());
    // guard.gone() must come first, because m_busy belongs to a screen that may have closed during
    // the dialog. m_busy is tested again because the open dialog does not set it, so a login may
    // have started meanwhile.
    if (guard.gone() || !accepted || m_busy)
        co_return;
    if (!form->isValid()) {
        ui().messages->show(activationCheckMessage);
        co_return;
    }
    co_await _signIn(form->code().trimmed(), QString(), form->password());
}

// The arguments are taken by value, so they live in the coroutine across its waits and later
// typing cannot alter a running sign-in.
QCoro::Task<> SetupScreen::_signIn(std::optional<QString> activationCode, QString username, QString password)
{
    ScreenGuard guard(this);
    BusyScope busy(this, m_busy, &SetupScreen::busyChanged);
    setErrorText({});
    // One copy serves both the request and the saved settings, even if the field is edited during
    // the wait.
    const QString serverUrl = m_serverUrl.trimmed();
    // Refused before anything is sent: plain http would carry the password in the clear.
    const QString refusal = plainHttpRefusal(QUrl(serverUrl));
    if (!refusal.isEmpty()) {
        setErrorText(refusal);
        co_return;
    }
    try {
        ApiService api(serverUrl, SessionService(*m_secrets));
        UserProfile profile;
        if (activationCode) {
            // Activation goes straight to the server, without a health probe.
            profile = co_await api.activateAccount(*activationCode, password);
        } else {
            const bool healthy = co_await api.healthCheck();
            // Thrown so that an unhealthy server takes the same way to the error line as a failed
            // request.
            if (!healthy)
                throw MessageError(QStringLiteral("Servern svarar inte"));
            profile = co_await api.login(password, username);
        }
        // Reached only once the server has returned a profile. If saving throws, the handler below
        // shows it and no reload follows.
        co_await SettingsService().save(profile.displayName, profile.role, serverUrl, profile.id, profile.username);
    } catch (...) {
        // The :: is needed because the member errorText() would otherwise hide the free function.
        const QString text = ::errorText(std::current_exception());
        if (guard)
            setErrorText(text);
        co_return;
    }
    // The screen may have closed during the waits, so the guard is tested before m_reload is read.
    // An empty callback is skipped.
    if (guard && m_reload)
        m_reload();
}
