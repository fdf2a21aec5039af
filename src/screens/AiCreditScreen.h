/*
 * Presents one user's AI credit as read-only, bindable texts backed by a single request. Opening
 * the screen starts a load, and the same load can be started again from the page or awaited by C++
 * callers. The texts are worked out from the request's current value when they are read, so they
 * hold no state of their own and follow whatever the request keeps.
 */
#pragma once

#include "Export.h"
#include "screens/ListRequest.h"
#include "screens/Screen.h"
#include "services/Workspace.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

// "Mitt AI-saldo": the signed-in user's own AI spending and personal credit.
class PLOCKTORN_EXPORT AiCreditScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings screen")
    Q_PROPERTY(LoadStatus::Value status READ status NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString headline READ headline NOTIFY changed)
    Q_PROPERTY(QString headlineNote READ headlineNote NOTIFY changed)
    Q_PROPERTY(bool blocked READ blocked NOTIFY changed)
    Q_PROPERTY(QString totalText READ totalText NOTIFY changed)
    Q_PROPERTY(QString plocktornText READ plocktornText NOTIFY changed)
    Q_PROPERTY(QString skruvboText READ skruvboText NOTIFY changed)
    Q_PROPERTY(QString quickText READ quickText NOTIFY changed)
    Q_PROPERTY(QString deepText READ deepText NOTIFY changed)
public:
    AiCreditScreen(WorkspacePtr workspace, const UiServices &ui, QObject *parent = nullptr);

    QString title() const override { return QStringLiteral("Mitt AI-saldo"); }
    QString page() const override { return QStringLiteral("AiCreditPage"); }

    // While loading only the spinner, even when an earlier answer exists.
    LoadStatus::Value status() const { return m_request.status(false); }
    // Filled just while the request counts as failed. Since earlier figures are kept on failure,
    // an error text can stand together with a valid headline.
    QString errorText() const { return m_request.failed() ? m_request.error() : QString(); }
    QString headline() const;
    QString headlineNote() const;
    bool blocked() const;
    // These sums go through value(), which gives 0.0 without an answer, so the page gets the cost
    // text of zero and not an empty string.
    QString totalText() const { return money(QStringLiteral("ai_total_spent_sek")); }
    QString plocktornText() const { return money(QStringLiteral("ai_plocktorn_spent_sek")); }
    QString skruvboText() const { return money(QStringLiteral("ai_skruvbo_spent_sek")); }
    QString quickText() const { return counted(QStringLiteral("quick_count")); }
    QString deepText() const { return counted(QStringLiteral("deep_count")); }

    Q_INVOKABLE void refresh() { m_request.load(*this, m_workspace->api().myAiCreditStatus()); }
    // Refreshes and waits for the answer.
    QCoro::Task<> _refresh()
    {
        // The load must be started before loaded() is asked for, so that the returned task has
        // this request to wait for.
        refresh();
        return m_request.loaded();
    }

Q_SIGNALS:
    void changed();

protected:
    void start() override { refresh(); }

private:
    bool limited() const;
    double value(const QString &key) const;
    QString money(const QString &key) const;
    QString counted(const QString &key) const;

    WorkspacePtr m_workspace;
    // Keep leaves the last good answer in place when a later load fails.
    ListRequest<QJsonObject> m_request{ListRequestBase::OnFailure::Keep};
};
