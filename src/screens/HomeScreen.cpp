#include "screens/HomeScreen.h"

HomeScreen::HomeScreen(const AppSettings &settings, SecretStore &secrets, const UiServices &ui, QObject *parent)
    : Screen(ui, parent), m_workspace(Workspace::make(settings, secrets))
{
}

QString HomeScreen::signedInText() const
{
    const QString username = settings().username.value_or(QString());
    const QString name = settings().displayName.value_or(username);
    if (name == username)
        return QStringLiteral("Inloggad som %1").arg(name);
    return QStringLiteral("Inloggad som %1 (%2)").arg(name, username);
}
