#pragma once

#include "Export.h"

#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

// The pan and zoom of one gallery page: a uniform scale and an offset (a page point p
// is drawn at offset + scale * p). The scale stays within 1…6, and the page may be
// dragged past the view's edges by at most `margin` (scaled with the page).
class PLOCKTORN_EXPORT GalleryZoom : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QSizeF viewSize READ viewSize WRITE setViewSize NOTIFY viewSizeChanged)
    Q_PROPERTY(qreal scale READ scale NOTIFY transformChanged)
    Q_PROPERTY(qreal offsetX READ offsetX NOTIFY transformChanged)
    Q_PROPERTY(qreal offsetY READ offsetY NOTIFY transformChanged)
    Q_PROPERTY(bool zoomed READ zoomed NOTIFY transformChanged)
public:
    static constexpr qreal minScale = 1.0;
    static constexpr qreal maxScale = 6.0;
    static constexpr qreal margin = 120.0;
    static constexpr qreal zoomThreshold = 1.02;
    static constexpr qreal doubleTapScale = 2.5;

    using QObject::QObject;

    static bool isZoomed(qreal scale) { return scale > zoomThreshold; }

    QSizeF viewSize() const { return m_view; }
    void setViewSize(const QSizeF &size);
    qreal scale() const { return m_scale; }
    qreal offsetX() const { return m_offset.x(); }
    qreal offsetY() const { return m_offset.y(); }
    QPointF offset() const { return m_offset; }
    bool zoomed() const { return isZoomed(m_scale); }
    // Where a page point is drawn now.
    QPointF map(const QPointF &pagePoint) const { return m_offset + m_scale * pagePoint; }

    // Scales by factor around a point of the view (pinch centre, mouse position).
    Q_INVOKABLE void zoomBy(qreal factor, QPointF around);
    // A wheel turn; angleDelta in eighths of a degree, as the wheel event gives it.
    Q_INVOKABLE void wheel(qreal angleDelta, QPointF around);
    Q_INVOKABLE void panBy(QPointF delta);
    // A pinch, scroll or drag has ended.
    Q_INVOKABLE void finish();
    Q_INVOKABLE void tapDown(QPointF position);
    // Zoomed: back to the whole page. Otherwise 2.5 times around the last tap-down.
    Q_INVOKABLE void doubleTap();
    Q_INVOKABLE void reset();

Q_SIGNALS:
    void viewSizeChanged();
    void transformChanged();
    // After every change and at the end of every gesture: is the page zoomed in.
    void zoomReported(bool zoomed);

private:
    void apply(qreal scale, QPointF offset);

    QSizeF m_view;
    qreal m_scale = 1.0;
    QPointF m_offset;
    QPointF m_tapDown;
};
