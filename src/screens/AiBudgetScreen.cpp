/*
 * Turns the latest AI budget answer, one JSON object kept by the request, into the texts, flags
 * and progress the page binds to, and lets the owner set a new monthly limit. start() loads once
 * openly, then a timer loads silently until the screen closes. The request's started and finished
 * signals are both passed on as changed, which makes bindings read the getters again. A new limit
 * passes from the form through a confirmation to the server, whose answer replaces the figures
 * held so far.
 */
#include "screens/AiBudgetScreen.h"

#include "models/Errors.h"
#include "models/Formats.h"
#include "platform/Preferences.h"
#include "platform/UrlOpener.h"
#include "screens/AccountTexts.h"
#include "screens/Diagnosis.h"

#include <algorithm>

// Both ends count as in range: 5 and 1000 pass, 4.5 and 1000.5 give nothing. submit() and
// _changeBudget() both rest on this test.
std::optional<double> BudgetLimitForm::limit() const
{
    const std::optional<double> typed = formats::readDecimal(m_text);
    if (!typed || *typed < minimum || *typed > maximum)
        return std::nullopt;
    return typed;
}

QString BudgetLimitForm::problem() const
{
    // limit() is empty for both mistakes, so unreadable text has to be sorted out first to get its
    // own message.
    if (!formats::readDecimal(m_text))
        return formats::notANumber(QStringLiteral("Månadsgräns"));
    if (!limit())
        return QStringLiteral("Via appen kan gränsen sättas till 5–1 000 kr.");
    return {};
}

AiBudgetScreen::AiBudgetScreen(WorkspacePtr workspace, bool owner, UrlOpener *urls, const UiServices &ui,
                               QObject *parent)
    : Screen(ui, parent), m_workspace(std::move(workspace)), m_owner(owner), m_urls(urls)
{
    m_timer.setInterval(refreshIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { load(true); });
    connect(&m_request, &ListRequestBase::started, this, &AiBudgetScreen::changed);
    connect(&m_request, &ListRequestBase::finished, this, &AiBudgetScreen::changed);
    connect(this, &Screen::closed, &m_timer, &QTimer::stop);
}

void AiBudgetScreen::start()
{
    // The timer first fires after a whole interval, so the first load is made here; as it is not
    // silent, the page shows Loading until the answer.
    refresh();
    m_timer.start();
}

bool AiBudgetScreen::flag(const QString &key) const
{
    return hasStatus() && diagnosis::isTrue(m_request.value(), key);
}

double AiBudgetScreen::value(const QString &key) const
{
    return hasStatus() ? accounttexts::number(m_request.value(), key) : 0.0;
}

QString AiBudgetScreen::counted(const QString &key) const
{
    return accounttexts::count(value(key));
}

QString AiBudgetScreen::aiStateText() const
{
    return aiEnabled() ? QStringLiteral("AI är aktiverad") : QStringLiteral("AI är avstängd");
}

double AiBudgetScreen::progress() const
{
    // The negated test also turns a NaN budget away before the division. With a budget of 200, 50
    // committed gives 0.25, and 260 gives 1.0 rather than 1.3.
    const double budget = value(QStringLiteral("monthly_budget_sek"));
    if (!(budget > 0))
        return 0.0;
    return std::clamp(value(QStringLiteral("committed_sek")) / budget, 0.0, 1.0);
}

QString AiBudgetScreen::spentText() const
{
    return QStringLiteral("%1 använt av %2 denna månad")
        .arg(formats::aiCost(value(QStringLiteral("estimated_spent_sek"))),
             formats::aiCost(value(QStringLiteral("monthly_budget_sek"))));
}

QString AiBudgetScreen::reservedText() const
{
    const double reserved = value(QStringLiteral("reserved_sek"));
    if (!(reserved > 0))
        return {};
    return formats::aiCost(reserved) + QStringLiteral(" är tillfälligt reserverat för pågående analys.");
}

QString AiBudgetScreen::stopText() const
{
    return QStringLiteral("Säkerhetsstopp: %1 · kvar till stopp: %2")
        .arg(formats::aiCost(value(QStringLiteral("hard_stop_sek"))),
             formats::aiCost(value(QStringLiteral("remaining_to_hard_stop_sek"))));
}

QString AiBudgetScreen::warningText() const
{
    // The higher step is tested first: with both flags set, the 75 % text would otherwise hide the
    // stronger one.
    if (flag(QStringLiteral("warning_90")))
        return QStringLiteral("Varning: mer än 90 % av månadsbudgeten är använd.");
    if (flag(QStringLiteral("warning_75")))
        return QStringLiteral("Varning: mer än 75 % av månadsbudgeten är använd.");
    return {};
}

namespace {

QUrl preferredUrl(const QString &key, const QString &fallback)
{
    // Stays empty when the store throws or holds only blanks, and an empty text selects the
    // fallback below.
    QString text;
    try {
        text = openPreferences()->value(key).toString().trimmed();
    } catch (const std::exception &) {
        // an unreadable store falls back to the built-in page
    }
    const QUrl url(text);
    return url.isValid() && !text.isEmpty() ? url : QUrl(fallback);
}

} // namespace

QUrl AiBudgetScreen::billingUrl()
{
    return preferredUrl(billingKey, defaultBillingUrl);
}

QUrl AiBudgetScreen::usageUrl()
{
    return preferredUrl(usageKey, defaultUsageUrl);
}

QString AiBudgetScreen::confirmationText(double limit)
{
    // For a limit of 200 the stop is worked out here as 190, before the server has seen the limit;
    // stopText() shows the figure from the server's answer instead.
    return QStringLiteral("Sätta AI-budgeten till %1 kr/månad?\n\nNya AI-anrop stoppas automatiskt vid cirka %2.")
        .arg(formats::wholeKronor(limit), formats::aiCost(limit * 0.95));
}

void AiBudgetScreen::openBilling()
{
    openPage(billingUrl());
}

void AiBudgetScreen::openUsage()
{
    openPage(usageUrl());
}

void AiBudgetScreen::openPage(const QUrl &url)
{
    if (!m_owner || !m_urls)
        return;
    if (!m_urls->open(url) && ui().messages)
        ui().messages->show(QStringLiteral("Kunde inte öppna ") + url.toString());
}

QCoro::Task<> AiBudgetScreen::_changeBudget()
{
    if (!m_owner)
        co_return;
    ScreenGuard guard(this);
    const DialogState<BudgetLimitForm> form(new BudgetLimitForm(ui().messages));
    form->setText(formats::wholeKronor(value(QStringLiteral("monthly_budget_sek"))));
    const QString dialog = QStringLiteral("BudgetLimitDialog");
    const bool accepted = co_await DialogController::show(*ui().dialogs, dialog, form.get());
    // The screen may be closed during each of the three waits, so the guard is asked before
    // members are touched again.
    if (guard.gone() || !accepted)
        co_return;
    const std::optional<double> limit = form->limit();
    if (!limit)
        co_return; // the dialog accepts only a limit in range
    const double chosen = *limit;
    const QString confirmTitle = QStringLiteral("Bekräfta ny gräns");
    const QString confirmText = confirmationText(chosen);
    const QString saveLabel = QStringLiteral("Spara");
    const bool confirmed = co_await ui().dialogs->confirm(confirmTitle, confirmText, saveLabel);
    if (guard.gone() || !confirmed)
        co_return;

    std::optional<QJsonObject> status;
    QString failure;
    try {
        status = co_await m_workspace->api().updateAiMonthlyBudget(chosen);
    } catch (...) {
        failure = ::errorText(std::current_exception());
    }
    if (guard.gone())
        co_return;
    if (!status) {
        ui().messages->show(QStringLiteral("Kunde inte ändra budgeten: ") + failure);
        co_return;
    }
    // The update's answer takes the place of the last status, so the getters give the new limit
    // without waiting for the next timer load.
    m_request.replace(*status);
    ui().messages->show(QStringLiteral("AI-budgeten är uppdaterad på servern."));
}
