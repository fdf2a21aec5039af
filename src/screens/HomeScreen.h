#pragma once

#include "Export.h"
#include "models/AppSettings.h"
#include "screens/Screen.h"
#include "services/Workspace.h"

class SecretStore;

// The signed-in workspace. For now it only says who is signed in.
class PLOCKTORN_EXPORT HomeScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the boot view")
    Q_PROPERTY(QString signedInText READ signedInText CONSTANT)
public:
    // Makes the workspace that every screen opened from here shares.
    HomeScreen(const AppSettings &settings, SecretStore &secrets, const UiServices &ui, QObject *parent = nullptr);

    QString title() const override { return QStringLiteral("Plocktornet"); }
    QString page() const override { return QStringLiteral("HomePage"); }
    QString signedInText() const;
    const AppSettings &settings() const { return m_workspace->settings(); }
    const WorkspacePtr &workspace() const { return m_workspace; }

private:
    WorkspacePtr m_workspace;
};
