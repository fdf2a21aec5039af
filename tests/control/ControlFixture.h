#pragma once

#include "FakeServer.h"
#include "FixedHostLookup.h"
#include "FixedNetworkInfo.h"
#include "TestEnv.h"

#include "ScreenHarness.h"
#include "platform/HostLookup.h"
#include "platform/NetworkInfo.h"
#include "screens/Screen.h"
#include "screens/ServerControl.h"
#include "services/ApiService.h"

#include <memory>

// A screen that holds a server control and nothing else, as the server status screen
// holds its own; closing or freeing the screen is what ends the control's work.
class ControlScreen : public Screen {
public:
    ControlScreen(const QString &serverUrl, ApiService *api, const QString &role, const UiServices &ui,
                  NetworkInfo *network, HostLookup *lookup)
        : Screen(ui), control(serverUrl, api, role, this, network, lookup)
    {
    }
    QString title() const override { return {}; }
    QString page() const override { return {}; }

    ServerControl control;
};

// A server status controller against the loopback fake server, with fixed network
// information and name look-ups and scripted dialogs. Waits are shortened.
struct ControlFixture {
    explicit ControlFixture(const QString &role = QStringLiteral("owner"))
        : api(server.baseUrl(), env.session()), screen(server.baseUrl(), &api, role, ui.services(), &network, &lookup),
          control(screen.control)
    {
        network.types = {QStringLiteral("ethernet"), QStringLiteral("wifi")};
        lookup.answers.insert(QStringLiteral("127.0.0.1"), {QHostAddress(QStringLiteral("127.0.0.1"))});
        control.timing.wait.intervalMs = 20;
        control.timing.wait.probeTimeoutMs = 1000;
        control.timing.afterShutdownMs = 20;
    }

    // Every path of the server answers: the front page, /health and the recovery channel.
    void serverUp()
    {
        server.on(QStringLiteral("GET /"), FakeServer::json(200, "<html></html>", "text/html"));
        server.onJson(QStringLiteral("GET /health"), 200, R"({"status":"ok","version":"1.4.2"})");
        server.onJson(QStringLiteral("GET /recovery/health"), 200, R"({"ok":true,"main_api":true,"caddy_local":true})");
        server.onJson(QStringLiteral("GET /api/system/status"), 200, R"({"shutdown_scheduled":false})");
    }

    TestEnv env;
    FakeServer server;
    ApiService api;
    FixedNetworkInfo network;
    FixedHostLookup lookup;
    ScriptedUi ui;
    ControlScreen screen;
    ServerControl &control;
};
