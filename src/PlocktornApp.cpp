#include "PlocktornApp.h"

#include "Bootstrap.h"
#include "platform/QmlUi.h"
#include "platform/SecretStore.h"

#include <QUuid>

QString currentVersion()
{
    return QStringLiteral(PLOCKTORN_VERSION_TEXT);
}

PlocktornApp::PlocktornApp(QObject *parent)
    : QObject(parent), m_dialogs(new QmlDialogService(this)), m_messages(new QmlMessageService(this)),
      m_ownSecrets(std::make_unique<KeychainSecretStore>()), m_secrets(m_ownSecrets.get())
{
    useQmlServices();
    makeBootstrap();
}

PlocktornApp::PlocktornApp(SecretStore &secrets, QObject *parent)
    : QObject(parent), m_dialogs(new QmlDialogService(this)), m_messages(new QmlMessageService(this)),
      m_secrets(&secrets)
{
    useQmlServices();
    makeBootstrap();
}

void PlocktornApp::useQmlServices()
{
    m_ui.dialogs = m_dialogs;
    m_ui.messages = m_messages;
}

PlocktornApp::PlocktornApp(const UiServices &ui, SecretStore &secrets, QObject *parent)
    : QObject(parent), m_dialogs(new QmlDialogService(this)), m_messages(new QmlMessageService(this)), m_ui(ui),
      m_secrets(&secrets)
{
    makeBootstrap();
}

PlocktornApp::~PlocktornApp()
{
    delete m_bootstrap.data();
}

QString PlocktornApp::version() const
{
    return currentVersion();
}

void PlocktornApp::makeBootstrap()
{
    m_reloadToken = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_bootstrap = new Bootstrap(
        m_ui, *m_secrets, [this] { reload(); }, this);
    const auto reveal = [this] {
        if (m_revealed || !m_bootstrap || !m_bootstrap->settled())
            return;
        m_revealed = true;
        Q_EMIT revealedChanged();
    };
    connect(m_bootstrap, &Bootstrap::phaseChanged, this, reveal);
    reveal();
}

void PlocktornApp::reload()
{
    // Deferred: reload is called from inside a screen of the boot view being replaced.
    QPointer<Bootstrap> old = m_bootstrap;
    if (old)
        old->navigator()->closeAll();
    makeBootstrap();
    Q_EMIT reloaded();
    if (old)
        old->deleteLater();
}
