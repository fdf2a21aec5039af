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
    // Decoding is refused above this many pixels, whatever the file's size.
    static constexpr qint64 kMaxPixels = 40'000'000;

    // What an uploaded file turned out to be: a decoded size and the detected type,
    // or the status and Swedish reason it is refused with.
    struct Inspection {
        QSize size;
        QByteArray contentType;
        int status = 0; // 0 when the image is accepted
        QString problem;
    };
    static Inspection inspect(const QByteArray &bytes);

    // Empty when the bytes are not a decodable image within the pixel limit.
    static QByteArray scaledJpeg(const QByteArray &source, int longestSide);

    // Thumbnails are cached by image id and size; the cache forgets an image when it changes.
    QByteArray thumbnail(qint64 imageId, const QByteArray &source, int longestSide);
    void forget(qint64 imageId);

private:
    QHash<QString, QByteArray> m_cache;
};

} // namespace plocktorn::devserver
