#pragma once

#include "Export.h"
#include "models/AppSettings.h"
#include "services/HttpResponse.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QUrl>

#include <optional>

// The server's last answers to the reads of the finds (the list, the thumbnails shown
// from it, the seven reads of a find's detail), kept on disk per server address and
// signed-in user so that the archive stays readable while the server sleeps. Only the
// answer's status, content type and body are kept: never a header, token or password.
// A file that is damaged, cut short or of another format version is dropped and
// written anew by the next answer; a failure to write is never an error of the read.
// All users' files together stay under a size cap, least recently used out first.
class PLOCKTORN_EXPORT OfflineCache {
public:
    static constexpr qint64 defaultCapBytes = 300ll * 1024 * 1024;
    static constexpr quint32 formatVersion = 1;
    // An answer the same as the one written this long ago or less is not written again.
    static constexpr qint64 rewriteAfterMs = 60'000;

    OfflineCache(QString serverUrl, qint64 userId, qint64 capBytes = defaultCapBytes);

    // The folder that holds every user's cache: the app's cache location.
    static QString rootFolder();
    // Tests keep their caches in a folder of their own (empty: the app's location).
    static void setRootFolderForTests(const QString &folder);
    // The folder of one user on one server; its name is a digest of both.
    static QString userFolder(const QString &serverUrl, qint64 userId);
    // Deletes everything kept for that user on that server.
    static void removeUser(const QString &serverUrl, qint64 userId);
    static void removeUser(const AppSettings &settings);

    // Whether answers to this read are kept (the find reads and thumbnails only).
    static bool keeps(const QUrl &url);

    // Keeps a GET answer when the read is one that is kept and the status is 200 or 404.
    void keep(const QUrl &url, const HttpResponse &response);

    struct Kept {
        HttpResponse response;
        QDateTime keptAt;
    };
    // The answer last kept for the read, if any is readable.
    std::optional<Kept> kept(const QUrl &url);
    // Whether anything lies where the read's answer is kept, readable or not.
    bool holds(const QUrl &url) const;

    // Set while the server cannot be reached: pictures then come from here at once
    // instead of waiting for the network to give up.
    bool serverUnreachable() const { return m_serverUnreachable; }
    void setServerUnreachable(bool unreachable) { m_serverUnreachable = unreachable; }

    QString serverUrl() const { return m_serverUrl; }
    qint64 userId() const { return m_userId; }
    QString folder() const { return m_folder; }
    // The bytes of all users' files as this cache counts them.
    qint64 storedBytes();

private:
    struct Entry {
        qint64 size = 0;
        qint64 lastUse = 0;
    };
    struct Written {
        QByteArray digest;
        int status = 0;
        qint64 at = 0;
    };
    static QString keyOf(const QUrl &url);
    QString fileOf(const QString &key) const;
    void loadIndex();
    void touch(const QString &path, qint64 size);
    void evict(const QString &keep);
    void drop(const QString &path);
    qint64 nextUse();

    QString m_serverUrl;
    qint64 m_userId;
    qint64 m_cap;
    QString m_folder;
    bool m_indexed = false;
    bool m_serverUnreachable = false;
    QHash<QString, Entry> m_index; // every user's files, by path
    QHash<QString, Written> m_written; // this cache's answers written, by read
    qint64 m_total = 0;
    qint64 m_lastUse = 0;
};
