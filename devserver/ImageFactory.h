#pragma once

// Demo photos: deterministic JPEGs drawn with QPainter, and thumbnails of any
// stored image scaled to a requested longest side.

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QSize>
#include <QString>

namespace plocktorn::devserver {

class ImageFactory {
public:
    // The same seed, size and label always give the same picture.
    static QByteArray drawPhoto(quint32 seed, QSize size, const QString &label, const QColor &base);
    // Empty when the bytes are not a decodable image.
    static QByteArray scaledJpeg(const QByteArray &source, int longestSide);
    static QSize imageSize(const QByteArray &bytes); // invalid size when not an image

    // Thumbnails are cached by image id and size; the cache forgets an image when it changes.
    QByteArray thumbnail(qint64 imageId, const QByteArray &source, int longestSide);
    void forget(qint64 imageId);

private:
    QHash<QString, QByteArray> m_cache;
};

} // namespace plocktorn::devserver
