/*
 * Draws demo photos, checks uploaded bytes and makes JPEG thumbnails. Checking and scaling both go
 * through decodeWithinLimit, which gives either a decoded image or a null image with a status and
 * reason in the Inspection. The only state between calls is the thumbnail cache, so thumbnail and
 * forget need an object while the rest is static. The cache is looked up by image id and side
 * alone, so forget must be called when an image's bytes change or the old thumbnail is served
 * again.
 */
#include "ImageFactory.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

namespace plocktorn::devserver {

namespace {

// QImageWriter needs a device, so a QBuffer around the byte array lets the encoder write straight
// into the value returned.
QByteArray encodeJpeg(const QImage &image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

} // namespace

QByteArray ImageFactory::drawPhoto(quint32 seed, QSize size, const QString &label, const QColor &base)
{
    QRandomGenerator random(seed);
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    // A table top or shelf: a soft gradient in the find's colour.
    QLinearGradient background(0, 0, 0, size.height());
    background.setColorAt(0, base.lighter(150));
    background.setColorAt(1, base.darker(160));
    painter.fillRect(image.rect(), background);

    const int shortSide = qMin(size.width(), size.height());
    const int shapes = 3 + int(random.bounded(5));
    for (int i = 0; i < shapes; ++i) {
        const QColor colour
            = QColor::fromHsv(int(random.bounded(360)), 80 + int(random.bounded(150)), 90 + int(random.bounded(150)));
        painter.setBrush(colour);
        painter.setPen(QPen(colour.darker(170), qMax(2, shortSide / 120)));
        // With a short side of 600, each side of a shape is 100 to 399 pixels: 600 / 6 plus a
        // random 0 to 299.
        const int w = shortSide / 6 + int(random.bounded(shortSide / 2));
        const int h = shortSide / 6 + int(random.bounded(shortSide / 2));
        // The left edge is drawn from 0 up to the image width less the shape's, and the top edge
        // likewise, so the shape stays inside the picture. qMax keeps the bound at 1 or more.
        const QRect rect(int(random.bounded(qMax(1, size.width() - w))),
                         int(random.bounded(qMax(1, size.height() - h))), w, h);
        switch (random.bounded(3)) {
        case 0:
            painter.drawEllipse(rect);
            break;
        case 1:
            painter.drawRoundedRect(rect, w / 8.0, h / 8.0);
            break;
        default: {
            QPainterPath path;
            path.moveTo(rect.center().x(), rect.top());
            path.lineTo(rect.bottomRight());
            path.lineTo(rect.bottomLeft());
            path.closeSubpath();
            painter.drawPath(path);
        }
        }
    }

    // The label on a dark band, like a price tag photographed with the object.
    QFont font(QStringLiteral("DejaVu Sans"));
    // A short side of 600 gives 42-pixel text and a band 84 pixels high; small pictures keep at
    // least 12-pixel text.
    font.setPixelSize(qMax(12, shortSide / 14));
    font.setBold(true);
    painter.setFont(font);
    const QRect band(0, size.height() - font.pixelSize() * 2, size.width(), font.pixelSize() * 2);
    painter.fillRect(band, QColor(0, 0, 0, 150));
    painter.setPen(Qt::white);
    painter.drawText(band.adjusted(font.pixelSize() / 2, 0, -font.pixelSize() / 2, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     label);
    // Painting must be finished before the encoder reads the image.
    painter.end();
    return encodeJpeg(image, 85);
}

namespace {

// The formats a photo arrives in, by the reader's name for them.
QByteArray contentTypeOf(const QByteArray &format)
{
    // An unlisted format gives an empty array, which decodeWithinLimit answers with 415.
    static const QHash<QByteArray, QByteArray> types{{"jpeg", "image/jpeg"}, {"jpg", "image/jpeg"},
                                                     {"png", "image/png"},   {"webp", "image/webp"},
                                                     {"gif", "image/gif"},   {"bmp", "image/bmp"}};
    return types.value(format.toLower());
}

// Reads the header only, then decodes when the declared size is within the limit.
QImage decodeWithinLimit(const QByteArray &bytes, ImageFactory::Inspection *inspection)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // Every refusal returns a null image, so callers can test isNull without looking at the
    // status.
    const auto refuse = [inspection](int status, const QString &problem) {
        inspection->status = status;
        inspection->problem = problem;
        return QImage();
    };
    if (!reader.canRead())
        return refuse(400, QStringLiteral("Filen är ingen bild som servern kan läsa"));
    // Set before the size checks, so an image refused for its size still has its type filled in.
    inspection->contentType = contentTypeOf(reader.format());
    if (inspection->contentType.isEmpty())
        return refuse(415, QStringLiteral("Bildformatet stöds inte (JPEG, PNG, WebP, GIF eller BMP)"));
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.isEmpty())
        return refuse(400, QStringLiteral("Bildens storlek går inte att läsa"));
    // The product is taken in 64 bits because 50000 x 50000 would overflow an int. 8000 x 5000 is
    // exactly 40,000,000 and passes; one more row is refused.
    if (qint64(declared.width()) * declared.height() > ImageFactory::kMaxPixels)
        return refuse(413,
                      QStringLiteral("Bilden har för många bildpunkter (högst %1 miljoner)")
                          .arg(ImageFactory::kMaxPixels / 1'000'000));
    // A readable header doesn't prove that the pixel data can be decoded, so the result is tested
    // as well.
    const QImage image = reader.read();
    if (image.isNull())
        return refuse(400, QStringLiteral("Bilden kunde inte avkodas"));
    inspection->size = image.size();
    return image;
}

} // namespace

// Decodes the whole image and drops the pixels, so damage after the header is found here too. The
// status stays 0 when nothing was refused.
ImageFactory::Inspection ImageFactory::inspect(const QByteArray &bytes)
{
    Inspection inspection;
    decodeWithinLimit(bytes, &inspection);
    return inspection;
}

QByteArray ImageFactory::scaledJpeg(const QByteArray &source, int longestSide)
{
    Inspection inspection;
    QImage image = decodeWithinLimit(source, &inspection);
    if (image.isNull())
        return {};
    // Only shrinks: 4000 x 3000 with a longest side of 400 becomes 400 x 300, while a smaller
    // image keeps its size.
    if (qMax(image.width(), image.height()) > longestSide)
        image = image.scaled(longestSide, longestSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // JPEG has no transparency, so the image is brought to a format without alpha first.
    return encodeJpeg(image.convertToFormat(QImage::Format_RGB32), 80);
}

QByteArray ImageFactory::thumbnail(qint64 imageId, const QByteArray &source, int longestSide)
{
    const QString key = QStringLiteral("%1/%2").arg(imageId).arg(longestSide);
    auto it = m_cache.constFind(key);
    if (it != m_cache.constEnd())
        return *it;
    const QByteArray bytes = scaledJpeg(source, longestSide);
    // Failures aren't cached, so the next request tries to decode again.
    if (bytes.isEmpty())
        return bytes;
    // The whole cache is dropped rather than single entries, which keeps it at 501 thumbnails or
    // fewer.
    if (m_cache.size() > 500)
        m_cache.clear();
    m_cache.insert(key, bytes);
    return bytes;
}

void ImageFactory::forget(qint64 imageId)
{
    // The slash ends the id, so forgetting image 1 removes "1/320" but leaves "12/320".
    const QString prefix = QStringLiteral("%1/").arg(imageId);
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        // erase returns the next entry, so the iterator moves on by itself only when nothing was
        // removed.
        if (it.key().startsWith(prefix))
            it = m_cache.erase(it);
        else
            ++it;
    }
}

} // namespace plocktorn::devserver
