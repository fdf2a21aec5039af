/*
 * Wires the client and queue into the sync engine; the secret store, held by pointer, must outlive
 * it all.
 */
#include "services/Workspace.h"

Workspace::Workspace(AppSettings settings, SecretStore &secrets)
    : m_settings(std::move(settings)), m_secrets(&secrets),
      m_api(std::make_unique<ApiService>(m_settings.serverUrl, SessionService(secrets))),
      m_sync(std::make_unique<SyncService>(m_api.get(), m_queue))
{
}

Workspace::~Workspace() = default;
