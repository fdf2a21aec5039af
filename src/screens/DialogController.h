#pragma once

#include "Export.h"
#include "platform/UiServices.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

// The state of a dialog or sheet with more than one field (a form, a filter sheet's
// working copy). The QML dialog binds to it (as `args.controller`); a test drives it
// directly. Simple confirm, text and choice dialogs don't need one.
class PLOCKTORN_EXPORT DialogController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by a screen")
    Q_PROPERTY(bool canAccept READ canAccept NOTIFY changed)
public:
    using QObject::QObject;
    // Whether the accept button is enabled.
    virtual bool canAccept() const { return true; }

    // Shows `dialog` bound to `controller` and completes with whether the user accepted.
    static QCoro::Task<bool> show(DialogService &dialogs, QString dialog, DialogController *controller);

Q_SIGNALS:
    void changed();

protected:
    // What a "submit" gives: true without a problem; otherwise the problem is shown as a
    // short message (when there is a service to show it) and the dialog stays.
    static bool passes(MessageService *messages, const QString &problem);

    // Sets a member and reports the change once.
    template<typename T>
    void update(T &member, const T &value)
    {
        if (member == value)
            return;
        member = value;
        Q_EMIT changed();
    }
};

// Owns a dialog's controller; it goes only after the dialog's own deferred
// destruction, so the closing QML never sees its controller vanish.
struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};
template<typename T>
using DialogState = std::unique_ptr<T, DeleteLater>;
template<typename T>
DialogState<T> makeDialogState()
{
    return DialogState<T>(new T);
}

// The activation of a new account: the one-time code and the new password twice.
class PLOCKTORN_EXPORT ActivationForm : public DialogController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the sign-in screen")
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(QString repeat READ repeat WRITE setRepeat NOTIFY changed)
    Q_PROPERTY(bool obscure READ obscure NOTIFY changed)
    Q_PROPERTY(QString obscureTip READ obscureTip NOTIFY changed)
public:
    using DialogController::DialogController;
    static constexpr int minimumPasswordLength = 10;

    QString code() const { return m_code; }
    void setCode(const QString &value) { update(m_code, value); }
    QString password() const { return m_password; }
    void setPassword(const QString &value) { update(m_password, value); }
    QString repeat() const { return m_repeat; }
    void setRepeat(const QString &value) { update(m_repeat, value); }
    bool obscure() const { return m_obscure; }
    QString obscureTip() const;
    Q_INVOKABLE void toggleObscure() { update(m_obscure, !m_obscure); }

    // A code, and a password of at least ten characters typed the same twice.
    bool isValid() const;

private:
    QString m_code;
    QString m_password;
    QString m_repeat;
    bool m_obscure = true;
};
