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
        const int w = shortSide / 6 + int(random.bounded(shortSide / 2));
        const int h = shortSide / 6 + int(random.bounded(shortSide / 2));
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
    font.setPixelSize(qMax(12, shortSide / 14));
    font.setBold(true);
    painter.setFont(font);
    const QRect band(0, size.height() - font.pixelSize() * 2, size.width(), font.pixelSize() * 2);
    painter.fillRect(band, QColor(0, 0, 0, 150));
    painter.setPen(Qt::white);
    painter.drawText(band.adjusted(font.pixelSize() / 2, 0, -font.pixelSize() / 2, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     label);
    painter.end();
    return encodeJpeg(image, 85);
}

QByteArray ImageFactory::scaledJpeg(const QByteArray &source, int longestSide)
{
    QImage image;
    if (!image.loadFromData(source))
        return {};
    if (qMax(image.width(), image.height()) > longestSide)
        image = image.scaled(longestSide, longestSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return encodeJpeg(image.convertToFormat(QImage::Format_RGB32), 80);
}

QSize ImageFactory::imageSize(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!reader.canRead())
        return {};
    const QSize size = reader.size();
    if (size.isValid())
        return size;
    const QImage image = reader.read();
    return image.isNull() ? QSize() : image.size();
}

QByteArray ImageFactory::thumbnail(qint64 imageId, const QByteArray &source, int longestSide)
{
    const QString key = QStringLiteral("%1/%2").arg(imageId).arg(longestSide);
    auto it = m_cache.constFind(key);
    if (it != m_cache.constEnd())
        return *it;
    const QByteArray bytes = scaledJpeg(source, longestSide);
    if (m_cache.size() > 500)
        m_cache.clear();
    m_cache.insert(key, bytes);
    return bytes;
}

void ImageFactory::forget(qint64 imageId)
{
    const QString prefix = QStringLiteral("%1/").arg(imageId);
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        if (it.key().startsWith(prefix))
            it = m_cache.erase(it);
        else
            ++it;
    }
}

} // namespace plocktorn::devserver
