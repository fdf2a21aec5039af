/*
 * Answers a request from a kept reply while the database version string is unchanged; otherwise it
 * builds, stores and returns a new one, holding the mutex around the map but not during the build.
 */
#include "ListCache.h"

#include "Store.h"

namespace plocktorn::devserver {

QByteArray ListCache::version()
{
    const std::optional<QVariantMap> row = m_store.one(
        QStringLiteral("SELECT total_changes() AS changes, data_version AS version FROM pragma_data_version"));
    // An empty version means the query failed. reply() then neither uses nor stores an entry.
    if (!row)
        return {};
    return row->value(QStringLiteral("changes")).toByteArray() + '/'
        + row->value(QStringLiteral("version")).toByteArray();
}

http::HttpReply ListCache::reply(const QString &key, const std::function<http::HttpReply()> &build)
{
    // Read before build(), so a write that lands during the build leaves the entry under the old
    // version and the next request misses it.
    const QByteArray now = version();
    {
        QMutexLocker lock(&m_mutex);
        const auto kept = m_entries.constFind(key);
        if (kept != m_entries.constEnd() && !now.isEmpty() && kept->version == now)
            return kept->reply;
    }
    http::HttpReply built = build();
    if (built.status == 200 && !now.isEmpty()) {
        QMutexLocker lock(&m_mutex);
        // Once the version has moved, the other kept answers are stale too.
        for (auto it = m_entries.begin(); it != m_entries.end();)
            it = it->version == now ? std::next(it) : m_entries.erase(it);
        m_entries.insert(key, Entry{now, built});
    }
    return built;
}

void ListCache::clear()
{
    QMutexLocker lock(&m_mutex);
    m_entries.clear();
}

} // namespace plocktorn::devserver
