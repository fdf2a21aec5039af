#pragma once

#include "Export.h"
#include "models/AppSettings.h"
#include "models/UserProfile.h"
#include "screens/Screen.h"

#include <QCoroTask>

#include <functional>

class SecretStore;

// Sign-in with user name and password, or activation of a new account with a
// one-time code. Both store the tokens and the settings and then reload the app.
class PLOCKTORN_EXPORT SetupScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the boot view")
    Q_PROPERTY(QString serverUrl READ serverUrl WRITE setServerUrl NOTIFY serverUrlChanged)
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY usernameChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool obscurePassword READ obscurePassword NOTIFY obscurePasswordChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(QString introText READ introText CONSTANT)
    Q_PROPERTY(QString serverHint READ serverHint CONSTANT)
    Q_PROPERTY(QString loginLabel READ loginLabel NOTIFY busyChanged)
    Q_PROPERTY(bool encrypted READ encrypted NOTIFY serverUrlChanged)
    Q_PROPERTY(QString connectionLabel READ connectionLabel NOTIFY serverUrlChanged)
public:
    // `initialError` is shown in the error line from the start (a store that failed at boot).
    SetupScreen(const AppSettings &settings, SecretStore &secrets, std::function<void()> reload, const UiServices &ui,
                const QString &initialError = QString(), QObject *parent = nullptr);

    QString title() const override { return QStringLiteral("Logga in"); }
    QString page() const override { return QStringLiteral("SetupPage"); }

    QString serverUrl() const { return m_serverUrl; }
    void setServerUrl(const QString &value);
    QString username() const { return m_username; }
    void setUsername(const QString &value);
    QString password() const { return m_password; }
    void setPassword(const QString &value);
    bool busy() const { return m_busy; }
    bool obscurePassword() const { return m_obscurePassword; }
    QString errorText() const { return m_errorText; }
    QString introText() const;
    QString serverHint() const;
    QString loginLabel() const;
    // Whether the typed address is encrypted (https); the lock and "Säker server" are
    // shown only then.
    bool encrypted() const;
    QString connectionLabel() const;

    Q_INVOKABLE void toggleObscurePassword();
    // Both ignore a second start while one runs.
    Q_INVOKABLE void login() { launch(_login()); }
    Q_INVOKABLE void activate() { launch(_activate()); }

    QCoro::Task<> _login();
    QCoro::Task<> _activate();

    static inline const QString activationCheckMessage
        = QStringLiteral("Kontrollera kod och lösenord. Lösenordet måste vara minst 10 tecken och matcha.");

Q_SIGNALS:
    void serverUrlChanged();
    void usernameChanged();
    void passwordChanged();
    void busyChanged();
    void obscurePasswordChanged();
    void errorTextChanged();

private:
    void setErrorText(const QString &text);
    // Shared by both: ask the server (activation when a code is given), store the
    // user and reload; failures go to the error line.
    QCoro::Task<> _signIn(std::optional<QString> activationCode, QString username, QString password);

    SecretStore *m_secrets;
    std::function<void()> m_reload;
    QString m_serverUrl;
    QString m_username;
    QString m_password;
    bool m_busy = false;
    bool m_obscurePassword = true;
    QString m_errorText;
};
