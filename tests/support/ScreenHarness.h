#pragma once

#include "FakeServer.h"
#include "TestEnv.h"

#include "ScriptedUi.h"
#include "models/AppSettings.h"
#include "screens/StackNavigator.h"
#include "services/Workspace.h"

#include <QJsonObject>

#include <memory>

// Everything a screen's test needs: its own stores, a fake server, scripted UI and a
// workspace signed in on the fake server. A screen test is then a few lines:
//
//     ScreenHarness h;
//     h.server.onJson("GET /api/finds/trash", 200,
//                     ScreenHarness::json(QList<QJsonObject>{ScreenHarness::find("T1")}));
//     auto *screen = h.open<TrashScreen>(h.workspace());
//     runTask(screen->loaded());
//     QCOMPARE(screen->rows()->count(), 1);
//
// docs/writing-a-screen.md walks through a whole screen and its tests.
class ScreenHarness {
public:
    // Signed in as user 3, "cilla" ("Cilla Lind"), with the given role.
    explicit ScreenHarness(const QString &role = QStringLiteral("owner"));
    ~ScreenHarness();

    TestEnv env;
    FakeServer server;
    ScriptedUi ui;
    AppSettings settings;

    UiServices services() { return ui.services(); }
    // Made on first use and shared afterwards, like the home screen's.
    WorkspacePtr workspace();

    // Makes the screen and shows it through the recording navigator (which runs its
    // start()); the navigator owns it and closes it when the harness goes.
    template<typename S, typename... Args>
    S *open(Args &&...args)
    {
        auto *screen = new S(std::forward<Args>(args)..., services());
        auto shown = ui.navigator.open(screen);
        Q_UNUSED(shown);
        return screen;
    }

    // JSON fixtures of server records; `extra` members are added or replace defaults.
    static QJsonObject find(const QString &publicId, const QJsonObject &extra = {});
    static QByteArray json(const QJsonObject &object);
    static QByteArray json(const QList<QJsonObject> &list);

private:
    WorkspacePtr m_workspace;
};
