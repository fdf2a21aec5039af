/*
 * Turns the answer held by the credit request into the texts and flags the page binds to. The
 * getters read the JSON object on each call, and both request signals are passed on as one change
 * signal, so the page reads them again when a load starts and when it ends. Before the first
 * answer the flags are false and the numbers zero.
 */
#include "screens/AiCreditScreen.h"

#include "models/Formats.h"
#include "screens/AccountTexts.h"
#include "screens/Diagnosis.h"

AiCreditScreen::AiCreditScreen(WorkspacePtr workspace, const UiServices &ui, QObject *parent)
    : Screen(ui, parent), m_workspace(std::move(workspace))
{
    connect(&m_request, &ListRequestBase::started, this, &AiCreditScreen::changed);
    connect(&m_request, &ListRequestBase::finished, this, &AiCreditScreen::changed);
}

bool AiCreditScreen::limited() const
{
    return m_request.hasValue() && diagnosis::isTrue(m_request.value(), QStringLiteral("limited"));
}

bool AiCreditScreen::blocked() const
{
    return m_request.hasValue() && diagnosis::isTrue(m_request.value(), QStringLiteral("blocked"));
}

double AiCreditScreen::value(const QString &key) const
{
    return m_request.hasValue() ? accounttexts::numberOrText(m_request.value(), key) : 0.0;
}

QString AiCreditScreen::money(const QString &key) const
{
    return formats::aiCost(value(key));
}

QString AiCreditScreen::counted(const QString &key) const
{
    return accounttexts::count(value(key));
}

QString AiCreditScreen::headline() const
{
    // An answer without a true "limited" flag, or no answer yet, gives the household wording, so
    // "remaining_sek" is read just for limited users.
    return limited() ? money(QStringLiteral("remaining_sek")) : QStringLiteral("Hushållsbudget");
}

QString AiCreditScreen::headlineNote() const
{
    return limited() ? QStringLiteral("kvar i din personliga AI-budget")
                     : QStringLiteral("Du har ingen personlig AI-gräns. Hushållets gemensamma AI-budget gäller.");
}
