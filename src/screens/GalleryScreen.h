#pragma once

#include "Export.h"
#include "screens/Screen.h"
#include "views/GalleryItems.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>

class ApiService;

// The full-window gallery over downloaded pictures: which item is shown, whether the
// current one is zoomed, and everything the page derives from that. The pager reports
// where it settled; moving to another item is asked for with pageRequested.
class PLOCKTORN_EXPORT GalleryScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened with openSwipeImageGallery")
    Q_PROPERTY(int count READ count CONSTANT)
    Q_PROPERTY(GalleryItems *items READ items CONSTANT)
    Q_PROPERTY(int index READ index NOTIFY indexChanged)
    Q_PROPERTY(bool zoomed READ zoomed NOTIFY zoomedChanged)
    Q_PROPERTY(bool empty READ empty CONSTANT)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
    Q_PROPERTY(QString itemTitle READ itemTitle NOTIFY indexChanged)
    Q_PROPERTY(QString counterText READ counterText NOTIFY stateChanged)
    Q_PROPERTY(QString caption READ caption NOTIFY indexChanged)
    Q_PROPERTY(bool captionVisible READ captionVisible NOTIFY indexChanged)
    Q_PROPERTY(bool previousVisible READ previousVisible NOTIFY stateChanged)
    Q_PROPERTY(bool nextVisible READ nextVisible NOTIFY stateChanged)
    Q_PROPERTY(bool swipeEnabled READ swipeEnabled NOTIFY zoomedChanged)
    Q_PROPERTY(bool panelShown READ panelShown NOTIFY zoomedChanged)
public:
    static constexpr int moveDurationMs = 220;
    static constexpr int panelFadeMs = 120;

    GalleryScreen(const UiServices &ui, QList<SwipeGalleryItem> items, int startIndex, QObject *parent = nullptr);

    QString title() const override { return itemTitle(); }
    QString page() const override { return QStringLiteral("SwipeImageGallery"); }

    static int clampIndex(int index, int count) { return count <= 0 ? 0 : qBound(0, index, count - 1); }

    int count() const { return m_items->count(); }
    GalleryItems *items() const { return m_items; }
    int index() const { return m_index; }
    bool zoomed() const { return m_zoomed; }
    bool empty() const { return m_items->isEmpty(); }
    QString emptyText() const { return QStringLiteral("Inga bilder"); }
    QString itemTitle() const;
    QString counterText() const;
    QString caption() const;
    bool captionVisible() const { return !caption().trimmed().isEmpty(); }
    bool previousVisible() const { return !m_zoomed && m_index >= 1; }
    bool nextVisible() const { return !m_zoomed && m_index < count() - 1; }
    bool swipeEnabled() const { return !m_zoomed; }
    bool panelShown() const { return !m_zoomed; }

    // The page to move to for a step of delta, or -1 when nothing moves (zoomed, or
    // already at that end).
    int targetOf(int delta) const;

    const SwipeGalleryItem &item(int index) const { return m_items->item(index); }

    // The arrows and keys: moves one item unless zoomed.
    Q_INVOKABLE void go(int delta);
    // A thumbnail of the strip was chosen.
    Q_INVOKABLE void showItem(int index);
    // The pager came to rest on page.
    Q_INVOKABLE void settle(int page);
    // The zoom state reported by the picture on page; only the current page counts.
    Q_INVOKABLE void reportZoom(int page, bool zoomed);
    Q_INVOKABLE QString thumbnailName(int index) const;
    Q_INVOKABLE bool isCurrent(int index) const { return index == m_index; }
    Q_INVOKABLE void close();

Q_SIGNALS:
    void indexChanged();
    void zoomedChanged();
    void stateChanged();
    // Animate the pager to page over moveDurationMs, easing out.
    void pageRequested(int page);

private:
    void setZoomed(bool zoomed);

    GalleryItems *m_items;
    int m_index = 0;
    bool m_zoomed = false;
};

// Opens the gallery as a full-window page above the current screen; finishes when the
// page has been closed. ui is the opening screen's (the gallery screen is given it).
PLOCKTORN_EXPORT QCoro::Task<> openSwipeImageGallery(const UiServices &ui, int startIndex,
                                                     QList<SwipeGalleryItem> items);

// The gallery items of a find: every image's full file, all requested at once. Titled
// with the find's title (or "Fyndbild"), captioned "Bild {n} av {total}". Throws the
// first failure.
PLOCKTORN_EXPORT QCoro::Task<QList<SwipeGalleryItem>> downloadGalleryItems(ApiService *client, QString publicId,
                                                                           QString findTitle, QList<qint64> imageIds);
