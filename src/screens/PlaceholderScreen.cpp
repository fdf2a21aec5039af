/*
 * Keeps the three texts it is given and puts the heading into a Swedish notice that the view will
 * come later.
 */
#include "screens/PlaceholderScreen.h"

PlaceholderScreen::PlaceholderScreen(QString heading, QString target, QString argument, const UiServices &ui,
                                     QObject *parent)
    : Screen(ui, parent), m_heading(std::move(heading)), m_target(std::move(target)), m_argument(std::move(argument))
{
}

QString PlaceholderScreen::text() const
{
    return QStringLiteral("Vyn ”%1” finns inte ännu. Den kommer i en senare version.").arg(m_heading);
}
