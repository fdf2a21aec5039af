#include "screens/AiCreditScreen.h"

#include "models/Errors.h"
#include "models/Formats.h"
#include "screens/AccountTexts.h"
#include "screens/Diagnosis.h"

AiCreditScreen::AiCreditScreen(WorkspacePtr workspace, const UiServices &ui, QObject *parent)
    : Screen(ui, parent), m_workspace(std::move(workspace))
{
}

bool AiCreditScreen::limited() const
{
    return m_answer && diagnosis::isTrue(*m_answer, QStringLiteral("limited"));
}

bool AiCreditScreen::blocked() const
{
    return m_answer && diagnosis::isTrue(*m_answer, QStringLiteral("blocked"));
}

double AiCreditScreen::value(const QString &key) const
{
    return m_answer ? accounttexts::numberOrText(*m_answer, key) : 0.0;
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
    return limited() ? money(QStringLiteral("remaining_sek")) : QStringLiteral("Hushållsbudget");
}

QString AiCreditScreen::headlineNote() const
{
    return limited() ? QStringLiteral("kvar i din personliga AI-budget")
                     : QStringLiteral("Du har ingen personlig AI-gräns. Hushållets gemensamma AI-budget gäller.");
}

QCoro::Task<> AiCreditScreen::_refresh()
{
    m_loading = true;
    m_errorText.clear();
    Q_EMIT changed();
    ScreenGuard guard(this);
    std::optional<QJsonObject> answer;
    QString failure;
    try {
        answer = co_await m_workspace->api().myAiCreditStatus();
    } catch (...) {
        failure = ::errorText(std::current_exception());
    }
    if (guard.gone())
        co_return;
    if (answer)
        m_answer = answer;
    m_errorText = failure;
    m_loading = false;
    Q_EMIT changed();
}
