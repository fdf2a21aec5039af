#pragma once

#include "Export.h"
#include "screens/ListRequest.h"
#include "screens/Screen.h"
#include "services/Workspace.h"
#include "views/Tone.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

class AppActivity;
class UrlOpener;

// "Tradera": whether the server holds the marketplace's developer key and whether the
// user's marketplace account is linked; links it (the sign-in runs in the browser),
// checks and removes the link. The server keeps the account's token.
class PLOCKTORN_EXPORT TraderaScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings screen")
    Q_PROPERTY(LoadStatus::Value status READ status NOTIFY changed)
    Q_PROPERTY(QString keyText READ keyText NOTIFY changed)
    Q_PROPERTY(QString statusError READ statusError NOTIFY changed)
    Q_PROPERTY(bool connected READ connected NOTIFY changed)
    Q_PROPERTY(QString accountTitle READ accountTitle NOTIFY changed)
    Q_PROPERTY(QString accountSubtitle READ accountSubtitle NOTIFY changed)
    Q_PROPERTY(QString accountIcon READ accountIcon NOTIFY changed)
    Q_PROPERTY(Tone::Value accountIconTone READ accountIconTone NOTIFY changed)
    Q_PROPERTY(bool canConnect READ canConnect NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    // `urls` opens the sign-in in the browser; `activity` tells when the user is back.
    TraderaScreen(WorkspacePtr workspace, UrlOpener *urls, AppActivity *activity, const UiServices &ui,
                  QObject *parent = nullptr);

    QString title() const override { return QStringLiteral("Tradera"); }
    QString page() const override { return QStringLiteral("TraderaPage"); }

    // Only the progress indicator while a shown load runs; a failure keeps the page.
    LoadStatus::Value status() const { return m_request.loading() ? LoadStatus::Loading : LoadStatus::Ready; }
    const QJsonObject &linkStatus() const { return m_request.value(); }
    QString keyText() const;
    QString statusError() const { return m_request.failed() ? m_request.error() : QString(); }
    bool keyConfigured() const;
    bool connected() const;
    QString accountTitle() const;
    QString accountSubtitle() const;
    QString accountIcon() const { return connected() ? QStringLiteral("link") : QStringLiteral("link-off"); }
    Tone::Value accountIconTone() const;
    bool canConnect() const { return keyConfigured() && !m_busy; }
    bool busy() const { return m_busy; }

    Q_INVOKABLE void reload() { _load(); }
    Q_INVOKABLE void connectAccount() { launch(_connect()); }
    Q_INVOKABLE void verify() { launch(_verify()); }
    Q_INVOKABLE void disconnectAccount() { launch(_disconnect()); }

    // A silent load leaves the page as it is until the answer arrives.
    void _load(bool silent = false);
    QCoro::Task<> loaded() { return m_request.loaded(); }
    QCoro::Task<> _connect();
    QCoro::Task<> _verify();
    QCoro::Task<> _disconnect();

Q_SIGNALS:
    void changed();
    void busyChanged();

protected:
    void start() override;

private:
    WorkspacePtr m_workspace;
    UrlOpener *m_urls;
    AppActivity *m_activity;
    // A failed load keeps the last status on display.
    ListRequest<QJsonObject> m_request{ListRequestBase::OnFailure::Keep};
    bool m_busy = false;
};
