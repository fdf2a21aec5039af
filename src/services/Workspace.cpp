/*
 * Builds the server client, then the sync engine over it and the queue, and last the reachability
 * check over client and answer cache.
 */
#include "services/Workspace.h"

// The argument is moved from, so later initializers read m_settings, which is declared first.
Workspace::Workspace(AppSettings settings, SecretStore &secrets)
    : m_settings(std::move(settings)), m_secrets(&secrets),
      m_api(std::make_unique<ApiService>(m_settings.serverUrl, SessionService(secrets))),
      m_sync(m_settings.userId ? std::make_unique<SyncService>(m_api.get(), *m_settings.userId, m_queue)
                               : std::make_unique<SyncService>(m_api.get(), m_queue))
{
    // Each user's answers in a folder of their own: another user never reads them.
    if (m_settings.userId) {
        m_cache = std::make_shared<OfflineCache>(m_settings.serverUrl, *m_settings.userId);
        m_api->keepAnswersIn(m_cache);
    }
    // Comes after the block above because m_cache is passed here; it is still null without a user
    // id.
    m_reachability = std::make_unique<ServerReachability>(*m_api, m_cache);
}

Workspace::~Workspace() = default;
