/*
 * Stores server answers as one checksummed file per read and hands them back later. keep() writes
 * such a file and kept() checks and decodes it; both go through keyOf() and fileOf(), so a read
 * finds what an earlier answer stored. The index of sizes and last uses, built from disk by
 * loadIndex(), has to exist before touch(), drop() or evict() adjust m_total. File modification
 * times carry the order of use from one object to the next.
 */
#include "services/OfflineCache.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrlQuery>

Q_LOGGING_CATEGORY(lcOfflineCache, "plocktorn.offlinecache", QtWarningMsg)

namespace {

constexpr quint32 kMagic = 0x504C4B43; // "PLKC"
const QString kSuffix = QStringLiteral(".plc");
constexpr int kDigestLength = 32; // SHA-256

QString &testRoot()
{
    static QString root;
    return root;
}

// A plain file of at most maxBytes, not reached through a link. Anything else under a
// kept name (a link to a device, a pipe, a file too large to be kept) must never be
// opened: reading it could take all memory or wait forever.
bool isKeptFile(const QFileInfo &info, qint64 maxBytes)
{
    // The link test comes first because isFile() and size() follow a link and would describe its
    // target.
    return !info.isSymLink() && info.isFile() && info.size() <= maxBytes;
}

// length counts hex digits, not bytes: 32 keeps the first 128 bits of the digest.
QString digestHex(const QByteArray &bytes, int length)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(length));
}

// The same server written with or without a trailing "/" is one server.
QString normalizedServer(const QString &serverUrl)
{
    QString server = serverUrl.trimmed();
    while (server.endsWith(QLatin1Char('/')))
        server.chop(1);
    return server;
}

} // namespace

// m_folder is computed from m_serverUrl, not from the parameter, which has been moved from by
// then. This relies on m_serverUrl being declared before m_folder.
OfflineCache::OfflineCache(QString serverUrl, qint64 userId, qint64 capBytes)
    : m_serverUrl(std::move(serverUrl)), m_userId(userId), m_cap(capBytes), m_folder(userFolder(m_serverUrl, userId))
{
}

QString OfflineCache::rootFolder()
{
    if (!testRoot().isEmpty())
        return testRoot();
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("offline"));
}

void OfflineCache::setRootFolderForTests(const QString &folder)
{
    testRoot() = folder;
}

QString OfflineCache::userFolder(const QString &serverUrl, qint64 userId)
{
    const QByteArray identity = normalizedServer(serverUrl).toUtf8() + '\n' + QByteArray::number(userId);
    return QDir(rootFolder()).filePath(digestHex(identity, 32));
}

void OfflineCache::removeUser(const QString &serverUrl, qint64 userId)
{
    QDir folder(userFolder(serverUrl, userId));
    if (folder.exists() && !folder.removeRecursively())
        qCWarning(lcOfflineCache) << "could not remove" << folder.path();
}

void OfflineCache::removeUser(const AppSettings &settings)
{
    if (settings.userId)
        removeUser(settings.serverUrl, *settings.userId);
}

bool OfflineCache::keeps(const QUrl &url)
{
    // Matches "/api/finds/12" and "/api/finds/12/images/3/thumbnail", but not "/api/finds/trash"
    // or "/api/finds/12/images/3".
    static const QRegularExpression findRead(QStringLiteral(
        "^/api/finds/(?!trash$)[^/]+(/(images|components|candidates|analysis-job|deep-analysis|ai-history|thumbnail)"
        "|/images/[0-9]+/thumbnail)?$"));
    const QString path = url.path();
    if (path == QLatin1String("/api/finds"))
        return QUrlQuery(url).hasQueryItem(QStringLiteral("owner_id"));
    return findRead.match(path).hasMatch();
}

QString OfflineCache::keyOf(const QUrl &url)
{
    return url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment | QUrl::FullyEncoded);
}

QString OfflineCache::fileOf(const QString &key) const
{
    return QDir(m_folder).filePath(digestHex(key.toUtf8(), 40) + kSuffix);
}

qint64 OfflineCache::nextUse()
{
    // Strictly rising even when the clock stands still or is set back: after a use at 1000, a
    // clock still at 1000 gives 1001.
    m_lastUse = qMax(m_lastUse + 1, QDateTime::currentMSecsSinceEpoch());
    return m_lastUse;
}

void OfflineCache::loadIndex()
{
    if (m_indexed)
        return;
    // The disk is scanned once per object; later changes reach the index only through touch() and
    // drop().
    m_indexed = true;
    // Starts at the root, not at m_folder, because the cap covers all users. The paths found begin
    // with rootFolder() as those of fileOf() do, so both name the same index entry.
    QDirIterator files(rootFolder(), {QStringLiteral("*") + kSuffix}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QFileInfo info(files.next());
        if (info.isSymLink() || !info.isFile())
            continue; // dropped when its read comes
        const qint64 used = info.lastModified().toMSecsSinceEpoch();
        m_index.insert(info.filePath(), Entry{info.size(), used});
        m_total += info.size();
        // New uses then sort after everything on disk, even after a file whose time lies in the
        // future.
        m_lastUse = qMax(m_lastUse, used);
    }
}

void OfflineCache::touch(const QString &path, qint64 size)
{
    // The old size goes out before the new one comes in, so a rewritten file counts once: with a
    // total of 100, a file going from 30 to 50 bytes gives 120.
    const auto found = m_index.constFind(path);
    if (found != m_index.constEnd())
        m_total -= found->size;
    const qint64 use = nextUse();
    m_index.insert(path, Entry{size, use});
    m_total += size;
    // The order of use outlives this object in the file's time: uses within one
    // millisecond still get times of their own, so the next index keeps the order.
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        file.setFileTime(QDateTime::fromMSecsSinceEpoch(use), QFileDevice::FileModificationTime);
}

void OfflineCache::drop(const QString &path)
{
    QFile::remove(path);
    const auto found = m_index.constFind(path);
    if (found == m_index.constEnd())
        return;
    m_total -= found->size;
    m_index.erase(found);
}

void OfflineCache::evict(const QString &keep)
{
    // With a cap of 100 and files of 40, 50 and 30 bytes in order of use, the total of 120 falls
    // to 80 once the first is dropped, and the loop stops. drop() takes the entry out of the index
    // even if the file cannot be deleted, so every round shortens the index and the loop ends.
    while (m_total > m_cap && !m_index.isEmpty()) {
        QString oldest;
        qint64 oldestUse = 0;
        for (auto it = m_index.constBegin(); it != m_index.constEnd(); ++it) {
            // The file just written is passed over while others remain. If it alone exceeds the
            // cap, it goes last.
            if (it.key() == keep && m_index.size() > 1)
                continue;
            if (oldest.isEmpty() || it->lastUse < oldestUse) {
                oldest = it.key();
                oldestUse = it->lastUse;
            }
        }
        drop(oldest);
    }
}

qint64 OfflineCache::storedBytes()
{
    loadIndex();
    return m_total;
}

void OfflineCache::keep(const QUrl &url, const HttpResponse &response)
{
    if ((response.status != 200 && response.status != 404) || !keeps(url))
        return;
    loadIndex();
    const QString key = keyOf(url);
    // The home reads the whole list every few seconds: the same answer is written
    // again only once it is older than a minute, so the time shown stays near.
    const QByteArray bodyDigest = QCryptographicHash::hash(response.body, QCryptographicHash::Sha256);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // m_written starts empty, so a new object writes the first answer to each read in any case. An
    // unchanged answer is skipped at 59,999 ms and written at 60,000, or sooner if its file has
    // gone.
    const auto written = m_written.constFind(key);
    if (written != m_written.constEnd() && written->digest == bodyDigest && written->status == response.status
        && now - written->at < rewriteAfterMs && isKeptFile(QFileInfo(fileOf(key)), m_cap)) {
        // Only the use is renewed. The time in m_written stays, so the minute runs from the last
        // write and not from the last equal answer.
        touch(fileOf(key), m_index.value(fileOf(key)).size);
        return;
    }
    QByteArray payload;
    {
        QDataStream out(&payload, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        // kept() reads these fields in the same order and with the same stream version; a change
        // to either needs a new formatVersion. The key is stored too, so that kept() can tell
        // whose answer the file holds.
        out << kMagic << formatVersion << key << now << qint32(response.status) << response.header("Content-Type")
            << response.body;
    }
    // The digest covers everything before it and forms the last 32 bytes, which kept() splits off
    // again.
    payload += QCryptographicHash::hash(payload, QCryptographicHash::Sha256);

    const QString path = fileOf(key);
    QDir().mkpath(m_folder);
    // A link in its place goes first: the new file would be written into its target.
    if (QFileInfo(path).isSymLink())
        drop(path);
    // QSaveFile replaces the old file only on commit, so a failed write leaves the earlier answer
    // whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(payload) != payload.size() || !file.commit()) {
        qCWarning(lcOfflineCache) << "could not write" << path << file.errorString();
        return;
    }
    // touch() comes before evict() so that the new size counts towards the cap. m_written is set
    // only after a successful commit, so a failed write is tried again with the next answer.
    touch(path, payload.size());
    m_written.insert(key, Written{bodyDigest, response.status, now});
    evict(path);
}

bool OfflineCache::holds(const QUrl &url) const
{
    return QFileInfo::exists(fileOf(keyOf(url)));
}

std::optional<OfflineCache::Kept> OfflineCache::kept(const QUrl &url)
{
    loadIndex();
    const QString key = keyOf(url);
    const QString path = fileOf(key);
    QFile file(path);
    // The file is closed first because Windows does not delete a file that is open.
    const auto unreadable = [this, &file, &path] {
        file.close();
        drop(path);
        return std::nullopt;
    };
    const QFileInfo info(path);
    // exists() is false for a link whose target is missing, so isSymLink() is asked too; such a
    // link goes on to be dropped below.
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
    if (!isKeptFile(info, m_cap))
        return unreadable();
    // Failing to open does not prove damage, so the file stays for a later try.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // No more than was looked at, even if the file grew since.
    const QByteArray bytes = file.read(info.size() + 1);
    // The one extra byte asked for reveals growth: a file seen with 500 bytes that yields 501 is
    // dropped.
    if (bytes.size() < kDigestLength || bytes.size() > info.size())
        return unreadable();
    const QByteArray payload = bytes.left(bytes.size() - kDigestLength);
    if (QCryptographicHash::hash(payload, QCryptographicHash::Sha256) != bytes.right(kDigestLength))
        return unreadable();

    QDataStream in(payload);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    quint32 version = 0;
    QString storedKey;
    qint64 keptAt = 0;
    qint32 status = 0;
    QByteArray contentType;
    HttpResponse response;
    in >> magic >> version;
    // Checked before the other fields are read, since their layout depends on the version.
    if (magic != kMagic || version != formatVersion)
        return unreadable();
    in >> storedKey >> keptAt >> status >> contentType >> response.body;
    // Bytes left over count as damage, and so does a key other than the one asked for, since the
    // file name is only a shortened digest.
    if (in.status() != QDataStream::Ok || !in.atEnd() || storedKey != key)
        return unreadable();
    response.status = status;
    if (!contentType.isEmpty())
        response.headers.append({"Content-Type", contentType});
    // Read now: it goes out last.
    touch(path, bytes.size());
    // The age comes from the stored time, because touch() has just overwritten the file's own.
    return Kept{response, QDateTime::fromMSecsSinceEpoch(keptAt)};
}
