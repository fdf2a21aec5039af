#pragma once

#include "Bootstrap.h"
#include "Export.h"
#include "platform/QmlUi.h"
#include "platform/UiServices.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class Bootstrap;
class SecretStore;
class UrlOpener;
class QmlDialogService;
class QmlMessageService;
class QmlFileDialogs;

// The app root: title, theme and one boot view identified by reloadToken.
class PLOCKTORN_EXPORT PlocktornApp : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the app")
    Q_PROPERTY(QString reloadToken READ reloadToken NOTIFY reloaded)
    Q_PROPERTY(Bootstrap *bootstrap READ bootstrap NOTIFY reloaded)
    Q_PROPERTY(QmlDialogService *dialogs READ dialogs CONSTANT)
    Q_PROPERTY(QmlMessageService *messages READ messages CONSTANT)
    Q_PROPERTY(QmlFileDialogs *files READ files CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(bool revealed READ revealed NOTIFY revealedChanged)
public:
    // The platform's keychain as the secure store.
    explicit PlocktornApp(QObject *parent = nullptr);
    explicit PlocktornApp(SecretStore &secrets, QObject *parent = nullptr);
    // With other UI services and another secure store (tests); the navigator is always
    // the boot view's own.
    PlocktornApp(const UiServices &ui, SecretStore &secrets, QObject *parent = nullptr);
    ~PlocktornApp() override;

    QString reloadToken() const { return m_reloadToken; }
    Bootstrap *bootstrap() const { return m_bootstrap; }
    QmlDialogService *dialogs() const { return m_dialogs; }
    QmlMessageService *messages() const { return m_messages; }
    QmlFileDialogs *files() const { return m_files; }
    // The services the screens of the current boot view are given (its navigator).
    UiServices services() const;
    QString title() const { return QStringLiteral("Plocktornet"); }
    QString version() const;
    // Whether the window may be shown: once the first boot view has something to show; a
    // reload never hides it again.
    bool revealed() const { return m_revealed; }

    // Discards the boot view and every screen under it and boots again from the stores.
    Q_INVOKABLE void reload();

Q_SIGNALS:
    void reloaded();
    void revealedChanged();

private:
    // The public constructors in one: `ui` null means the app's own services.
    PlocktornApp(std::unique_ptr<SecretStore> ownSecrets, SecretStore *secrets, const UiServices *ui, QObject *parent);
    void makeBootstrap();

    QmlDialogService *m_dialogs = nullptr;
    QmlMessageService *m_messages = nullptr;
    QmlFileDialogs *m_files = nullptr;
    UiServices m_ui;
    std::unique_ptr<SecretStore> m_ownSecrets;
    std::unique_ptr<UrlOpener> m_ownUrls; // when no browser service was registered
    SecretStore *m_secrets = nullptr;
    QString m_reloadToken;
    QPointer<Bootstrap> m_bootstrap;
    bool m_revealed = false;
};
