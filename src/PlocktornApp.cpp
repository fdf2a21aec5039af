/*
 * Holds what outlives a single boot view, the secure store and the UI services, and makes one
 * Bootstrap at a time from them. The public constructors delegate to a private one that settles
 * both before the first boot. A reload swaps in a new Bootstrap under a new token, while the
 * revealed flag stays set.
 */
#include "PlocktornApp.h"

#include "AppServices.h"
#include "Bootstrap.h"
#include "models/CurrentVersion.h"
#include "platform/QmlUi.h"
#include "platform/SecretStore.h"
#include "platform/UrlOpener.h"
#include "services/CaptureImportService.h"

#include <QUuid>

PlocktornApp::PlocktornApp(QObject *parent)
    : PlocktornApp(std::make_unique<KeychainSecretStore>(), nullptr, nullptr, parent)
{
}

PlocktornApp::PlocktornApp(SecretStore &secrets, QObject *parent) : PlocktornApp(nullptr, &secrets, nullptr, parent) {}

PlocktornApp::PlocktornApp(const UiServices &ui, SecretStore &secrets, QObject *parent)
    : PlocktornApp(nullptr, &secrets, &ui, parent)
{
}

// Callers pass either ownSecrets or secrets; m_secrets points at whichever was given, so
// m_ownSecrets must be declared before it.
PlocktornApp::PlocktornApp(std::unique_ptr<SecretStore> ownSecrets, SecretStore *secrets, const UiServices *ui,
                           QObject *parent)
    : QObject(parent), m_dialogs(new QmlDialogService(this)), m_messages(new QmlMessageService(this)),
      m_files(new QmlFileDialogs(this)), m_ownSecrets(std::move(ownSecrets)),
      m_secrets(secrets ? secrets : m_ownSecrets.get())
{
    if (ui) {
        m_ui = *ui;
    } else {
        // The app's own: every service answers through the window.
        m_ui.dialogs = m_dialogs;
        m_ui.messages = m_messages;
        m_ui.images = m_files;
        m_ui.saveFiles = m_files;
        // The registered browser service, as the host offers it.
        if (!appServices().urls)
            m_ownUrls = std::make_unique<DesktopUrlOpener>();
        m_ui.urls = appServices().urls ? appServices().urls.get() : m_ownUrls.get();
    }
    // What a run ended between sending a capture and deleting its copies left behind.
    CaptureImportService::removeStrayCopiesAtStart();
    makeBootstrap();
}

UiServices PlocktornApp::services() const
{
    UiServices ui = m_ui;
    // Bootstrap sets the navigator only in its own copy of the services, so it is filled in here
    // per call.
    if (m_bootstrap)
        ui.navigator = m_bootstrap->navigator();
    return ui;
}

PlocktornApp::~PlocktornApp()
{
    // Deleted here rather than as a QObject child, which would happen after m_ownSecrets, still
    // used by the boot view, is destroyed.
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
    // The boot may already have decided inside the constructor, before the connection existed, so
    // the state is also checked once directly.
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
    // The old view goes only after reloaded has let bindings move to the new one.
    if (old)
        old->deleteLater();
}
