// The Windows share sheet: the files and the text are offered through the system's
// DataTransferManager for the app's top-level window. Built only on Windows.
//
// The Windows Runtime interfaces below are declared here from their documented shapes
// (member order as in the Windows metadata); mingw-w64 ships no headers for them. The
// identifiers of the parameterized interfaces are derived from their type signatures as
// the Windows Runtime type system specifies.
#include "platform/FileShare.h"

#include "models/Errors.h"
#include "models/Utf8.h"

#include <QDir>
#include <QGuiApplication>
#include <QWindow>

#include <windows.h>

#include <asyncinfo.h>
#include <eventtoken.h>
#include <inspectable.h>
#include <roapi.h>
#include <winstring.h>

#include <atomic>
#include <type_traits>
#include <vector>

namespace {

// ---- Declarations ------------------------------------------------------------------------

struct IStorageItem : IInspectable {}; // only passed on, never called

// Windows.Foundation.Collections.IIterator<IStorageItem>, IIterable<IStorageItem>.
struct IStorageItemIterator : IInspectable {
    // The item comes with a reference of its own, which the receiver releases.
    virtual HRESULT STDMETHODCALLTYPE get_Current(IStorageItem **current) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_HasCurrent(boolean *hasCurrent) = 0;
    virtual HRESULT STDMETHODCALLTYPE MoveNext(boolean *hasCurrent) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMany(UINT32 capacity, IStorageItem **items, UINT32 *actual) = 0;
};
struct IStorageItemIterable : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE First(IStorageItemIterator **first) = 0;
};

// Declared ahead because the handler and the operation name each other.
struct IStorageFileOperation;
// Windows.Foundation.AsyncOperationCompletedHandler<StorageFile>.
struct IStorageFileCompletedHandler : IUnknown {
    // The finished operation is passed in, so a handler can fetch the result without having kept
    // the operation.
    virtual HRESULT STDMETHODCALLTYPE Invoke(IStorageFileOperation *operation, AsyncStatus status) = 0;
};
// Windows.Foundation.IAsyncOperation<StorageFile>; the result is the file's IStorageFile.
struct IStorageFileOperation : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE put_Completed(IStorageFileCompletedHandler *handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Completed(IStorageFileCompletedHandler **handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetResults(IInspectable **file) = 0;
};
// Windows.Storage.IStorageFileStatics (only its first member is used).
struct IStorageFileStatics : IInspectable {
    // Calls go by position in the interface, so nothing after the last member used needs
    // declaring.
    virtual HRESULT STDMETHODCALLTYPE GetFileFromPathAsync(HSTRING path, IStorageFileOperation **operation) = 0;
};

// Windows.ApplicationModel.DataTransfer.
struct IDataPackagePropertySet : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Title(HSTRING *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Title(HSTRING value) = 0;
};
struct IDataPackage : IInspectable {
    // Each member's position decides which function a call reaches, so the unused ones must stay
    // in place: removing or moving one would send calls to later members, such as SetText, to the
    // wrong function. The unused members take plain IUnknown or IInspectable pointers where their
    // exact types do not matter.
    virtual HRESULT STDMETHODCALLTYPE GetView(IInspectable **view) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Properties(IDataPackagePropertySet **properties) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_RequestedOperation(INT32 *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_RequestedOperation(INT32 value) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_OperationCompleted(IUnknown *handler, EventRegistrationToken *token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_OperationCompleted(EventRegistrationToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_Destroyed(IUnknown *handler, EventRegistrationToken *token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_Destroyed(EventRegistrationToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetData(HSTRING formatId, IInspectable *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDataProvider(HSTRING formatId, IUnknown *provider) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetText(HSTRING value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetUri(IInspectable *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetHtmlFormat(HSTRING value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ResourceMap(IInspectable **value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetRtf(HSTRING value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetBitmap(IInspectable *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetStorageItemsReadOnly(IStorageItemIterable *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetStorageItems(IStorageItemIterable *value, boolean readOnly) = 0;
};
struct IDataRequestDeferral : IInspectable {
    // Ends the wait that GetDeferral began; the sheet goes on with the package as it is then.
    virtual HRESULT STDMETHODCALLTYPE Complete() = 0;
};
struct IDataRequest : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Data(IDataPackage **value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Data(IDataPackage *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Deadline(INT64 *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE FailWithDisplayText(HSTRING value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDeferral(IDataRequestDeferral **value) = 0;
};
struct IDataRequestedEventArgs : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Request(IDataRequest **value) = 0;
};
// Declared ahead because the handler's Invoke names the manager as its sender.
struct IDataTransferManager;
// Windows.Foundation.TypedEventHandler<DataTransferManager, DataRequestedEventArgs>.
struct IDataRequestedHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(IDataTransferManager *sender, IDataRequestedEventArgs *args) = 0;
};
struct IDataTransferManager : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE add_DataRequested(IDataRequestedHandler *handler, EventRegistrationToken *token)
        = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_DataRequested(EventRegistrationToken token) = 0;
};
// shobjidl_core.h: the desktop app's way to the manager of one window.
struct IDataTransferManagerInterop : IUnknown {
    // The manager is returned as the interface that riid names, so the identifier and the type
    // behind the pointer must agree.
    virtual HRESULT STDMETHODCALLTYPE GetForWindow(HWND appWindow, REFIID riid, void **manager) = 0;
    virtual HRESULT STDMETHODCALLTYPE ShowShareUIForWindow(HWND appWindow) = 0;
};

constexpr GUID kIUnknown{0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kIInspectable{0xaf86e2e0, 0xb12d, 0x4c6a, {0x9c, 0x5a, 0xd7, 0xaa, 0x65, 0x10, 0x1e, 0x90}};
// A marker without members of its own: an object that answers to it may be called directly from
// any thread, with no proxy in between.
constexpr GUID kIAgileObject{0x94ea2b94, 0xe9cc, 0x49e0, {0xc0, 0xff, 0xee, 0x64, 0xca, 0x8f, 0x5b, 0x90}};
constexpr GUID kIDataTransferManagerInterop{
    0x3a3dcd6c, 0x3eab, 0x43dc, {0xbc, 0xde, 0x45, 0x67, 0x1c, 0xe8, 0x00, 0xc8}};
constexpr GUID kIDataTransferManager{0xa5caee9b, 0x8708, 0x49d1, {0x8d, 0x36, 0x67, 0xd2, 0x5a, 0x8d, 0xa0, 0x0c}};
constexpr GUID kIStorageFileStatics{0x5984c710, 0xdaf2, 0x43c8, {0x8b, 0xb4, 0xa4, 0xd3, 0xea, 0xcf, 0xd0, 0x3f}};
// Asked of each resolved file in Filling::resolved, since the operation's result arrives as a
// plain IInspectable.
constexpr GUID kIStorageItem{0x4207a996, 0xca2f, 0x42f7, {0xbd, 0xe8, 0x8b, 0x10, 0x45, 0x7a, 0x7f, 0x30}};
// From the signatures pinterface({9de1c534-…};rc(…DataTransferManager;{a5caee9b-…});
// rc(…DataRequestedEventArgs;{cb8ba807-…})) and the like.
constexpr GUID kDataRequestedHandler{0xec6f9cc8, 0x46d0, 0x5e0e, {0xb4, 0xd2, 0x7d, 0x77, 0x73, 0xae, 0x37, 0xa0}};
// This and the next two are what our own objects answer to in QueryInterface; with a wrong value
// the system would not recognise the object as the interface it asks for.
constexpr GUID kStorageFileCompletedHandler{
    0xe521c894, 0x2c26, 0x5946, {0x9e, 0x61, 0x2b, 0x5e, 0x18, 0x8d, 0x01, 0xed}};
constexpr GUID kStorageItemIterable{0xbb8b8418, 0x65d1, 0x544b, {0xb0, 0x83, 0x6d, 0x17, 0x2f, 0x56, 0x8c, 0x73}};
constexpr GUID kStorageItemIterator{0x05b487c2, 0x3830, 0x5d3c, {0x98, 0xda, 0x25, 0xfa, 0x11, 0x54, 0x2d, 0xbd}};

// ---- Small helpers -----------------------------------------------------------------------

// Owns one reference.
template<typename T>
class Ref {
public:
    Ref() = default;
    // Takes over the reference the pointer already carries, without adding one. That suits a new
    // object, whose count starts at 1; a borrowed pointer must go through retain() instead, or it
    // is released once too often.
    explicit Ref(T *p) : m_p(p) {}
    // There is no move constructor, so std::move on a Ref also lands here: the count goes up for
    // the copy and down again when the source dies.
    Ref(const Ref &other) : m_p(other.m_p)
    {
        if (m_p)
            m_p->AddRef();
    }
    // The argument is already a copy with its own reference. After the swap it holds the old
    // pointer and releases it when it goes out of scope, which also makes self-assignment work.
    Ref &operator=(Ref other)
    {
        std::swap(m_p, other.m_p);
        return *this;
    }
    ~Ref()
    {
        if (m_p)
            m_p->Release();
    }
    T *get() const { return m_p; }
    T *operator->() const { return m_p; }
    // For functions that return a new reference through a pointer. It must be used on an empty
    // Ref: a pointer already held would be overwritten without being released.
    T **out() { return &m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T *m_p = nullptr;
};

// A new reference to an object someone else holds.
template<typename T>
Ref<T> retain(T *p)
{
    // Adds the reference that the returned Ref will later release, so the holder's own count is
    // left as it was.
    if (p)
        p->AddRef();
    return Ref<T>(p);
}

class HString {
public:
    // WindowsCreateString copies the characters, so the QString may go away afterwards. An empty
    // text gives a null handle, which the Windows Runtime treats as the empty string.
    explicit HString(const QString &text)
    {
        WindowsCreateString(reinterpret_cast<LPCWSTR>(text.utf16()), UINT32(text.size()), &m_value);
    }
    ~HString() { WindowsDeleteString(m_value); }
    // A copy would share the handle, and both destructors would delete it.
    HString(const HString &) = delete;
    HString &operator=(const HString &) = delete;
    HSTRING get() const { return m_value; }

private:
    HSTRING m_value = nullptr;
};

// Turns a failed step into an AppError naming the step and the code, the latter as eight
// hexadecimal digits: E_FAIL shows as 0x80004005. Used only on the way into share(), where the
// caller can catch it; the system's callbacks report failure through their result or the request
// instead.
void check(HRESULT result, const char *step)
{
    if (FAILED(result))
        throw AppError(fromUtf8("Windows delningsfönster kunde inte öppnas (%1, 0x%2).")
                           .arg(QLatin1String(step))
                           .arg(quint32(result), 8, 16, QLatin1Char('0')));
}

// A COM object of ours: reference counted, agile (the system may call it on any thread).
template<typename Interface>
class Object : public Interface {
public:
    explicit Object(const GUID &iid) : m_iid(iid) {}
    // Virtual so that the delete in Release() also destroys the members of the derived class, such
    // as the item references of a list.
    virtual ~Object() = default;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_count; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The result of the decrement is kept because another thread may change the count, or
        // delete the object, before a second reading.
        const ULONG left = --m_count;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **object) override
    {
        if (!object)
            return E_POINTER;
        // IInspectable is answered only by interfaces derived from it; the handlers derive from
        // IUnknown alone and must refuse it, as they lack its three members.
        if (IsEqualGUID(iid, kIUnknown) || IsEqualGUID(iid, kIAgileObject) || IsEqualGUID(iid, m_iid)
            || (std::is_base_of_v<IInspectable, Interface> && IsEqualGUID(iid, kIInspectable))) {
            *object = static_cast<Interface *>(this);
            // The pointer handed out counts as a new reference, which the caller releases.
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

private:
    // Starts at 1 for whoever calls new; Ref's constructor or an out parameter takes that
    // reference over.
    std::atomic<ULONG> m_count{1};
    GUID m_iid;
};

// IInspectable's three members for our own collections.
template<typename Interface>
class Inspectable : public Object<Interface> {
public:
    using Object<Interface>::Object;
    // Lists no interfaces. Together with the empty class name and the base trust level this is the
    // least an IInspectable can answer.
    HRESULT STDMETHODCALLTYPE GetIids(ULONG *count, IID **iids) override
    {
        *count = 0;
        *iids = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING *name) override
    {
        *name = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel *level) override
    {
        *level = BaseTrust;
        return S_OK;
    }
};

using Items = std::vector<Ref<IStorageItem>>;

// Walks its own copy of the items. m_next is the index of the current item and equals the size
// once the walk is over.
class ItemIterator : public Inspectable<IStorageItemIterator> {
public:
    explicit ItemIterator(Items items) : Inspectable(kStorageItemIterator), m_items(std::move(items)) {}
    HRESULT STDMETHODCALLTYPE get_Current(IStorageItem **current) override
    {
        // There is no current item past the end, nor in an empty list, so the call fails instead
        // of reading outside the vector.
        if (m_next >= m_items.size())
            return HRESULT(0x8000000BL); // E_BOUNDS
        *current = m_items[m_next].get();
        (*current)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_HasCurrent(boolean *hasCurrent) override
    {
        *hasCurrent = m_next < m_items.size();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE MoveNext(boolean *hasCurrent) override
    {
        // Stops at the end however often it is called. With two items the index goes from 0 to 1
        // and reports true, then to 2 and reports false, and stays there.
        if (m_next < m_items.size())
            ++m_next;
        return get_HasCurrent(hasCurrent);
    }
    HRESULT STDMETHODCALLTYPE GetMany(UINT32 capacity, IStorageItem **items, UINT32 *actual) override
    {
        // Copies from the current position and moves past what was copied. With three items and
        // room for two, the first call gives two, the second one and the third none, all with
        // S_OK.
        UINT32 n = 0;
        for (; n < capacity && m_next < m_items.size(); ++n, ++m_next) {
            items[n] = m_items[m_next].get();
            // Each pointer copied out needs a reference of its own, as the receiver releases them
            // one by one.
            items[n]->AddRef();
        }
        *actual = n;
        return S_OK;
    }

private:
    Items m_items;
    size_t m_next = 0;
};

class ItemList : public Inspectable<IStorageItemIterable> {
public:
    explicit ItemList(Items items) : Inspectable(kStorageItemIterable), m_items(std::move(items)) {}
    // Each call makes a new iterator with its own copy of the items, so several walks do not
    // disturb each other. The count of 1 from new passes to the caller.
    HRESULT STDMETHODCALLTYPE First(IStorageItemIterator **first) override
    {
        *first = new ItemIterator(m_items);
        return S_OK;
    }

private:
    Items m_items;
};

// ---- One share ---------------------------------------------------------------------------

// Resolves the files one by one and hands them with the text to the request, then lets the
// sheet go on.
class Filling {
public:
    // Must be created with new, since finish() deletes the object. It holds the request, package
    // and deferral itself because files may still be resolving after the handler's Invoke has
    // returned.
    Filling(Ref<IDataRequest> request, Ref<IDataPackage> package, Ref<IDataRequestDeferral> deferral, QStringList paths)
        : m_request(std::move(request)), m_package(std::move(package)), m_deferral(std::move(deferral)),
          m_paths(std::move(paths))
    {
    }

    // Resolves the next file, or finishes. Called again from each completion.
    void next(IStorageFileStatics *files)
    {
        // The number of items resolved so far is also the index of the next path. With three
        // paths, indexes 0, 1 and 2 are resolved in turn, and the fourth call finds 3 equal to 3
        // and finishes. The items thus keep the order of the paths.
        if (m_items.size() == size_t(m_paths.size())) {
            finish(true);
            return;
        }
        Ref<IStorageFileOperation> operation;
        // GetFileFromPathAsync takes paths with backslashes, while Qt's have forward slashes.
        const HString path(QDir::toNativeSeparators(m_paths.at(qsizetype(m_items.size()))));
        if (FAILED(files->GetFileFromPathAsync(path.get(), operation.out()))) {
            // This object is gone after finish(), so the return must follow at once.
            finish(false);
            return;
        }
        // The completion keeps its own reference to the factory, as the one in
        // RequestHandler::Invoke is released when that call returns.
        const Ref<IStorageFileCompletedHandler> completion(new Completion(this, retain(files)));
        // An operation that is already done may call the completion at once, and that may run
        // through to finish(). After a successful call nothing here may touch a member.
        if (FAILED(operation->put_Completed(completion.get())))
            finish(false);
    }

    void resolved(IStorageFileOperation *operation, AsyncStatus status, IStorageFileStatics *files)
    {
        Ref<IInspectable> file;
        Ref<IStorageItem> item;
        // The checks depend on their order: the result may be fetched only from a completed
        // operation, and only a file that is there can be asked for its IStorageItem. One failing
        // file ends the whole share, so the sheet never gets part of the list.
        if (status != Completed || FAILED(operation->GetResults(file.out())) || !file
            || FAILED(file->QueryInterface(kIStorageItem, reinterpret_cast<void **>(item.out())))) {
            finish(false);
            return;
        }
        m_items.push_back(item);
        // Must come last, since next() may finish and delete this object.
        next(files);
    }

private:
    class Completion : public Object<IStorageFileCompletedHandler> {
    public:
        // The pointer to the Filling is not owned. It stays valid because one file is resolved at
        // a time and the Filling is deleted only when no further completion is awaited.
        Completion(Filling *filling, Ref<IStorageFileStatics> files)
            : Object(kStorageFileCompletedHandler), m_filling(filling), m_files(std::move(files))
        {
        }
        HRESULT STDMETHODCALLTYPE Invoke(IStorageFileOperation *operation, AsyncStatus status) override
        {
            m_filling->resolved(operation, status, m_files.get());
            // S_OK even when the file failed: resolved() has already told the request.
            return S_OK;
        }

    private:
        Filling *m_filling;
        Ref<IStorageFileStatics> m_files;
    };

    // The single end of a Filling, for success and failure alike. The caller must return without
    // using the object again.
    void finish(bool ok)
    {
        if (ok) {
            // The Ref gives up our reference at the end of the block; the package holds its own
            // for as long as it needs the list.
            Ref<IStorageItemIterable> list(new ItemList(m_items));
            m_package->SetStorageItemsReadOnly(list.get());
        } else {
            const HString why(fromUtf8("Filerna kunde inte lämnas över."));
            m_request->FailWithDisplayText(why.get());
        }
        // Comes after the items or the failure text are set, because completing lets the system
        // use the request. Without it the sheet would keep waiting.
        m_deferral->Complete();
        delete this;
    }

    Ref<IDataRequest> m_request;
    Ref<IDataPackage> m_package;
    Ref<IDataRequestDeferral> m_deferral;
    QStringList m_paths;
    Items m_items;
};

// What the next request of the window is filled with.
struct Payload {
    QStringList paths;
    QString text;
};

// The request comes on the window's own thread, the one that set the payload.
class RequestHandler : public Object<IDataRequestedHandler> {
public:
    // Answers the window's requests for something to share. set() stores what to offer, and Invoke
    // later fills the package: title and text at once, the files through a Filling.
    RequestHandler() : Object(kDataRequestedHandler) {}
    void set(Payload payload) { m_payload = std::move(payload); }
    HRESULT STDMETHODCALLTYPE Invoke(IDataTransferManager *, IDataRequestedEventArgs *args) override
    {
        // Works on a copy, so a later set() does not change what this request is filled with.
        const Payload payload = m_payload;
        Ref<IDataRequest> request;
        Ref<IDataPackage> package;
        Ref<IDataPackagePropertySet> properties;
        // No deferral has been taken yet, so returning an error is enough to end the request here.
        if (FAILED(args->get_Request(request.out())) || FAILED(request->get_Data(package.out()))
            || FAILED(package->get_Properties(properties.out())))
            return E_FAIL;
        // The sheet refuses a package without a title.
        const HString title(payload.text.isEmpty() ? fromUtf8("Plocktorn") : payload.text);
        properties->put_Title(title.get());
        // An empty text is left out, so that the package offers only the files.
        if (!payload.text.isEmpty()) {
            const HString text(payload.text);
            package->SetText(text.get());
        }
        Ref<IStorageFileStatics> files;
        const HString className(fromUtf8("Windows.Storage.StorageFile"));
        Ref<IDataRequestDeferral> deferral;
        // The factory comes first: if it fails, no deferral has been taken that would need
        // completing.
        if (FAILED(
                RoGetActivationFactory(className.get(), kIStorageFileStatics, reinterpret_cast<void **>(files.out())))
            || FAILED(request->GetDeferral(deferral.out()))) {
            const HString why(fromUtf8("Filerna kunde inte lämnas över."));
            // The user is told through the sheet, so the call itself counts as handled and returns
            // S_OK.
            request->FailWithDisplayText(why.get());
            return S_OK;
        }
        // Deletes itself once the files are handed over or have failed.
        (new Filling(request, package, deferral, payload.paths))->next(files.get());
        // The files may still be resolving at this point; the deferral held by the Filling keeps
        // the request open until they are done.
        return S_OK;
    }

private:
    Payload m_payload;
};

// The app's top-level window, whose sheet it is.
HWND appWindow()
{
    // The focused window is preferred. When none has focus, the first visible top-level window is
    // taken, and with none visible the share fails with a message.
    QWindow *window = QGuiApplication::focusWindow();
    if (!window) {
        for (QWindow *candidate : QGuiApplication::topLevelWindows()) {
            if (candidate->isVisible()) {
                window = candidate;
                break;
            }
        }
    }
    if (!window)
        throw AppError(fromUtf8("Inget fönster att visa delningen i."));
    const HWND own = reinterpret_cast<HWND>(window->winId());
    // The focused window may be embedded in another one, so the walk goes up to the outermost
    // parent. If that gives nothing, the window's own handle is used.
    const HWND root = GetAncestor(own, GA_ROOT);
    return root ? root : own;
}

// Opens the share sheet in two steps: share() stores the payload in the handler and asks for the
// sheet, and the system then calls the handler to collect it. The handler is registered with one
// window at a time and moves along when the app's window changes.
class WindowsFileSharer : public FileSharer {
public:
    QString share(const QStringList &paths, const QString &text) override
    {
        if (paths.isEmpty())
            throw AppError(fromUtf8("Det finns inga filer att dela."));
        // Throws when there is no window, before anything is registered or stored.
        const HWND window = appWindow();
        Ref<IDataTransferManagerInterop> interop;
        const HString className(fromUtf8("Windows.ApplicationModel.DataTransfer.DataTransferManager"));
        check(RoGetActivationFactory(className.get(), kIDataTransferManagerInterop,
                                     reinterpret_cast<void **>(interop.out())),
              "DataTransferManager");
        // One handler per window, registered once; each share gives it what to offer.
        if (window != m_window) {
            Ref<IDataTransferManager> manager;
            check(interop->GetForWindow(window, kIDataTransferManager, reinterpret_cast<void **>(manager.out())),
                  "GetForWindow");
            // The old registration goes first, because the next call overwrites the token needed
            // to remove it.
            if (m_manager)
                m_manager->remove_DataRequested(m_token);
            check(manager->add_DataRequested(m_handler.get(), &m_token), "DataRequested");
            m_manager = manager;
            m_window = window;
        }
        // Set before the sheet is asked for, since the request that reads it may come as soon as
        // the sheet opens. It replaces whatever an earlier share left there.
        m_handler->set(Payload{paths, text});
        check(interop->ShowShareUIForWindow(window), "ShowShareUIForWindow");
        return QString(); // the sheet itself says where the files go
    }

private:
    // Takes over the count of 1 from new. The same handler serves whichever window is registered,
    // and the reference held here keeps it alive between shares.
    Ref<RequestHandler> m_handler{new RequestHandler};
    Ref<IDataTransferManager> m_manager;
    EventRegistrationToken m_token{};
    // Null before the first share, so that any window differs from it and gets the handler
    // registered.
    HWND m_window = nullptr;
};

} // namespace

FileSharer &windowsShareSheet()
{
    // One sharer for the whole run, so the registration and its token outlive each single share.
    static WindowsFileSharer sharer;
    return sharer;
}
