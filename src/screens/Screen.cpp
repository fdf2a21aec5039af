#include "screens/Screen.h"

#include "platform/UiServices.h"

Screen::Screen(const UiServices &ui, QObject *parent) : QObject(parent), m_ui(&ui) {}

Screen::~Screen()
{
    markClosed();
}

void Screen::markClosed()
{
    if (m_closed)
        return;
    m_closed = true;
    Q_EMIT closed();
}
