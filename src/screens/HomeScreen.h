#pragma once

#include "Export.h"
#include "models/AppSettings.h"
#include "models/FindItem.h"
#include "screens/ListRequest.h"
#include "screens/OfflineStatus.h"
#include "screens/Screen.h"
#include "services/WakeOnUpload.h"
#include "services/Workspace.h"
#include "views/RowModel.h"

#include <QCoroTask>
#include <QList>
#include <QTimer>
#include <QUrl>

class SecretStore;

// The signed-in workspace at the bottom of the stack: who is signed in, whether the
// server answers, what waits in the local queue, the counts and the latest finds.
// While it lives it also uploads queued captures every 12 seconds, also while other
// screens cover it.
class PLOCKTORN_EXPORT HomeScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the boot view")
    Q_PROPERTY(bool online READ online NOTIFY changed)
    // "checking" until the first refresh has an answer, then "online" or "offline".
    Q_PROPERTY(QString connection READ connection NOTIFY changed)
    Q_PROPERTY(QString serverLabel READ serverLabel NOTIFY changed)
    Q_PROPERTY(QString heading READ heading CONSTANT)
    Q_PROPERTY(QString chipText READ chipText NOTIFY changed)
    Q_PROPERTY(QString findsLine READ findsLine NOTIFY changed)
    Q_PROPERTY(QString booksLine READ booksLine NOTIFY changed)
    Q_PROPERTY(QString syncTitle READ syncTitle NOTIFY changed)
    Q_PROPERTY(QString syncLine READ syncLine NOTIFY changed)
    // The stored queue does not read: the sync card says why and offers to set it aside.
    Q_PROPERTY(bool queueDamaged READ queueDamaged NOTIFY changed)
    Q_PROPERTY(RowModel *latest READ latest CONSTANT)
    // Said in place of the latest finds while there are none to show.
    Q_PROPERTY(QString latestEmptyText READ latestEmptyText NOTIFY changed)
    // The kept finds shown while the server cannot be reached.
    Q_PROPERTY(OfflineStatus *offline READ offline CONSTANT)
    // Whether the page shows what the first refresh brought (or that refresh has taken
    // longer than a start may wait): the moment the window is shown.
    Q_PROPERTY(bool settled READ settled NOTIFY changed)
    // The client the thumbnails are fetched through.
    Q_PROPERTY(QObject *client READ client CONSTANT)
    Q_PROPERTY(QString drawerName READ drawerName CONSTANT)
    Q_PROPERTY(QString serverUrl READ serverUrl CONSTANT)
    Q_PROPERTY(bool salesExpanded READ salesExpanded WRITE setSalesExpanded NOTIFY salesExpandedChanged)
public:
    static constexpr int tickIntervalMs = 12'000;
    static constexpr int latestShown = 8;

    // Makes the workspace that every screen opened from here shares.
    HomeScreen(const AppSettings &settings, SecretStore &secrets, const UiServices &ui, QObject *parent = nullptr);
    // A home over an existing workspace (tests).
    HomeScreen(WorkspacePtr workspace, const UiServices &ui, QObject *parent = nullptr);

    QString title() const override { return QStringLiteral("Plocktornet"); }
    QString page() const override { return QStringLiteral("HomePage"); }
    const AppSettings &settings() const { return m_workspace->settings(); }
    const WorkspacePtr &workspace() const { return m_workspace; }

    bool online() const { return m_online; }
    QString connection() const;
    QString serverLabel() const;
    QString heading() const;
    QString chipText() const;
    QString findsLine() const;
    QString booksLine() const;
    QString syncTitle() const;
    QString syncLine() const;
    bool queueDamaged() const { return m_queueDamaged; }
    RowModel *latest() { return &m_latest; }
    QString latestEmptyText() const;
    OfflineStatus *offline() { return &m_offline; }
    QObject *client() const;
    QString drawerName() const { return userName(); }
    QString serverUrl() const { return settings().serverUrl; }
    bool salesExpanded() const { return m_salesExpanded; }
    void setSalesExpanded(bool expanded);

    const QList<FindItem> &finds() const { return m_finds; }
    // The signed-in user's captures in the queue, and those of the other users.
    int pendingCount() const { return m_pendingCount; }
    int othersCount() const { return m_othersCount; }
    int bookCount() const { return m_bookCount; }
    bool backgroundSyncRunning() const { return m_backgroundSyncRunning; }
    bool tickTimerActive() const { return m_timer.isActive(); }

    Q_INVOKABLE void refresh() { launch(_refresh()); }
    Q_INVOKABLE void openFinds() { launch(_openFinds()); }
    Q_INVOKABLE void openBooklists() { launch(_openBooklists()); }
    Q_INVOKABLE void openSettings() { launch(_openSettings()); }
    Q_INVOKABLE void openSalesStatistics() { launch(_openSalesStatistics()); }
    Q_INVOKABLE void openSales(const QString &view = QStringLiteral("queue")) { launch(_openSales(view)); }
    Q_INVOKABLE void openQueue() { launch(_openQueue()); }
    Q_INVOKABLE void openFind(const QString &publicId);
    // "Spara undan kön och börja om": after a confirmation the damaged queue's text is
    // written to a file in the app's data folder and the queue starts empty.
    Q_INVOKABLE void setQueueAside() { launch(_setQueueAside()); }
    QCoro::Task<> _setQueueAside();
    // Photos dropped onto the page become one capture in the queue.
    Q_INVOKABLE void addDropped(const QList<QUrl> &urls) { launch(_addDropped(urls)); }
    QCoro::Task<> _addDropped(QList<QUrl> urls);

    QCoro::Task<> _refresh();
    QCoro::Task<> _backgroundTick();
    // Tests give the rule their own probe, wake and clock.
    void setWakeOnUpload(std::unique_ptr<WakeOnUpload> rule);
    QCoro::Task<> _openFinds();
    QCoro::Task<> _openBooklists();
    QCoro::Task<> _openSettings();
    QCoro::Task<> _openSalesStatistics();
    QCoro::Task<> _openSales(QString view);
    QCoro::Task<> _openQueue();
    void _returnToSalesMenu();
    static QString _verdictLabel(const std::optional<QString> &verdict);
    bool settled() const { return m_settled; }
    // How long the first refresh may hold back showing the window.
    static constexpr int settleBoundMs = 400;

Q_SIGNALS:
    void changed();
    void salesExpandedChanged();
    // The page opens its drawer.
    void drawerRequested();

protected:
    void start() override;

private:
    // What one refresh read; a part that could not be read keeps what was shown.
    struct Refreshed {
        int pending = 0;
        // Captures of other users, waiting for their owners.
        int others = 0;
        QString queueError;
        bool queueDamaged = false;
        bool online = false;
        // The finds came from the server, not from what was kept.
        bool live = false;
        // The finds came from what was kept.
        bool kept = false;
        // Kept finds exist but could not be read.
        bool keptUnreadable = false;
        QList<FindItem> finds;
        int books = 0;
    };
    QCoro::Task<Refreshed> read();
    // The request's answer is what the page shows.
    void delivered();
    // The screen of one find, as the home and the finds list open it.
    static Screen *makeFindDetail(const WorkspacePtr &workspace, const QString &publicId, const UiServices &ui);
    // The display name, else the user name; empty when neither says anything.
    QString userName() const;
    // Opens screen on top and refreshes once it has been closed.
    QCoro::Task<> openThenRefresh(Screen *screen);
    // Opens a sales screen; coming back reopens the drawer at the sales group.
    QCoro::Task<> openSalesScreen(Screen *screen);
    void showLatest();
    QCoro::Task<> _firstRefresh();
    void settle();
    // The app has learnt that the server cannot be reached (another screen's probe).
    void reachabilityChanged();
    // The server refused to renew the session: the sign-in page, with the user name kept.
    void sessionEnded();

    WorkspacePtr m_workspace;
    OfflineStatus m_offline{*this, m_workspace};
    std::unique_ptr<WakeOnUpload> m_wakeOnUpload;
    ListRequest<Refreshed> m_request{ListRequestBase::OnFailure::Keep};
    // The shown copy of the request's answer, filled only by delivered().
    QList<FindItem> m_finds;
    RowModel m_latest{{"title", "subtitle", "price", "publicId"}};
    int m_pendingCount = 0;
    int m_othersCount = 0;
    int m_bookCount = 0;
    QString m_queueError;
    bool m_queueDamaged = false;
    bool m_settingQueueAside = false;
    bool m_online = false;
    // A refresh has stored what it learnt: until then nothing is claimed.
    bool m_answered = false;
    // A list of finds, live or kept, has been shown.
    bool m_findsKnown = false;
    // Offline, and the kept finds could not be read.
    bool m_keptUnreadable = false;
    bool m_backgroundSyncRunning = false;
    bool m_salesExpanded = false;
    bool m_settled = false;
    QTimer m_timer;
};
