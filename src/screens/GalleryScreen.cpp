/*
 * Holds which picture of a gallery is shown and whether it is zoomed, and derives the page's texts
 * from that and the items. Moving is a round trip: go and showItem only emit pageRequested, and
 * the index changes when the pager reports back through settle. Two free functions stand beside
 * the screen, one downloading the pictures and one opening the page through the navigator.
 */
#include "screens/GalleryScreen.h"

#include "platform/UiServices.h"
#include "services/ApiService.h"

#include <atomic>
#include <vector>

// The items are built first because the start index is clamped against their count: 7 with three
// items becomes 2, and an empty list gives 0.
GalleryScreen::GalleryScreen(const UiServices &ui, QList<SwipeGalleryItem> items, int startIndex, QObject *parent)
    : Screen(ui, parent), m_items(new GalleryItems(std::move(items), this)),
      m_index(clampIndex(startIndex, m_items->count()))
{
}

QString GalleryScreen::itemTitle() const
{
    return empty() ? QString() : m_items->item(m_index).title;
}

QString GalleryScreen::counterText() const
{
    if (empty())
        return QString();
    QString text = QStringLiteral("%1 / %2").arg(m_index + 1).arg(count());
    if (m_zoomed)
        text += QStringLiteral(" · zoomad");
    return text;
}

QString GalleryScreen::caption() const
{
    return empty() ? QString() : m_items->item(m_index).caption;
}

int GalleryScreen::targetOf(int delta) const
{
    if (m_zoomed || empty())
        return -1;
    // At an end the clamp gives back the current index: from index 2 of 3, a step of 1 makes 3,
    // clamped to 2, so the result is -1.
    const int target = clampIndex(m_index + delta, count());
    return target == m_index ? -1 : target;
}

void GalleryScreen::go(int delta)
{
    const int target = targetOf(delta);
    if (target >= 0)
        Q_EMIT pageRequested(target);
}

void GalleryScreen::showItem(int index)
{
    // An index out of range is ignored here, not clamped, and zoom does not block the request.
    if (index >= 0 && index < count() && index != m_index)
        Q_EMIT pageRequested(index);
}

void GalleryScreen::settle(int page)
{
    if (empty())
        return;
    page = clampIndex(page, count());
    if (page == m_index)
        return;
    m_index = page;
    // A new page starts unzoomed; a zoom left set would keep targetOf at -1 and swiping off.
    m_zoomed = false;
    Q_EMIT indexChanged();
    Q_EMIT zoomedChanged();
    Q_EMIT stateChanged();
    Q_EMIT titleChanged();
}

void GalleryScreen::reportZoom(int page, bool zoomed)
{
    if (page == m_index)
        setZoomed(zoomed);
}

void GalleryScreen::setZoomed(bool zoomed)
{
    if (zoomed == m_zoomed)
        return;
    m_zoomed = zoomed;
    Q_EMIT zoomedChanged();
    Q_EMIT stateChanged();
}

QString GalleryScreen::thumbnailName(int index) const
{
    return QStringLiteral("Visa bild %1 av %2").arg(index + 1).arg(count());
}

void GalleryScreen::close()
{
    if (!isClosed() && ui().navigator)
        ui().navigator->close(this);
}

QCoro::Task<> openSwipeImageGallery(const UiServices &ui, int startIndex, QList<SwipeGalleryItem> items)
{
    return ui.navigator->open(new GalleryScreen(ui, std::move(items), startIndex));
}

QCoro::Task<QList<SwipeGalleryItem>> downloadGalleryItems(ApiService *client, QString publicId, QString findTitle,
                                                          QList<qint64> imageIds)
{
    // Every download starts before the first is awaited.
    std::vector<QCoro::Task<QByteArray>> downloads;
    downloads.reserve(imageIds.size());
    for (const qint64 imageId : imageIds)
        downloads.push_back(client->imageBytes(publicId, imageId));
    const QString title = findTitle.trimmed().isEmpty() ? QStringLiteral("Fyndbild") : findTitle;
    QList<SwipeGalleryItem> items;
    const int total = int(downloads.size());
    for (int i = 0; i < total; ++i) {
        // Awaiting in list order keeps the pictures in the order of imageIds, whichever download
        // ends first. A failure leaves the loop, and no partial list is returned.
        QByteArray bytes = co_await std::move(downloads[i]);
        items.append(SwipeGalleryItem{bytes, title, QStringLiteral("Bild %1 av %2").arg(i + 1).arg(total)});
    }
    co_return items;
}
