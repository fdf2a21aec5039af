#pragma once

#include "Export.h"
#include "models/PendingFind.h"
#include "screens/DialogController.h"
#include "screens/ListRequest.h"
#include "screens/Screen.h"
#include "services/Workspace.h"
#include "views/RowModel.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QUrl>

// What the user says about photos added from files: the kind, whether the object
// came home and an optional asking price.
class PLOCKTORN_EXPORT CaptureForm : public DialogController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the upload queue")
    Q_PROPERTY(QString photosText READ photosText CONSTANT)
    Q_PROPERTY(QStringList kindOptions READ kindOptions CONSTANT)
    Q_PROPERTY(int kindIndex READ kindIndex WRITE setKindIndex NOTIFY changed)
    Q_PROPERTY(QStringList purchaseOptions READ purchaseOptions CONSTANT)
    Q_PROPERTY(int purchaseIndex READ purchaseIndex WRITE setPurchaseIndex NOTIFY changed)
    Q_PROPERTY(QString askingPrice READ askingPrice WRITE setAskingPrice NOTIFY changed)
    Q_PROPERTY(QString priceError READ priceError NOTIFY changed)
public:
    explicit CaptureForm(int photoCount = 0, QObject *parent = nullptr);

    QString photosText() const;
    QStringList kindOptions() const;
    int kindIndex() const { return m_kindIndex; }
    void setKindIndex(int index) { update(m_kindIndex, index); }
    QStringList purchaseOptions() const;
    int purchaseIndex() const { return m_purchaseIndex; }
    void setPurchaseIndex(int index) { update(m_purchaseIndex, index); }
    QString askingPrice() const { return m_askingPrice; }
    void setAskingPrice(const QString &text) { update(m_askingPrice, text); }
    QString priceError() const;
    bool canAccept() const override { return priceError().isEmpty(); }

    QString kind() const;
    QString purchaseState() const;

private:
    int m_photoCount;
    int m_kindIndex = 0;
    int m_purchaseIndex = 0;
    QString m_askingPrice;
};

// "Uppladdningskö": the signed-in user's captures waiting on this computer, their
// state, and a button that uploads them now. While any run is in progress it shows
// which capture and which photo is being sent.
class PLOCKTORN_EXPORT QueueScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the home screen")
    Q_PROPERTY(RowModel *rows READ rows CONSTANT)
    Q_PROPERTY(LoadStatus::Value status READ status NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
    Q_PROPERTY(bool syncing READ syncing NOTIFY changed)
    Q_PROPERTY(QString syncLabel READ syncLabel NOTIFY changed)
    Q_PROPERTY(QString runError READ runError NOTIFY changed)
    Q_PROPERTY(QString progressText READ progressText NOTIFY changed)
    Q_PROPERTY(double photoFraction READ photoFraction NOTIFY changed)
    Q_PROPERTY(bool importing READ importing NOTIFY changed)
    Q_PROPERTY(QString addLabel READ addLabel CONSTANT)
public:
    QueueScreen(WorkspacePtr workspace, const UiServices &ui, QObject *parent = nullptr);

    QString title() const override;
    QString page() const override { return QStringLiteral("QueuePage"); }

    RowModel *rows() { return &m_rows; }
    bool loading() const { return m_request.loading(); }
    bool empty() const { return !loading() && !m_request.failed() && m_entries.isEmpty(); }
    // A queue that does not read is said in the red line above the list, not here.
    LoadStatus::Value status() const
    {
        return loading() ? LoadStatus::Loading : empty() ? LoadStatus::Empty : LoadStatus::Ready;
    }
    QString emptyText() const { return QStringLiteral("Kön är tom."); }
    // A run of this screen, or any other run of the app (the home screen's tick).
    bool syncing() const;
    QString syncLabel() const;
    QString runError() const { return m_runError; }
    // Empty while nothing is being sent.
    QString progressText() const;
    double photoFraction() const { return m_fraction; }
    bool importing() const { return m_importing; }
    QString addLabel() const { return QStringLiteral("Lägg till fynd från bilder…"); }
    const QList<PendingFind> &entries() const { return m_entries; }

    Q_INVOKABLE void syncNow() { launch(_syncNow()); }
    // "Ta bort ur kön": after a confirmation that names it, the entry leaves the queue
    // and the app's own copies of its photos are deleted. When its find is already on the
    // server, the question says so and offers to move the find to the trash as well.
    Q_INVOKABLE void removeEntry(const QString &localId) { launch(_removeEntry(localId)); }
    Q_INVOKABLE void addFromImages() { launch(_addFromImages()); }
    // Photos dropped onto the page.
    Q_INVOKABLE void addDropped(const QList<QUrl> &urls);

    // Reads the queue again and waits for it.
    QCoro::Task<> _load()
    {
        reload();
        return m_request.loaded();
    }
    QCoro::Task<> _syncNow();
    QCoro::Task<> _removeEntry(QString localId);
    QCoro::Task<> _addFromImages();
    QCoro::Task<> _addPhotos(QStringList paths);

    // Asks for kind, purchase state and price, then adds the photos as one capture.
    // False when the user cancelled. Also used for photos dropped onto the home screen.
    static QCoro::Task<bool> importPhotos(UiServices ui, LocalQueueService queue, QStringList paths);
    // The local files among dropped URLs.
    static QStringList localFiles(const QList<QUrl> &urls);

    // The "ConfirmDialog" of "Ta bort ur kön", opening on "Avbryt". With a find on the server
    // also "alternativeLabel" "Behåll fyndet"; "acceptLabel" then moves the find to the trash.
    static QVariantMap removeQuestion(const PendingFind &entry);
    static QString _stateLabel(const PendingFind &entry);
    // "{photos} bild(er) · {kind}", the entry's title.
    static QString entryTitle(const PendingFind &entry);
    // "image", "missing" (no photos) or "broken" (the file cannot be read).
    static QString photoState(const PendingFind &entry);

Q_SIGNALS:
    void changed();

protected:
    void start() override { reload(); }

private:
    // Only the first read shows the spinner; later ones keep the list on display.
    void reload();
    // The signed-in user's entries: another user's captures are not shown.
    static QCoro::Task<QList<PendingFind>> read(WorkspacePtr workspace, LocalQueueService queue);
    void showEntries(QList<PendingFind> entries);
    void showRows();
    void clearProgress();
    void setRunError(const QString &text);

    WorkspacePtr m_workspace;
    LocalQueueService m_queue;
    QList<PendingFind> m_entries;
    QHash<QString, QString> m_photoStates;
    RowModel m_rows{{"title", "subtitle", "detail", "price", "photo", "photoState", "photoName", "hasError", "sending",
                     "photoText", "fraction", "localId", "removable"}};
    ListRequest<QList<PendingFind>> m_request{ListRequestBase::OnFailure::Keep};
    bool m_syncing = false;
    bool m_importing = false;
    bool m_removing = false;
    QString m_runError;
    // The entry being sent by any run, and its photo.
    QString m_activeId;
    int m_activeIndex = 0;
    int m_activeCount = 0;
    int m_photo = -1;
    int m_photoCount = 0;
    double m_fraction = 0.0;
};
