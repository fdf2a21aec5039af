#pragma once

#include "Export.h"
#include "models/PendingFind.h"
#include "models/UserProfile.h"
#include "screens/ListRequest.h"
#include "screens/Screen.h"
#include "services/Workspace.h"
#include "views/Tone.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class AppActivity;
class Clipboard;
class HostLookup;
class NetworkInfo;
class UrlOpener;

// The platform services the settings screen and the screens it opens use. All must
// outlive the screens.
struct PLOCKTORN_EXPORT SettingsPlatform {
    NetworkInfo *network = nullptr;
    HostLookup *lookup = nullptr;
    UrlOpener *urls = nullptr;
    Clipboard *clipboard = nullptr;
    AppActivity *activity = nullptr;
    // The system's own, made once for the whole program; the browser is the UI services'
    // when they have one.
    static SettingsPlatform system(const UiServices &ui);
};

// Screens that other parts of the app make: each gets the UI services and returns a
// new screen (or nothing while it is not available).
struct SettingsOpeners {
    std::function<Screen *(const UiServices &)> appUpdate;
};

// "Inställningar": who is signed in, whether the server answers, the personal AI
// credit, and the entries to the server, user, budget, Tradera and update screens.
class PLOCKTORN_EXPORT AppSettingsScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the home screen")
    Q_PROPERTY(QString userName READ userName NOTIFY changed)
    Q_PROPERTY(QString userLine READ userLine NOTIFY changed)
    Q_PROPERTY(QString serverUrl READ serverUrl CONSTANT)
    Q_PROPERTY(QString serverStatusText READ serverStatusText NOTIFY changed)
    Q_PROPERTY(QString serverIcon READ serverIcon NOTIFY changed)
    Q_PROPERTY(Tone::Value serverIconTone READ serverIconTone NOTIFY changed)
    Q_PROPERTY(QString creditText READ creditText NOTIFY changed)
    Q_PROPERTY(bool showsAdmin READ showsAdmin NOTIFY changed)
    Q_PROPERTY(QString budgetSubtitle READ budgetSubtitle NOTIFY changed)
    Q_PROPERTY(bool signingOut READ signingOut NOTIFY signOutChanged)
    Q_PROPERTY(QString signOutLabel READ signOutLabel NOTIFY signOutChanged)
public:
    AppSettingsScreen(WorkspacePtr workspace, SettingsOpeners openers, SettingsPlatform platform, const UiServices &ui,
                      QObject *parent = nullptr);

    QString title() const override { return QStringLiteral("Inställningar"); }
    QString page() const override { return QStringLiteral("AppSettingsPage"); }

    // none while a check runs
    std::optional<bool> reachable() const;
    const std::optional<UserProfile> &profile() const { return m_check.value().profile; }

    QString userName() const;
    QString userLine() const;
    // The profile's role, else the stored one.
    QString role() const;
    QString serverUrl() const { return m_workspace->settings().serverUrl; }
    QString serverStatusText() const;
    QString serverIcon() const;
    Tone::Value serverIconTone() const;
    QString creditText() const;
    bool showsAdmin() const { return profile() && profile()->isAdmin(); }
    QString budgetSubtitle() const;
    // Waiting for an upload or ending the session (not while the question is open).
    bool signingOut() const { return m_signOutStep != SignOutStep::Asking && m_signingOut; }
    // "Byt användare", or what signing out waits for.
    QString signOutLabel() const;

    Q_INVOKABLE void check();
    Q_INVOKABLE void openServerStatus() { launch(_openServerStatus()); }
    Q_INVOKABLE void openCredit() { launch(_openCredit()); }
    Q_INVOKABLE void openUsers() { launch(_openUsers()); }
    Q_INVOKABLE void openBudget() { launch(_openBudget()); }
    Q_INVOKABLE void openTradera() { launch(_openTradera()); }
    Q_INVOKABLE void openAppUpdate() { launch(_openMade(m_openers.appUpdate)); }
    // "Byt användare": asks, waits for a running upload, ends the session and boots again.
    Q_INVOKABLE void signOut() { launch(_signOut()); }

    // Checks again and waits for the answer.
    QCoro::Task<> _check()
    {
        check();
        return m_check.loaded();
    }
    QCoro::Task<> _openServerStatus();
    QCoro::Task<> _openCredit();
    QCoro::Task<> _openUsers();
    QCoro::Task<> _openBudget();
    QCoro::Task<> _openTradera();
    QCoro::Task<> _openMade(std::function<Screen *(const UiServices &)> make);
    QCoro::Task<> _signOut();

    // The sign-out question's text: how many captures wait and when they are uploaded.
    // `queue` is absent when it could not be read.
    static QString signOutText(const std::optional<QList<PendingFind>> &queue, qint64 userId, const QString &name,
                               bool uploading);

Q_SIGNALS:
    void changed();
    void signOutChanged();

protected:
    void start() override { check(); }

private:
    // What one check read: the profile and the credit only from a healthy server.
    struct ServerCheck {
        bool healthy = false;
        std::optional<UserProfile> profile;
        std::optional<QJsonObject> credit;
    };
    static QCoro::Task<ServerCheck> checkServer(WorkspacePtr workspace, ScreenGuard guard);
    // Deletes both tokens, the user's cache and the stored user; the server address stays.
    // Runs to its end also when the screen closes meanwhile.
    static QCoro::Task<> endSession(WorkspacePtr workspace);

    WorkspacePtr m_workspace;
    SettingsOpeners m_openers;
    SettingsPlatform m_platform;
    // A failed health check keeps what was read before on display.
    ListRequest<ServerCheck> m_check{ListRequestBase::OnFailure::Keep};
    // The whole sign-out, from the question on: one at a time.
    bool m_signingOut = false;
    enum class SignOutStep { Asking, WaitingForUpload, Ending };
    SignOutStep m_signOutStep = SignOutStep::Asking;
    void setSignOutStep(SignOutStep step);
};
