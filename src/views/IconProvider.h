#pragma once

#include "Export.h"

#include <QQuickImageProvider>

// Serves "image://icon/{name}?color={colour}": the app's SVG icon of that name drawn
// in one colour at the requested size. The engine's image cache keeps each drawn
// (name, colour, size), so a list of hundreds of rows draws an icon once.
class PLOCKTORN_EXPORT IconProvider : public QQuickImageProvider {
public:
    IconProvider();

    // An unknown name gives a null image (the engine then warns about the source).
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

    // Where the icon files lie in the resources, one "{name}.svg" per icon.
    static QString folder();
};
