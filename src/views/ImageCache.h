#pragma once

#include "Export.h"

#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QQuickImageProvider>
#include <QString>

#include <optional>

// Decoded pictures by key. A picture that a view shows is pinned and stays reachable
// whatever the bound; the others are kept, most recently used first, until their
// pixels pass the bound. The image provider reads it from the engine's loader threads.
class PLOCKTORN_EXPORT ImageCache {
public:
    static constexpr qint64 defaultBoundBytes = 96ll * 1024 * 1024;
    explicit ImageCache(qint64 boundBytes = defaultBoundBytes) : m_bound(boundBytes) {}

    // The cache of the app's views.
    static ImageCache &shared();

    std::optional<QImage> find(const QString &key);
    void insert(const QString &key, const QImage &image);
    void pin(const QString &key, const QImage &image);
    void unpin(const QString &key);
    // Drops every unpinned picture whose key starts with prefix (a client that went away).
    void forget(const QString &prefix);
    void clear();

    qint64 cachedBytes() const;
    int pinnedCount() const;
    bool contains(const QString &key) const;

private:
    void trim();

    struct Pinned {
        QImage image;
        int count = 0;
    };
    mutable QMutex m_mutex;
    qint64 m_bound;
    qint64 m_bytes = 0;
    QHash<QString, QImage> m_images;
    QList<QString> m_recent; // most recent last
    QHash<QString, Pinned> m_pinned;
};

// Decodes image file bytes on a worker thread (never on the UI thread); a null image
// when the bytes are no picture. maxSide > 0 bounds the longer side (a scaled decode).
PLOCKTORN_EXPORT QCoro::Task<QImage> decodeImage(QByteArray bytes, int maxSide);
// The same, on the calling thread.
PLOCKTORN_EXPORT QImage decodeImageNow(const QByteArray &bytes, int maxSide);

// Serves "image://plocktorn/…": cached pictures by key, cut to cover the requested
// size with rounded corners when asked, and the views' small icons.
class PLOCKTORN_EXPORT FindImageProvider : public QQuickImageProvider {
public:
    static constexpr const char *providerId = "plocktorn";
    explicit FindImageProvider(ImageCache *cache = &ImageCache::shared());
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

    // The address of a cached picture. radius and viewWidth in the view's units: the
    // corner radius is scaled to the requested pixel size. cover: fill and crop.
    static QUrl sourceFor(const QString &key, bool cover, qreal radius = 0, qreal viewWidth = 0);
    static QUrl iconSource(const QString &name);

    // The picture cut to cover size, corners rounded by radiusPx.
    static QImage covered(const QImage &image, const QSize &size, qreal radiusPx);
    static QImage icon(const QString &name, const QSize &size);

    // Adds the provider to the engine once.
    static void installOn(class QQmlEngine *engine);

private:
    ImageCache *m_cache;
};
