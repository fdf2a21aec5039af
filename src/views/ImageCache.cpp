/*
 * Holds decoded pictures in memory, decodes new ones on a small thread pool and hands them to QML
 * through image addresses. The cache has two tables under one mutex: a bounded one with a list of
 * recent use, and a pinned one with counts that the bound doesn't touch. An address made by
 * sourceFor carries the cache key, which requestImage decodes and looks up on a loader thread, so
 * a picture has to be in the cache before its address is given out.
 */
#include "views/ImageCache.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QFuture>
#include <QImageReader>
#include <QMutexLocker>
#include <QPainter>
#include <QPainterPath>
#include <QPromise>
#include <QQmlEngine>
#include <QThreadPool>
#include <QUrl>

#include <cmath>
#include <memory>

ImageCache &ImageCache::shared()
{
    static ImageCache cache;
    return cache;
}

// Looks among the pinned pictures first; such a hit leaves the order of use as it is. A hit in the
// bounded table moves the key to the end of m_recent, away from eviction. The returned QImage
// shares its pixels, so the caller can draw from it after the lock is released.
std::optional<QImage> ImageCache::find(const QString &key)
{
    QMutexLocker lock(&m_mutex);
    if (const auto pinned = m_pinned.constFind(key); pinned != m_pinned.cend())
        return pinned->image;
    const auto found = m_images.constFind(key);
    if (found == m_images.cend())
        return std::nullopt;
    m_recent.removeOne(key);
    m_recent.append(key);
    return *found;
}

void ImageCache::insert(const QString &key, const QImage &image)
{
    QMutexLocker lock(&m_mutex);
    // An old picture under the same key must give back its bytes and its place first, or m_bytes
    // would count it twice and m_recent would hold the key twice.
    if (const auto old = m_images.constFind(key); old != m_images.cend()) {
        m_bytes -= old->sizeInBytes();
        m_recent.removeOne(key);
    }
    m_images.insert(key, image);
    m_recent.append(key);
    m_bytes += image.sizeInBytes();
    // A picture bigger than the whole bound pushes out every other one and then itself, so a
    // caller that needs it to stay must pin it.
    trim();
}

// Each pin needs one unpin. Two views of the same key bring the count to 2; the first unpin leaves
// 1 and the picture stays, the second removes it. A later pin replaces the image for all holders
// of the key. Pinned pixels are not counted in m_bytes.
void ImageCache::pin(const QString &key, const QImage &image)
{
    QMutexLocker lock(&m_mutex);
    Pinned &pinned = m_pinned[key];
    pinned.image = image;
    ++pinned.count;
}

void ImageCache::unpin(const QString &key)
{
    QMutexLocker lock(&m_mutex);
    auto found = m_pinned.find(key);
    if (found != m_pinned.end() && --found->count <= 0)
        m_pinned.erase(found);
}

// Walks the whole bounded table, as a hash has no order to search by prefix. Pinned entries stay
// until their holders unpin them.
void ImageCache::forget(const QString &prefix)
{
    QMutexLocker lock(&m_mutex);
    for (auto it = m_images.begin(); it != m_images.end();) {
        if (it.key().startsWith(prefix)) {
            m_bytes -= it->sizeInBytes();
            m_recent.removeOne(it.key());
            it = m_images.erase(it);
        } else {
            ++it;
        }
    }
}

void ImageCache::clear()
{
    QMutexLocker lock(&m_mutex);
    m_images.clear();
    m_recent.clear();
    m_bytes = 0;
}

qint64 ImageCache::cachedBytes() const
{
    QMutexLocker lock(&m_mutex);
    return m_bytes;
}

int ImageCache::pinnedCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_pinned.size());
}

bool ImageCache::contains(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_images.contains(key) || m_pinned.contains(key);
}

// Called with m_mutex already held; the mutex is not recursive, so locking here would deadlock.
// Eviction starts at the front of m_recent, the key unused for longest.
void ImageCache::trim()
{
    while (m_bytes > m_bound && !m_recent.isEmpty()) {
        const QString oldest = m_recent.takeFirst();
        m_bytes -= m_images.take(oldest).sizeInBytes();
    }
}

// ---- Decoding ------------------------------------------------------------------------

QImage decodeImageNow(const QByteArray &bytes, int maxSide)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true); // phone photos carry their orientation separately
    // This is read from the header, before any rotation. Bounding the longer side gives the same
    // limit for a picture lying on its side: 4000x3000 with maxSide 360 decodes to 360x270.
    // Smaller pictures are not enlarged, and an unknown size means a decode at full size.
    const QSize full = reader.size();
    if (maxSide > 0 && full.isValid() && qMax(full.width(), full.height()) > maxSide)
        reader.setScaledSize(full.scaled(maxSide, maxSide, Qt::KeepAspectRatio));
    return reader.read();
}

namespace {

// Few threads: decoding competes with the engine's own image threads for the cores.
QThreadPool &decodePool()
{
    // Half the ideal thread count, held between 1 and 4: 1 core gives 1 thread, 6 give 3, 16 give
    // 4. The pool is never deleted, so no static destructor waits for running decodes at exit.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(qBound(1, QThread::idealThreadCount() / 2, 4));
        return p;
    }();
    return *pool;
}

} // namespace

QCoro::Task<QImage> decodeImage(QByteArray bytes, int maxSide)
{
    // QPromise can only be moved; the shared pointer makes the lambda copyable and keeps the
    // promise alive until the worker has finished. The bytes are taken by value because the
    // caller's array may be gone by then.
    auto promise = std::make_shared<QPromise<QImage>>();
    QFuture<QImage> future = promise->future();
    promise->start();
    decodePool().start([promise, bytes, maxSide] {
        promise->addResult(decodeImageNow(bytes, maxSide));
        promise->finish();
    });
    const QImage image = co_await future;
    co_return image;
}

// ---- Provider ------------------------------------------------------------------------

FindImageProvider::FindImageProvider(ImageCache *cache)
    : QQuickImageProvider(QQuickImageProvider::Image, QQuickImageProvider::ForceAsynchronousImageLoading),
      m_cache(cache)
{
}

// The engine takes ownership of the provider. A null engine is accepted, and the lookup keeps a
// second call from replacing the provider already in use.
void FindImageProvider::installOn(QQmlEngine *engine)
{
    if (engine && !engine->imageProvider(QLatin1String(providerId)))
        engine->addImageProvider(QLatin1String(providerId), new FindImageProvider);
}

// The key may contain '/', which would upset the split in requestImage, so it travels as URL-safe
// base64: "a/b" becomes "YS9i". The order of the five parts must match what requestImage reads.
QUrl FindImageProvider::sourceFor(const QString &key, bool cover, qreal radius, qreal viewWidth)
{
    const QString encoded
        = QString::fromLatin1(key.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    return QUrl(QStringLiteral("image://%1/img/%2/%3/%4/%5")
                    .arg(QLatin1String(providerId), encoded, cover ? QStringLiteral("1") : QStringLiteral("0"),
                         QString::number(radius), QString::number(viewWidth)));
}

QUrl FindImageProvider::iconSource(const QString &name)
{
    return QUrl(QStringLiteral("image://%1/icon/%2").arg(QLatin1String(providerId), name));
}

QImage FindImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    const QStringList parts = id.split(QLatin1Char('/'));
    QImage result;
    if (parts.size() == 2 && parts[0] == QLatin1String("icon")) {
        result = icon(parts[1], requestedSize.isValid() ? requestedSize : QSize(48, 48));
    } else if (parts.size() == 5 && parts[0] == QLatin1String("img")) {
        const QString key = QString::fromUtf8(QByteArray::fromBase64(
            parts[1].toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        const std::optional<QImage> image = m_cache->find(key);
        if (image) {
            const bool cover = parts[2] == QLatin1String("1");
            const qreal radius = parts[3].toDouble();
            const qreal viewWidth = parts[4].toDouble();
            if (cover && requestedSize.width() > 0 && requestedSize.height() > 0) {
                // The radius is in view units. With viewWidth 100 and a requested width of 200
                // there are 2 pixels per unit, so radius 8 is drawn as 16. Without a viewWidth the
                // radius counts as pixels.
                const qreal pixelsPerUnit = viewWidth > 0 ? requestedSize.width() / viewWidth : 1.0;
                result = covered(*image, requestedSize, radius * pixelsPerUnit);
            } else if (requestedSize.width() > 0 && requestedSize.height() > 0) {
                result = image->scaled(requestedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            } else {
                result = *image;
            }
        }
    }
    if (result.isNull()) { // gone from the cache: an empty picture rather than an engine warning
        result = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        result.fill(Qt::transparent);
    }
    if (size)
        *size = result.size();
    return result;
}

QImage FindImageProvider::covered(const QImage &image, const QSize &size, qreal radiusPx)
{
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (radiusPx > 0) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radiusPx, radiusPx);
        painter.setClipPath(clip);
    }
    // Expanding makes the picture fill both sides, and the overhang is cut evenly. A 400x200
    // picture for 100x100 is scaled to 200x100 and drawn at x = -50, losing 50 pixels on each
    // side.
    const QSize scaled = image.size().scaled(size, Qt::KeepAspectRatioByExpanding);
    const QRect target((size.width() - scaled.width()) / 2, (size.height() - scaled.height()) / 2, scaled.width(),
                       scaled.height());
    painter.drawImage(target, image);
    return out;
}

QImage FindImageProvider::icon(const QString &name, const QSize &size)
{
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    // The shapes below use a 24x24 grid; at 48x48 the factor is 2, and the 1.8 pen becomes 3.6
    // pixels wide. An unknown name leaves the picture transparent.
    p.scale(size.width() / 24.0, size.height() / 24.0);
    // Drawn in dark grey; buttons tint their icon, the placeholders use it as it is.
    QPen pen(QColor(0x75, 0x75, 0x75), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    if (name == QLatin1String("close")) {
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
    } else if (name == QLatin1String("previous")) {
        p.drawPolyline(QPolygonF({QPointF(15, 5), QPointF(8, 12), QPointF(15, 19)}));
    } else if (name == QLatin1String("next")) {
        p.drawPolyline(QPolygonF({QPointF(9, 5), QPointF(16, 12), QPointF(9, 19)}));
    } else if (name == QLatin1String("image-missing") || name == QLatin1String("image-broken")) {
        // A framed landscape; the broken one is split by a jagged crack.
        p.drawRoundedRect(QRectF(3.5, 4.5, 17, 15), 2, 2);
        p.drawPolyline(
            QPolygonF({QPointF(5, 17), QPointF(10, 11.5), QPointF(13.5, 15), QPointF(15.5, 13), QPointF(19, 17)}));
        p.drawEllipse(QPointF(15.5, 8.5), 1.5, 1.5);
        if (name == QLatin1String("image-broken")) {
            p.setPen(QPen(Qt::transparent, 0));
            // Clear erases what the polygon covers, so the crack is a see-through gap and must
            // come after the frame. The brush colour has no effect, but without a brush the inside
            // would not be filled.
            p.setCompositionMode(QPainter::CompositionMode_Clear);
            p.setBrush(Qt::black);
            p.drawPolygon(QPolygonF({QPointF(11, 3), QPointF(13.5, 9), QPointF(10.5, 13), QPointF(13, 21),
                                     QPointF(14.5, 21), QPointF(12.5, 13), QPointF(15.5, 9), QPointF(13, 3)}));
        } else {
            p.drawLine(QPointF(3, 21), QPointF(21, 3));
        }
    }
    return out;
}
