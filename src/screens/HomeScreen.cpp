#include "screens/HomeScreen.h"

HomeScreen::HomeScreen(const AppSettings &settings, const UiServices &ui, QObject *parent)
    : Screen(ui, parent), m_settings(settings)
{
}

QString HomeScreen::signedInText() const
{
    const QString username = m_settings.username.value_or(QString());
    const QString name = m_settings.displayName.value_or(username);
    if (name == username)
        return QStringLiteral("Inloggad som %1").arg(name);
    return QStringLiteral("Inloggad som %1 (%2)").arg(name, username);
}
