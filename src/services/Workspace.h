#pragma once

#include "Export.h"
#include "models/AppSettings.h"
#include "services/ApiService.h"
#include "services/LocalQueueService.h"
#include "services/OfflineCache.h"
#include "services/ServerReachability.h"
#include "services/SessionService.h"
#include "services/SyncService.h"

#include <functional>
#include <memory>

class SecretStore;

// What the home screen makes once for a signed-in user and hands to every screen it
// opens: the settings read at boot, the one server client, the local queue store and
// the sync engine over both, the answers kept for reading while the server cannot be
// reached and whether it can be. Screens share it, so
// whichever of them goes last, nothing they use goes before them.
class PLOCKTORN_EXPORT Workspace {
public:
    Workspace(AppSettings settings, SecretStore &secrets);
    ~Workspace();
    Workspace(const Workspace &) = delete;
    Workspace &operator=(const Workspace &) = delete;

    static std::shared_ptr<Workspace> make(const AppSettings &settings, SecretStore &secrets)
    {
        return std::make_shared<Workspace>(settings, secrets);
    }

    const AppSettings &settings() const { return m_settings; }
    SecretStore &secrets() const { return *m_secrets; }
    SessionService session() const { return SessionService(*m_secrets); }
    ApiService &api() const { return *m_api; }
    qint64 userId() const { return m_settings.userId.value_or(0); }
    LocalQueueService &queue() { return m_queue; }
    // Only the signed-in user's captures.
    SyncService &sync() const { return *m_sync; }
    // None without a signed-in user id.
    const std::shared_ptr<OfflineCache> &cache() const { return m_cache; }
    ServerReachability &reachability() const { return *m_reachability; }

    // Runs the boot decision again from the stores (the app root's reload): signing out
    // ends with it. Empty where no app root made the workspace.
    const std::function<void()> &bootAgain() const { return m_bootAgain; }
    void setBootAgain(std::function<void()> bootAgain) { m_bootAgain = std::move(bootAgain); }

private:
    AppSettings m_settings;
    SecretStore *m_secrets;
    std::unique_ptr<ApiService> m_api;
    LocalQueueService m_queue;
    // After the client: it goes first.
    std::unique_ptr<SyncService> m_sync;
    std::shared_ptr<OfflineCache> m_cache;
    std::unique_ptr<ServerReachability> m_reachability;
    std::function<void()> m_bootAgain;
};

using WorkspacePtr = std::shared_ptr<Workspace>;
