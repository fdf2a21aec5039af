#include "screens/DialogController.h"

#include <QPointer>

QCoro::Task<bool> DialogController::show(DialogService &dialogs, QString dialog, DialogController *controller)
{
    const QVariantMap args{{QStringLiteral("controller"), QVariant::fromValue<QObject *>(controller)}};
    const auto result = co_await dialogs.open(dialog, args);
    // Any returned value counts as accepted, whatever it holds.
    co_return result.has_value();
}

bool DialogController::passes(MessageService *messages, const QString &problem)
{
    if (problem.isEmpty())
        return true;
    if (messages)
        messages->show(problem);
    return false;
}

QString ActivationForm::obscureTip() const
{
    return m_obscure ? QStringLiteral("Visa lösenord") : QStringLiteral("Dölj lösenord");
}

bool ActivationForm::isValid() const
{
    // Only the code is trimmed; spaces in the password count towards its length and must match.
    return !m_code.trimmed().isEmpty() && m_password.size() >= minimumPasswordLength && m_password == m_repeat;
}
