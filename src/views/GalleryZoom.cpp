#include "views/GalleryZoom.h"

#include <QtMath>

void GalleryZoom::setViewSize(const QSizeF &size)
{
    if (size == m_view)
        return;
    m_view = size;
    Q_EMIT viewSizeChanged();
    apply(m_scale, m_offset);
}

void GalleryZoom::apply(qreal scale, QPointF offset)
{
    scale = qBound(minScale, scale, maxScale);
    // The view must stay inside the page grown by the margin on every side.
    const auto clampAxis = [scale](qreal value, qreal extent) {
        const qreal low = extent - scale * (extent + margin);
        const qreal high = scale * margin;
        return qBound(low, value, high);
    };
    offset = QPointF(clampAxis(offset.x(), m_view.width()), clampAxis(offset.y(), m_view.height()));
    if (qFuzzyCompare(scale, m_scale) && offset == m_offset)
        return;
    m_scale = scale;
    m_offset = offset;
    Q_EMIT transformChanged();
}

void GalleryZoom::zoomBy(qreal factor, QPointF around)
{
    if (factor <= 0)
        return;
    const qreal scale = qBound(minScale, m_scale * factor, maxScale);
    // The point under `around` stays there.
    const QPointF offset = around - (around - m_offset) * (scale / m_scale);
    apply(scale, offset);
    Q_EMIT zoomReported(zoomed());
}

void GalleryZoom::wheel(qreal angleDelta, QPointF around)
{
    // One notch (120) zooms by about a fifth.
    zoomBy(qExp(angleDelta / 600.0), around);
}

void GalleryZoom::panBy(QPointF delta)
{
    apply(m_scale, m_offset + delta);
    Q_EMIT zoomReported(zoomed());
}

void GalleryZoom::finish()
{
    Q_EMIT zoomReported(zoomed());
}

void GalleryZoom::tapDown(QPointF position)
{
    m_tapDown = position;
}

void GalleryZoom::doubleTap()
{
    if (zoomed()) {
        reset();
        return;
    }
    // Translate to the tap, scale, translate back: the tapped point stays put.
    apply(doubleTapScale, m_tapDown - doubleTapScale * m_tapDown);
    Q_EMIT zoomReported(true);
}

void GalleryZoom::reset()
{
    apply(1.0, QPointF());
    Q_EMIT zoomReported(false);
}
