/*
 * Splits an image id into icon name and colour, loads the icon from the resources and paints it
 * into a transparent image, which is then tinted. A build switch chooses between PNG files and SVG
 * rendering; both share the sizing and tinting steps. A failed lookup returns a null image and
 * leaves the caller's size untouched.
 */
#include "views/IconProvider.h"

#include <QColor>
#include <QFile>
#include <QPainter>
#ifndef PLOCKTORN_PNG_ICONS
#include <QSvgRenderer>
#endif
#include <QUrl>
#include <QUrlQuery>

IconProvider::IconProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QString IconProvider::folder()
{
    return QStringLiteral(":/plocktornet/icons");
}

QImage IconProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    const qsizetype queryAt = id.indexOf(QLatin1Char('?'));
    // Without a question mark queryAt is -1, and left(-1) returns the whole id.
    const QString name = id.left(queryAt);
    const QUrlQuery query(queryAt < 0 ? QString() : id.mid(queryAt + 1));
    QColor color(query.queryItemValue(QStringLiteral("color"), QUrl::FullyDecoded));
    if (!color.isValid())
        color = Qt::black;

    // Names come from QML; only a plain name may pick a file.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1String("..")))
        return {};
#ifdef PLOCKTORN_PNG_ICONS
    // Drawn at eight times the SVG's size at build time.
    const QImage drawn(folder() + QLatin1Char('/') + name + QStringLiteral(".png"));
    if (drawn.isNull())
        return {};
    QSize target = drawn.size() / 8;
#else
    QFile file(folder() + QLatin1Char('/') + name + QStringLiteral(".svg"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The files draw in "currentColor"; drawn black here and tinted below.
    QSvgRenderer renderer(file.readAll().replace("currentColor", "black"));
    if (!renderer.isValid())
        return {};

    QSize target = renderer.defaultSize();
#endif
    // With one side given, the other keeps the icon's proportions: a 24×12 icon asked for at width
    // 48 becomes 48×24. qMax prevents a division by zero.
    if (requestedSize.width() > 0 && requestedSize.height() > 0)
        target = requestedSize;
    else if (requestedSize.width() > 0)
        target = QSize(requestedSize.width(), requestedSize.width() * target.height() / qMax(1, target.width()));
    else if (requestedSize.height() > 0)
        target = QSize(requestedSize.height() * target.width() / qMax(1, target.height()), requestedSize.height());

    // Every drawn pixel then takes the wanted colour, its alpha included.
    QImage image(target, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, which the tint would otherwise pick up.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
#ifdef PLOCKTORN_PNG_ICONS
    painter.drawImage(0, 0, drawn.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
#else
    renderer.render(&painter);
#endif
    // SourceIn scales the colour by the alpha already drawn, so smooth edges survive and empty
    // areas stay transparent.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    painter.end();
    if (size)
        *size = target;
    return image;
}
