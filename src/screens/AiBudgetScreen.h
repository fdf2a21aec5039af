#pragma once

#include "Export.h"
#include "screens/DialogController.h"
#include "screens/ListRequest.h"
#include "screens/Screen.h"
#include "services/Workspace.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <optional>

class UrlOpener;

// The first dialog of a limit change: the typed monthly limit, accepted from 5 to
// 1000 kronor.
class PLOCKTORN_EXPORT BudgetLimitForm : public DialogController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the budget screen")
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
public:
    explicit BudgetLimitForm(MessageService *messages = nullptr, QObject *parent = nullptr)
        : DialogController(parent), m_messages(messages)
    {
    }
    static constexpr double minimum = 5;
    static constexpr double maximum = 1000;

    QString text() const { return m_text; }
    void setText(const QString &value) { update(m_text, value); }
    // The limit typed, when it is one the app may set.
    std::optional<double> limit() const;
    bool canAccept() const override { return limit().has_value(); }
    // Why "Fortsätt" cannot go on: no number, or one out of range; empty for a limit.
    QString problem() const;
    // "Fortsätt": true when the dialog may close; otherwise says why and stays.
    Q_INVOKABLE bool submit() { return passes(m_messages, problem()); }

private:
    QString m_text;
    MessageService *m_messages;
};

// "AI & kostnad": the household's monthly AI budget, refreshed about every five
// seconds while open; the owner changes the limit and reaches the provider's pages.
class PLOCKTORN_EXPORT AiBudgetScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings screen")
    Q_PROPERTY(LoadStatus::Value status READ status NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool owner READ owner CONSTANT)
    Q_PROPERTY(bool aiEnabled READ aiEnabled NOTIFY changed)
    Q_PROPERTY(QString aiStateText READ aiStateText NOTIFY changed)
    Q_PROPERTY(bool blocked READ blocked NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString spentText READ spentText NOTIFY changed)
    Q_PROPERTY(QString reservedText READ reservedText NOTIFY changed)
    Q_PROPERTY(QString stopText READ stopText NOTIFY changed)
    Q_PROPERTY(QString warningText READ warningText NOTIFY changed)
    Q_PROPERTY(bool warningBold READ warningBold NOTIFY changed)
    Q_PROPERTY(QString quickCount READ quickCount NOTIFY changed)
    Q_PROPERTY(QString deepCount READ deepCount NOTIFY changed)
    Q_PROPERTY(QString webSearchCount READ webSearchCount NOTIFY changed)
public:
    static constexpr int refreshIntervalMs = 5'000;
    // Where the owner's two links lead unless the preferences name other pages.
    static inline const QString billingKey = QStringLiteral("ai_provider_billing_url");
    static inline const QString usageKey = QStringLiteral("ai_provider_usage_url");
    static inline const QString defaultBillingUrl
        = QStringLiteral("https://platform.openai.com/settings/organization/billing/overview");
    static inline const QString defaultUsageUrl = QStringLiteral("https://platform.openai.com/usage");

    // `urls` must outlive the screen.
    AiBudgetScreen(WorkspacePtr workspace, bool owner, UrlOpener *urls, const UiServices &ui,
                   QObject *parent = nullptr);

    QString title() const override { return QStringLiteral("AI & kostnad"); }
    QString page() const override { return QStringLiteral("AiBudgetPage"); }

    // Only the first answer is waited for; afterwards a failure shows its card above the
    // last figures, and refreshes keep them on display.
    LoadStatus::Value status() const { return loading() && !hasStatus() ? LoadStatus::Loading : LoadStatus::Ready; }
    // A refresh that is not silent runs.
    bool loading() const { return m_request.loading(); }
    bool hasStatus() const { return m_request.hasValue(); }
    QString errorText() const { return m_request.failed() ? m_request.error() : QString(); }
    bool owner() const { return m_owner; }
    bool aiEnabled() const { return flag(QStringLiteral("ai_enabled")); }
    QString aiStateText() const;
    bool blocked() const { return flag(QStringLiteral("blocked")); }
    double progress() const;
    QString spentText() const;
    QString reservedText() const;
    QString stopText() const;
    QString warningText() const;
    bool warningBold() const { return flag(QStringLiteral("warning_90")); }
    QString quickCount() const { return counted(QStringLiteral("quick_count")); }
    QString deepCount() const { return counted(QStringLiteral("deep_count")); }
    QString webSearchCount() const { return counted(QStringLiteral("web_search_calls")); }

    // The silent refresh's period; tests shorten it before the screen is shown.
    void setRefreshInterval(int ms) { m_timer.setInterval(ms); }
    bool timerActive() const { return m_timer.isActive(); }

    static QUrl billingUrl();
    static QUrl usageUrl();
    // "Sätta AI-budgeten till … kr/månad? …"
    static QString confirmationText(double limit);

    Q_INVOKABLE void refresh() { load(false); }
    Q_INVOKABLE void changeBudget() { launch(_changeBudget()); }
    Q_INVOKABLE void openBilling();
    Q_INVOKABLE void openUsage();

    // Refreshes and waits for the answer; a silent refresh leaves the status as it is.
    QCoro::Task<> _refresh(bool silent)
    {
        load(silent);
        return m_request.loaded();
    }
    QCoro::Task<> _changeBudget();

Q_SIGNALS:
    void changed();

protected:
    void start() override;

private:
    void load(bool silent) { m_request.load(*this, m_workspace->api().aiBudgetStatus(), silent); }
    bool flag(const QString &key) const;
    double value(const QString &key) const;
    QString counted(const QString &key) const;
    void openPage(const QUrl &url);

    WorkspacePtr m_workspace;
    bool m_owner;
    UrlOpener *m_urls;
    ListRequest<QJsonObject> m_request{ListRequestBase::OnFailure::Keep};
    QTimer m_timer;
};
