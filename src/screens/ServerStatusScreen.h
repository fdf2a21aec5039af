#pragma once

#include "Export.h"
#include "screens/Screen.h"
#include "screens/ServerControl.h"
#include "services/Workspace.h"
#include "views/RowModel.h"
#include "views/Tone.h"

#include <QCoroTask>
#include <QString>
#include <QValidator>

class HostLookup;
class NetworkInfo;

// Letters in upper case as they are typed: the field's own text is changed in place,
// one character for one, so the caret stays where it was.
class PLOCKTORN_EXPORT UpperCaseValidator : public QValidator {
    Q_OBJECT
    QML_ELEMENT
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override;
};

// The path from this computer to the server: five checks as tiles, the assessment,
// and the recovery, shutdown and Wake-on-LAN sections the role allows. All of the
// logic is ServerControl's; this screen binds it to its page.
class PLOCKTORN_EXPORT ServerStatusScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings screen")
    Q_PROPERTY(RowModel *tiles READ tiles CONSTANT)
    Q_PROPERTY(bool checking READ checking NOTIFY changed)
    Q_PROPERTY(bool online READ online NOTIFY changed)
    Q_PROPERTY(QString summaryHeading READ summaryHeading NOTIFY changed)
    Q_PROPERTY(QString serverUrl READ serverUrl CONSTANT)
    Q_PROPERTY(QString lastSuccessText READ lastSuccessText NOTIFY changed)
    Q_PROPERTY(QString diagnosis READ diagnosis NOTIFY changed)
    Q_PROPERTY(bool showsRecovery READ showsRecovery NOTIFY changed)
    Q_PROPERTY(QString recoveryText READ recoveryText NOTIFY changed)
    Q_PROPERTY(bool recovering READ recovering NOTIFY changed)
    Q_PROPERTY(QString recoverLabel READ recoverLabel NOTIFY changed)
    Q_PROPERTY(bool showsComputerPower READ showsComputerPower NOTIFY changed)
    Q_PROPERTY(bool showsServerControl READ showsServerControl NOTIFY changed)
    Q_PROPERTY(QString serverControlText READ serverControlText NOTIFY changed)
    Q_PROPERTY(bool shutdownScheduled READ shutdownScheduled NOTIFY changed)
    Q_PROPERTY(QString plannedShutdownText READ plannedShutdownText NOTIFY changed)
    Q_PROPERTY(bool shuttingDown READ shuttingDown NOTIFY changed)
    Q_PROPERTY(bool canUseShutdown READ canUseShutdown NOTIFY changed)
    Q_PROPERTY(QString shutdownLabel READ shutdownLabel NOTIFY changed)
    Q_PROPERTY(bool showsWakeOnLan READ showsWakeOnLan CONSTANT)
    Q_PROPERTY(QString wolHost READ wolHost WRITE setWolHost NOTIFY changed)
    Q_PROPERTY(QString wolPort READ wolPort WRITE setWolPort NOTIFY changed)
    Q_PROPERTY(QString wolMac READ wolMac WRITE setWolMac NOTIFY changed)
    Q_PROPERTY(QString wolHostHint READ wolHostHint CONSTANT)
    Q_PROPERTY(bool waking READ waking NOTIFY changed)
    Q_PROPERTY(QString wakeLabel READ wakeLabel NOTIFY changed)
    Q_PROPERTY(bool wakeOnUpload READ wakeOnUpload WRITE setWakeOnUpload NOTIFY wakeOnUploadChanged)
public:
    // The role is the one the settings screen read (or the stored one). The network
    // information and the name look-up must outlive the screen.
    ServerStatusScreen(WorkspacePtr workspace, const QString &role, NetworkInfo *network, HostLookup *lookup,
                       const UiServices &ui, QObject *parent = nullptr);

    QString title() const override { return QStringLiteral("Plocktorn-server"); }
    QString page() const override { return QStringLiteral("ServerStatusPage"); }

    ServerControl &control() { return m_control; }
    RowModel *tiles() { return &m_tiles; }

    bool checking() const { return state().checking; }
    bool online() const { return m_control.serverOnline(); }
    QString summaryHeading() const;
    QString serverUrl() const { return m_control.serverUrl(); }
    QString lastSuccessText() const;
    QString diagnosis() const { return state().diagnosis; }
    bool showsRecovery() const { return m_control.showsRecovery(); }
    QString recoveryText() const;
    bool recovering() const { return state().recovering; }
    QString recoverLabel() const;
    bool showsComputerPower() const { return m_control.showsComputerPower(); }
    bool showsServerControl() const { return m_control.showsServerControl(); }
    QString serverControlText() const;
    bool shutdownScheduled() const { return state().shutdownScheduled; }
    QString plannedShutdownText() const;
    bool shuttingDown() const { return state().shuttingDown; }
    // The shutdown and its cancellation need the API and no request under way.
    bool canUseShutdown() const { return online() && !shuttingDown(); }
    QString shutdownLabel() const;
    bool showsWakeOnLan() const { return m_control.showsWakeOnLan(); }
    QString wolHost() const { return state().wolHost; }
    void setWolHost(const QString &text);
    QString wolPort() const { return state().wolPort; }
    void setWolPort(const QString &text);
    QString wolMac() const { return state().wolMac; }
    void setWolMac(const QString &text);
    QString wolHostHint() const;
    bool waking() const { return state().waking; }
    QString wakeLabel() const;
    bool wakeOnUpload() const { return m_wakeOnUpload; }
    void setWakeOnUpload(bool on);

    // One tile: the step's icon and title, the detail line, and the colour and mark of
    // its result (grey "?" not run yet, green tick passed, red cross failed).
    static RowModel::Row statusTile(const QString &key, const QString &icon, const QString &title,
                                    const ServerCheck &check);

    Q_INVOKABLE void runChecks() { launch(m_control.runChecks()); }
    Q_INVOKABLE void saveWolConfig()
    {
        m_control.saveWolConfig();
        Q_EMIT changed(); // the field shows the normalised address
    }
    Q_INVOKABLE void sendWol() { launch(m_control.sendWol()); }
    Q_INVOKABLE void shutdownServer() { launch(m_control.shutdownServer()); }
    Q_INVOKABLE void cancelShutdown() { launch(m_control.cancelShutdown()); }
    Q_INVOKABLE void recoverServices() { launch(m_control.recoverServices()); }
    Q_INVOKABLE void rebootComputer() { launch(m_control.offlinePowerAction(ServerControl::PowerAction::Reboot)); }
    Q_INVOKABLE void shutdownComputer() { launch(m_control.offlinePowerAction(ServerControl::PowerAction::Shutdown)); }

Q_SIGNALS:
    void changed();
    void wakeOnUploadChanged();

protected:
    void start() override { launch(m_control.open()); }

private:
    const ServerControl::State &state() const { return m_control.state(); }
    void redraw();

    WorkspacePtr m_workspace;
    ServerControl m_control;
    RowModel m_tiles{{"icon", "title", "text", "tone", "mark", "verdict"}};
    bool m_wakeOnUpload = false;
};
