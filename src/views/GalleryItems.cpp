/*
 * Numbers each gallery from one atomic counter: picture 0 of gallery 3 gets the key gallery:3|0,
 * whatever its content.
 */
#include "views/GalleryItems.h"

#include <atomic>

namespace {
std::atomic<quint64> g_nextGallerySerial{1};
}

GalleryItems::GalleryItems(QList<SwipeGalleryItem> items, QObject *parent)
    : QObject(parent), m_items(std::move(items)), m_serial(g_nextGallerySerial++)
{
}

QString GalleryItems::imageKey(int index) const
{
    return QStringLiteral("gallery:%1|%2").arg(m_serial).arg(index);
}
