#pragma once

// Whole list answers kept per key until the database changes, so a long list is built once
// and not for every request. Any change drops them all: a write on the server's own
// connection (its total of changed rows moves) or a commit by another connection (the file's
// data version moves).

#include "HttpServer.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>

#include <functional>

namespace plocktorn::devserver {

class Store;

class ListCache {
public:
    explicit ListCache(Store &store) : m_store(store) {}

    // The kept answer for key while the database is as it was, else build()'s (kept when it is a 200).
    http::HttpReply reply(const QString &key, const std::function<http::HttpReply()> &build);
    // Drops every kept answer.
    void clear();

private:
    QByteArray version();

    struct Entry {
        QByteArray version;
        http::HttpReply reply;
    };
    Store &m_store;
    QMutex m_mutex;
    QHash<QString, Entry> m_entries;
};

} // namespace plocktorn::devserver
