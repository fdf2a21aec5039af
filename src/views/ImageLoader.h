#pragma once

#include "Export.h"

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include "services/ApiService.h"
#include "views/GalleryItems.h"

class ImageCache;

// The picture of one view: fetched through the client (or taken from a gallery's
// downloaded bytes), decoded on a worker thread and kept in the image cache while it
// is shown. It starts only while `active` (a delegate on screen), fetches again only
// when the find, the image or the client changes, and drops an answer meant for
// parameters it no longer has.
class PLOCKTORN_EXPORT ImageLoader : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    // An ApiService; typed as a plain object because the client is no QML type.
    Q_PROPERTY(QObject *client READ clientObject WRITE setClientObject NOTIFY requestChanged)
    Q_PROPERTY(QString publicId READ publicId WRITE setPublicId NOTIFY requestChanged)
    Q_PROPERTY(qint64 imageId READ imageId WRITE setImageId NOTIFY requestChanged)
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY requestChanged)
    Q_PROPERTY(GalleryItems *gallery READ gallery WRITE setGallery NOTIFY requestChanged)
    Q_PROPERTY(int galleryIndex READ galleryIndex WRITE setGalleryIndex NOTIFY requestChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    // The item the picture is drawn in: with one, nothing starts before the item is
    // inside its window and every clipping or scrolling view around it.
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged)
    Q_PROPERTY(bool followChanges READ followChanges WRITE setFollowChanges NOTIFY requestChanged)
    Q_PROPERTY(bool cover READ cover WRITE setCover NOTIFY sourceChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY sourceChanged)
    Q_PROPERTY(qreal viewWidth READ viewWidth WRITE setViewWidth NOTIFY sourceChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY statusChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY statusChanged)
    Q_PROPERTY(bool missing READ missing NOTIFY statusChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY statusChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY statusChanged)
    Q_PROPERTY(QUrl source READ source NOTIFY sourceChanged)
    Q_PROPERTY(QUrl placeholderIcon READ placeholderIcon NOTIFY statusChanged)
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY statusChanged)
public:
    enum class Kind {
        FindThumbnail, // the find's own small picture; absent when the find has none
        ImageThumbnail, // one image's tile
        FullImage, // one image's whole file
        GalleryImage, // a gallery item's downloaded file
        GalleryThumbnail, // the same, small, for the gallery's strip
    };
    Q_ENUM(Kind)
    enum class Status { Idle, Loading, Shown, Missing, Failed };
    Q_ENUM(Status)

    // Longest side kept after decoding, by kind.
    static int maxSideOf(Kind kind);

    explicit ImageLoader(QObject *parent = nullptr);
    ~ImageLoader() override;

    ApiService *client() const { return m_client; }
    void setClient(ApiService *client);
    QObject *clientObject() const;
    void setClientObject(QObject *client);
    QString publicId() const { return m_publicId; }
    void setPublicId(const QString &publicId);
    qint64 imageId() const { return m_imageId; }
    void setImageId(qint64 imageId);
    Kind kind() const { return m_kind; }
    void setKind(Kind kind);
    GalleryItems *gallery() const { return m_gallery; }
    void setGallery(GalleryItems *gallery);
    int galleryIndex() const { return m_galleryIndex; }
    void setGalleryIndex(int index);
    bool active() const { return m_active; }
    void setActive(bool active);
    QQuickItem *view() const { return m_view; }
    void setView(QQuickItem *view);
    // Is any part of item visible in its window, inside its scrolling and clipping views?
    static bool isOnScreen(const QQuickItem *item);
    // Off: the first parameters fetched for are kept, later changes are ignored.
    bool followChanges() const { return m_followChanges; }
    void setFollowChanges(bool follow);
    bool cover() const { return m_cover; }
    void setCover(bool cover);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    qreal viewWidth() const { return m_viewWidth; }
    void setViewWidth(qreal width);

    Status status() const { return m_status; }
    bool loading() const { return m_status == Status::Loading; }
    bool shown() const { return m_status == Status::Shown; }
    bool missing() const { return m_status == Status::Missing; }
    bool failed() const { return m_status == Status::Failed; }
    QString errorText() const { return m_errorText; }
    QUrl source() const;
    // The icon drawn in place of a picture that is absent or failed; empty otherwise.
    QUrl placeholderIcon() const;
    QString accessibleName() const;
    QImage image() const { return m_image; }
    // The cache key of what is shown or on its way.
    QString key() const { return m_started ? m_request.key : QString(); }

    // Tests use a cache of their own.
    void setCache(ImageCache *cache) { m_cache = cache; }

    void classBegin() override { m_complete = false; }
    void componentComplete() override;

Q_SIGNALS:
    void requestChanged();
    void activeChanged();
    void viewChanged();
    void statusChanged();
    void sourceChanged();

private:
    struct Request {
        QPointer<ApiService> client;
        QPointer<GalleryItems> gallery;
        Kind kind = Kind::FindThumbnail;
        QString publicId;
        qint64 imageId = -1;
        int galleryIndex = -1;
        QString key;
        bool valid() const;
        bool sameAs(const Request &other) const;
    };
    struct Outcome {
        QImage image;
        bool missing = false;
        QString error;
    };

    template<typename T>
    void changeRequest(T &member, const T &value)
    {
        if (member == value)
            return;
        member = value;
        Q_EMIT requestChanged();
        reconsider();
    }
    Request wanted() const;
    void reconsider();
    // Watches the frames until the view comes on screen.
    void waitForScreen(bool wait);
    void start(const Request &request);
    void reset();
    void finish(const Outcome &outcome);
    void setStatus(Status status, const QString &error = QString());
    static QCoro::Task<> run(QPointer<ImageLoader> self, quint64 generation, Request request, int maxSide);
    static QCoro::Task<std::optional<QByteArray>> bytesFor(Request request);
    static QCoro::Task<std::optional<QByteArray>> fetch(ApiService &client, Request request);

    QPointer<ApiService> m_client;
    QPointer<GalleryItems> m_gallery;
    QPointer<QQuickItem> m_view;
    QMetaObject::Connection m_frames;
    bool m_seenOnScreen = false;
    QString m_publicId;
    qint64 m_imageId = -1;
    int m_galleryIndex = -1;
    Kind m_kind = Kind::FindThumbnail;
    bool m_active = true;
    bool m_followChanges = true;
    bool m_cover = true;
    qreal m_radius = 0;
    qreal m_viewWidth = 0;
    bool m_complete = true; // made from C++ it is complete at once; QML sets it false first

    ImageCache *m_cache;
    Request m_request;
    bool m_started = false;
    bool m_pinned = false;
    quint64 m_generation = 0;
    Status m_status = Status::Idle;
    QString m_errorText;
    QImage m_image;
};
