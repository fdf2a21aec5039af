#pragma once

#include "Export.h"
#include "screens/DialogController.h"
#include "screens/ListRequest.h"
#include "screens/Screen.h"
#include "services/Workspace.h"
#include "views/RowModel.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

class Clipboard;

// "Ny användare": a plain member account.
class PLOCKTORN_EXPORT NewMemberForm : public DialogController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the user administration")
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY changed)
    Q_PROPERTY(QString displayName READ displayName WRITE setDisplayName NOTIFY changed)
    Q_PROPERTY(bool simpleMode READ simpleMode WRITE setSimpleMode NOTIFY changed)
    Q_PROPERTY(bool electronics READ electronics WRITE setElectronics NOTIFY changed)
public:
    using DialogController::DialogController;
    QString username() const { return m_username; }
    void setUsername(const QString &value) { update(m_username, value); }
    QString displayName() const { return m_displayName; }
    void setDisplayName(const QString &value) { update(m_displayName, value); }
    bool simpleMode() const { return m_simpleMode; }
    void setSimpleMode(bool value) { update(m_simpleMode, value); }
    bool electronics() const { return m_electronics; }
    void setElectronics(bool value) { update(m_electronics, value); }
    // Both names given (after trimming).
    bool isComplete() const;

private:
    QString m_username;
    QString m_displayName;
    bool m_simpleMode = false;
    bool m_electronics = false;
};

// The one-time code of an activation answer, shown once; "Kopiera" puts it on the clipboard.
class PLOCKTORN_EXPORT ActivationCodeView : public DialogController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the user administration")
    Q_PROPERTY(QString heading READ heading CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)
public:
    ActivationCodeView() = default;
    void setAnswer(const QJsonObject &answer, Clipboard *clipboard, MessageService *messages);

    QString heading() const { return m_heading; }
    QString text() const;
    QString code() const { return m_code; }
    QString expiresAt() const { return m_expiresAt; }
    Q_INVOKABLE void copy();

private:
    QString m_heading;
    QString m_code;
    QString m_expiresAt;
    Clipboard *m_clipboard = nullptr;
    MessageService *m_messages = nullptr;
};

// "Användare": every account with role, state and AI cost; new members, one-time
// activation codes, and blocking or unblocking members.
class PLOCKTORN_EXPORT AdminUsersScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings screen")
    Q_PROPERTY(LoadStatus::Value status READ status NOTIFY contentChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY contentChanged)
    Q_PROPERTY(RowModel *rows READ rows CONSTANT)
public:
    static inline const QString newActivationEntry = QStringLiteral("Ny aktiveringskod / lösenordsbyte");
    static inline const QString blockEntry = QStringLiteral("Spärra konto");
    static inline const QString unblockEntry = QStringLiteral("Återaktivera konto");

    // `clipboard` must outlive the screen.
    AdminUsersScreen(WorkspacePtr workspace, Clipboard *clipboard, const UiServices &ui, QObject *parent = nullptr);

    QString title() const override { return QStringLiteral("Användare"); }
    QString page() const override { return QStringLiteral("AdminUsersPage"); }

    // The list always holds the signed-in administrator: it is never shown as empty.
    LoadStatus::Value status() const { return m_request.status(false); }
    QString errorText() const;
    RowModel *rows() { return &m_rows; }

    // The row's texts and menu, computed from one user entry.
    static RowModel::Row rowOf(const QJsonObject &user);
    static QStringList menuOf(const QJsonObject &user);

    Q_INVOKABLE void reload() { m_request.load(*this, m_workspace->api().adminListUsers()); }
    Q_INVOKABLE void createMember() { launch(_createMember()); }
    // A menu entry of the row with this key.
    Q_INVOKABLE void choose(const QString &key, const QString &entry) { launch(_choose(key, entry)); }

    // Reloads the list and waits for it.
    QCoro::Task<> _load()
    {
        reload();
        return m_request.loaded();
    }
    QCoro::Task<> _createMember();
    QCoro::Task<> _choose(QString key, QString entry);

Q_SIGNALS:
    void contentChanged();

protected:
    void start() override { reload(); }

private:
    QCoro::Task<> _showActivation(QJsonObject answer);

    WorkspacePtr m_workspace;
    Clipboard *m_clipboard;
    ListRequest<QList<QJsonObject>> m_request;
    RowModel m_rows{{"badge", "title", "subtitle", "detail", "menu"}};
};
