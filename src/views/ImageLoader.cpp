/*
 * Turns the properties describing a wanted picture into a request with a cache key, and takes it
 * from idle to shown, missing or failed. reconsider() compares the wanted request with the started
 * one, then keeps it, drops it, waits for the view to be on screen or starts anew. start() answers
 * from the shared cache or launches the coroutine run(), which fetches, decodes, caches and
 * finishes. A generation number makes late answers stale, and a shown picture stays pinned until
 * reset or destruction.
 */
#include "views/ImageLoader.h"

#include "services/OfflineCache.h"

#include "models/Errors.h"
#include "views/ImageCache.h"

#include <QQmlEngine>
#include <QQuickWindow>

namespace {

// The closing bar keeps prefixes apart: forgetting "api:1a|" leaves the keys of "api:1ab|" alone.
QString clientPrefix(const ApiService *client)
{
    return QStringLiteral("api:%1|").arg(quintptr(client), 0, 16);
}

// A client that goes away takes its pictures along: another one may later live at the
// same address.
void watchClient(ApiService *client)
{
    // The mark sits on the client itself, so many loaders sharing one client add a single
    // connection.
    static const char *watched = "_plocktornImagesWatched";
    if (client->property(watched).toBool())
        return;
    client->setProperty(watched, true);
    const QString prefix = clientPrefix(client);
    // No context object is given, so the connection outlives the loader that made it. The lambda
    // holds the finished prefix and never touches the dying client.
    QObject::connect(client, &QObject::destroyed, [prefix] { ImageCache::shared().forget(prefix); });
}

} // namespace

// The longer side, in pixels, to which each kind is decoded. At 3072 a 4:3 picture is 3072 × 2304,
// about 28 MB at four bytes a pixel.
int ImageLoader::maxSideOf(Kind kind)
{
    switch (kind) {
    case Kind::FindThumbnail:
        return 360;
    case Kind::ImageThumbnail:
        return 720;
    case Kind::GalleryThumbnail:
        return 160;
    case Kind::FullImage:
    case Kind::GalleryImage:
        break;
    }
    // Enough for a zoomed page; a camera's full 48 megapixels would cost 190 MB each.
    return 3072;
}

ImageLoader::ImageLoader(QObject *parent) : QObject(parent), m_cache(&ImageCache::shared()) {}

// Gives back the pin taken in finish(). A run() still waiting finds its QPointer null and stops.
ImageLoader::~ImageLoader()
{
    if (m_pinned)
        m_cache->unpin(m_request.key);
}

bool ImageLoader::Request::valid() const
{
    if (kind == Kind::GalleryImage || kind == Kind::GalleryThumbnail)
        return gallery && galleryIndex >= 0 && galleryIndex < gallery->count();
    if (!client || publicId.isEmpty())
        return false;
    return kind == Kind::FindThumbnail || imageId >= 0;
}

// An invalid request equals nothing, not even another invalid one, so two empty keys never count
// as a match.
bool ImageLoader::Request::sameAs(const Request &other) const
{
    return valid() && other.valid() && key == other.key;
}

ImageLoader::Request ImageLoader::wanted() const
{
    Request request;
    request.client = m_client;
    request.gallery = m_gallery;
    request.kind = m_kind;
    request.publicId = m_publicId;
    request.imageId = m_imageId;
    request.galleryIndex = m_galleryIndex;
    // Returned without a key; the code below relies on the gallery and its index having been
    // checked.
    if (!request.valid())
        return request;
    // The word in each key separates the decoded sizes of one picture. Without it a 160-pixel
    // gallery thumbnail could be found in place of the full image.
    switch (m_kind) {
    case Kind::FindThumbnail:
        request.key = clientPrefix(m_client) + QStringLiteral("thumb|") + m_publicId;
        break;
    case Kind::ImageThumbnail:
        request.key = clientPrefix(m_client) + QStringLiteral("tile|%1|%2").arg(m_publicId).arg(m_imageId);
        break;
    case Kind::FullImage:
        request.key = clientPrefix(m_client) + QStringLiteral("file|%1|%2").arg(m_publicId).arg(m_imageId);
        break;
    case Kind::GalleryImage:
        request.key = m_gallery->imageKey(m_galleryIndex) + QStringLiteral("|full");
        break;
    case Kind::GalleryThumbnail:
        request.key = m_gallery->imageKey(m_galleryIndex) + QStringLiteral("|small");
        break;
    }
    return request;
}

void ImageLoader::setClient(ApiService *client)
{
    if (client == m_client)
        return;
    // Otherwise the end of a former client would still call reconsider() here.
    if (m_client)
        disconnect(m_client, nullptr, this, nullptr);
    m_client = client;
    if (client)
        connect(client, &QObject::destroyed, this, &ImageLoader::reconsider);
    Q_EMIT requestChanged();
    reconsider();
}

QObject *ImageLoader::clientObject() const
{
    return m_client.data();
}

// An object of another type logs a warning and then clears the client, just as null does.
void ImageLoader::setClientObject(QObject *client)
{
    auto *api = qobject_cast<ApiService *>(client);
    if (client && !api)
        qWarning("ImageLoader: the client must be an ApiService");
    setClient(api);
}

void ImageLoader::setPublicId(const QString &publicId)
{
    changeRequest(m_publicId, publicId);
}

void ImageLoader::setImageId(qint64 imageId)
{
    changeRequest(m_imageId, imageId);
}

void ImageLoader::setKind(Kind kind)
{
    changeRequest(m_kind, kind);
}

void ImageLoader::setGallery(GalleryItems *gallery)
{
    if (gallery == m_gallery)
        return;
    if (m_gallery)
        disconnect(m_gallery, nullptr, this, nullptr);
    m_gallery = gallery;
    if (gallery)
        connect(gallery, &QObject::destroyed, this, &ImageLoader::reconsider);
    Q_EMIT requestChanged();
    reconsider();
}

void ImageLoader::setGalleryIndex(int index)
{
    changeRequest(m_galleryIndex, index);
}

// Going inactive does not take away a picture already started: its valid request still matches, so
// reconsider() returns before it looks at m_active. Only a load not yet begun is held back.
void ImageLoader::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    Q_EMIT activeChanged();
    reconsider();
}

void ImageLoader::setView(QQuickItem *view)
{
    if (view == m_view)
        return;
    if (m_view)
        disconnect(m_view, &QQuickItem::windowChanged, this, nullptr);
    // The frame connection belongs to the old view's window, so it is dropped before the view
    // changes; reconsider() makes a new one if needed.
    waitForScreen(false);
    m_view = view;
    if (view) {
        connect(view, &QQuickItem::windowChanged, this, [this] {
            waitForScreen(false);
            reconsider();
        });
    }
    Q_EMIT viewChanged();
    reconsider();
}

// An item without a window or without a size yet counts as off screen. So does a row at y 650 to
// 700 in a list showing 0 to 600, even when the window is 800 high.
bool ImageLoader::isOnScreen(const QQuickItem *item)
{
    if (!item || !item->window() || !item->isVisible() || item->width() <= 0 || item->height() <= 0)
        return false;
    const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    QRectF visible(QPointF(0, 0), QSizeF(item->window()->size()));
    // A list builds rows beyond its edges; those are not shown yet.
    for (const QQuickItem *parent = item->parentItem(); parent; parent = parent->parentItem()) {
        // The class is tested by name, and a Flickable limits the visible area even when its clip
        // is off.
        if (parent->clip() || parent->inherits("QQuickFlickable"))
            visible &= parent->mapRectToScene(QRectF(0, 0, parent->width(), parent->height()));
    }
    return rect.intersects(visible);
}

void ImageLoader::waitForScreen(bool wait)
{
    if (!wait) {
        disconnect(m_frames);
        return;
    }
    // The handle tests true while connected, so repeated calls keep a single connection.
    if (m_frames || !m_view || !m_view->window())
        return;
    // Checked after each frame, when the views have laid out their rows: a row is
    // made before its list moves it to its place.
    m_frames = connect(
        m_view->window(), &QQuickWindow::frameSwapped, this,
        [this] {
            if (!isOnScreen(m_view))
                return;
            // Set only around this call, to let reconsider() past its wait once. A later request
            // has to be seen on screen again.
            m_seenOnScreen = true;
            reconsider();
            m_seenOnScreen = false;
        },
        Qt::QueuedConnection);
}

void ImageLoader::setFollowChanges(bool follow)
{
    changeRequest(m_followChanges, follow);
}

// Cover, radius and view width shape only the picture's address. Changing them announces a new
// source and leaves the loaded picture and its pin as they are.
void ImageLoader::setCover(bool cover)
{
    if (m_cover != cover) {
        m_cover = cover;
        Q_EMIT sourceChanged();
    }
}

void ImageLoader::setRadius(qreal radius)
{
    if (m_radius != radius) {
        m_radius = radius;
        Q_EMIT sourceChanged();
    }
}

void ImageLoader::setViewWidth(qreal width)
{
    if (m_viewWidth != width) {
        m_viewWidth = width;
        Q_EMIT sourceChanged();
    }
}

// The key is handed out only while the picture is pinned, so the provider can find it whatever the
// cache's bound.
QUrl ImageLoader::source() const
{
    if (m_status != Status::Shown)
        return QUrl();
    return FindImageProvider::sourceFor(m_request.key, m_cover, m_radius, m_viewWidth);
}

QUrl ImageLoader::placeholderIcon() const
{
    if (m_status == Status::Missing || (m_status == Status::Failed && m_kind == Kind::FindThumbnail))
        return FindImageProvider::iconSource(QStringLiteral("image-missing"));
    if (m_status == Status::Failed)
        return FindImageProvider::iconSource(QStringLiteral("image-broken"));
    return QUrl();
}

QString ImageLoader::accessibleName() const
{
    switch (m_status) {
    case Status::Idle:
    case Status::Loading:
        return QStringLiteral("Bilden laddas");
    case Status::Shown:
        return m_kind == Kind::FindThumbnail ? QStringLiteral("Fyndets bild") : QStringLiteral("Bild");
    case Status::Missing:
        return QStringLiteral("Fyndet har ingen bild");
    case Status::Failed:
        break;
    }
    return QStringLiteral("Bilden kunde inte visas");
}

// Until now reconsider() did nothing, so a half-set request is never started. The provider is
// installed first because a cache hit can publish a source at once.
void ImageLoader::componentComplete()
{
    m_complete = true;
    FindImageProvider::installOn(qmlEngine(this));
    reconsider();
}

void ImageLoader::reconsider()
{
    if (!m_complete)
        return;
    // Without followChanges the first started request stays, whatever its result, as long as it is
    // valid.
    if (m_started && !m_followChanges && m_request.valid())
        return;
    const Request want = wanted();
    // This also means that a failed or missing picture is not tried again while its key stays the
    // same.
    if (m_started && want.sameAs(m_request))
        return;
    if (m_started)
        reset(); // the old picture must not stand for another find
    // Comes after the reset, so a request that became invalid leaves the loader idle and empty.
    if (!want.valid() || !m_active) {
        waitForScreen(false);
        return;
    }
    // Without a view there is nothing to wait for, and loading starts at once.
    if (m_view && !m_seenOnScreen) {
        waitForScreen(true);
        return;
    }
    waitForScreen(false);
    start(want);
}

void ImageLoader::reset()
{
    ++m_generation; // an answer still on its way is for someone else now
    // Unpinning needs the old key, so it must come before m_request is cleared.
    if (m_pinned)
        m_cache->unpin(m_request.key);
    m_pinned = false;
    m_started = false;
    m_request = Request();
    m_image = QImage();
    setStatus(Status::Idle);
}

void ImageLoader::start(const Request &request)
{
    m_request = request;
    m_started = true;
    // Raised here and in reset(), so only the latest run() can still match.
    const quint64 generation = ++m_generation;
    if (request.client)
        watchClient(request.client);
    // A hit finishes within this call, without passing through Loading, and finish() pins it.
    if (const std::optional<QImage> cached = m_cache->find(request.key)) {
        finish(Outcome{*cached, false, QString()});
        return;
    }
    setStatus(Status::Loading);
    run(QPointer<ImageLoader>(this), generation, request, maxSideOf(request.kind));
}

// Gives the file's bytes, or nothing when there is no picture. Gallery pictures come from memory.
// Others come from the kept answers if the server is already known to be unreachable, else from
// the live client, with the kept answers as a fallback.
QCoro::Task<std::optional<QByteArray>> ImageLoader::bytesFor(Request request)
{
    if (request.kind == Kind::GalleryImage || request.kind == Kind::GalleryThumbnail) {
        if (!request.gallery)
            co_return std::nullopt;
        co_return request.gallery->item(request.galleryIndex).image;
    }
    ApiService *client = request.client.data();
    if (!client)
        co_return std::nullopt;
    // While the server cannot be reached, a picture kept from its last answer is shown.
    const std::shared_ptr<OfflineCache> cache = client->answerCache();
    // Taken before the first wait, so the fallback after a failed fetch does not need the client
    // again.
    const std::unique_ptr<ApiService> kept = cache ? client->keptReplay() : nullptr;
    if (cache && cache->serverUnreachable()) {
        std::optional<QByteArray> bytes = co_await fetch(*kept, request);
        co_return bytes;
    }
    // C++ forbids co_await inside a catch block, so the exception is carried out of it before the
    // second attempt.
    std::exception_ptr failure;
    try {
        std::optional<QByteArray> bytes = co_await fetch(*client, request);
        co_return bytes;
    } catch (...) {
        failure = std::current_exception();
    }
    // An error from a server that did answer is passed on; only an unreachable one leads to the
    // kept answers.
    if (!kept || !ApiService::unreachable(failure))
        std::rethrow_exception(failure);
    std::optional<QByteArray> bytes;
    try {
        bytes = co_await fetch(*kept, request);
    } catch (...) {
        // When the kept answers fail too, the caller hears of the original failure.
        std::rethrow_exception(failure);
    }
    co_return bytes;
}

// Only a find's thumbnail can come back as nothing, which ends as Missing. The other kinds give
// bytes or throw.
QCoro::Task<std::optional<QByteArray>> ImageLoader::fetch(ApiService &client, Request request)
{
    if (request.kind == Kind::FindThumbnail) {
        std::optional<QByteArray> bytes = co_await client.findThumbnail(request.publicId);
        co_return bytes;
    }
    if (request.kind == Kind::ImageThumbnail) {
        QByteArray bytes = co_await client.imageThumbnail(request.publicId, request.imageId);
        co_return bytes;
    }
    QByteArray bytes = co_await client.imageBytes(request.publicId, request.imageId);
    co_return bytes;
}

// Works on its own copy of the request and reaches the loader only through self, which may become
// null during any wait.
QCoro::Task<> ImageLoader::run(QPointer<ImageLoader> self, quint64 generation, Request request, int maxSide)
{
    const auto stale = [&self, generation] { return !self || self->m_generation != generation; };
    Outcome outcome;
    std::exception_ptr failure;
    try {
        const std::optional<QByteArray> bytes = co_await bytesFor(request);
        // Checked here to spare a needless decode, and again below because decoding waits as well.
        if (stale())
            co_return;
        if (!bytes) {
            outcome.missing = true;
        } else {
            outcome.image = co_await decodeImage(*bytes, maxSide);
            if (outcome.image.isNull())
                outcome.error = QStringLiteral("Bilden går inte att visa");
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        outcome.error = ::errorText(failure);
    if (stale())
        co_return;
    // Stored under the copied key before finish() pins it, so the picture can be found again after
    // it is unpinned.
    if (!outcome.image.isNull())
        self->m_cache->insert(request.key, outcome.image);
    self->finish(outcome);
}

void ImageLoader::finish(const Outcome &outcome)
{
    if (!outcome.error.isEmpty()) {
        setStatus(Status::Failed, outcome.error);
    } else if (outcome.missing) {
        setStatus(Status::Missing);
    } else {
        m_image = outcome.image;
        // Pinned before the status changes: setStatus() announces the source, and the view may ask
        // the provider for this key right away.
        m_cache->pin(m_request.key, m_image);
        m_pinned = true;
        setStatus(Status::Shown);
    }
}

void ImageLoader::setStatus(Status status, const QString &error)
{
    if (status == m_status && error == m_errorText)
        return;
    // The source is empty in every state but Shown, so it changes only on entering or leaving that
    // state.
    const bool sourceMoves = (status == Status::Shown) != (m_status == Status::Shown);
    m_status = status;
    m_errorText = error;
    Q_EMIT statusChanged();
    if (sourceMoves || status == Status::Shown)
        Q_EMIT sourceChanged();
}
