#pragma once

#include "Export.h"
#include "models/FindItem.h"
#include "screens/DialogController.h"
#include "screens/FindDetailSections.h"
#include "screens/ListRequest.h"
#include "screens/LoadStatus.h"
#include "screens/OfflineStatus.h"
#include "screens/Screen.h"
#include "services/Workspace.h"
#include "views/RowModel.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

class ApiService;

// One find with its photos and the live state of its analyses. Every change goes to
// the server, whose answer replaces the screen's copy. While the quick check or the
// deep analysis is queued or running, the screen reloads itself quietly.
class PLOCKTORN_EXPORT FindDetailScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened from the home screen and the finds list")
    Q_PROPERTY(QObject *client READ client CONSTANT)
    // The kept reads shown while the server cannot be reached.
    Q_PROPERTY(OfflineStatus *offline READ offline CONSTANT)
    Q_PROPERTY(QString publicId READ publicId CONSTANT)
    Q_PROPERTY(LoadStatus::Value status READ status NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool hasFind READ hasFind NOTIFY changed)
    Q_PROPERTY(QString noFindText READ noFindText CONSTANT)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(bool favorite READ favorite NOTIFY changed)
    Q_PROPERTY(QString favoriteTip READ favoriteTip NOTIFY changed)
    // Photos.
    Q_PROPERTY(RowModel *images READ images CONSTANT)
    Q_PROPERTY(QString imageChip READ imageChip NOTIFY changed)
    Q_PROPERTY(bool canAddImage READ canAddImage NOTIFY changed)
    // Quick check and headline.
    Q_PROPERTY(QuickJobSection quickJob READ quickJob NOTIFY changed)
    Q_PROPERTY(QString headline READ headline NOTIFY changed)
    Q_PROPERTY(QString categoryLine READ categoryLine NOTIFY changed)
    Q_PROPERTY(QString multiObjectLine READ multiObjectLine NOTIFY changed)
    Q_PROPERTY(QString verdictLine READ verdictLine NOTIFY changed)
    Q_PROPERTY(QString quickSummary READ quickSummary NOTIFY changed)
    Q_PROPERTY(AiRunInfo quickRun READ quickRun NOTIFY changed)
    Q_PROPERTY(QString estimateLine READ estimateLine NOTIFY changed)
    Q_PROPERTY(QString askingLine READ askingLine NOTIFY changed)
    // Place and economy.
    Q_PROPERTY(PlaceSection place READ place NOTIFY changed)
    // Scouting and the single-object choice.
    Q_PROPERTY(bool scoutingVisible READ scoutingVisible NOTIFY changed)
    Q_PROPERTY(QString scoutingChip READ scoutingChip NOTIFY changed)
    Q_PROPERTY(QString scoutingNote READ scoutingNote CONSTANT)
    Q_PROPERTY(RowModel *candidates READ candidates CONSTANT)
    Q_PROPERTY(bool singleObjectVisible READ singleObjectVisible NOTIFY changed)
    Q_PROPERTY(bool singleObject READ singleObject NOTIFY changed)
    Q_PROPERTY(QString singleObjectSubtitle READ singleObjectSubtitle NOTIFY changed)
    // Deep analysis, history, components.
    Q_PROPERTY(DeepSection deep READ deep NOTIFY changed)
    Q_PROPERTY(AiRunInfo deepRun READ deepRun NOTIFY changed)
    Q_PROPERTY(QString historySubtitle READ historySubtitle NOTIFY changed)
    Q_PROPERTY(RowModel *history READ history CONSTANT)
    Q_PROPERTY(RowModel *components READ components CONSTANT)
    // Sale and workshop.
    Q_PROPERTY(bool saleVisible READ saleVisible NOTIFY changed)
    Q_PROPERTY(bool openingSale READ openingSale NOTIFY changed)
    Q_PROPERTY(bool workshopVisible READ workshopVisible NOTIFY changed)
    Q_PROPERTY(bool sendingToWorkshop READ sendingToWorkshop NOTIFY changed)
public:
    // Makes the sale draft editor "Öppna" shows, from the draft's id; without one, the
    // editor with the system's clipboard and sharing.
    using SaleOpener = std::function<Screen *(qint64 saleId)>;

    FindDetailScreen(WorkspacePtr workspace, QString publicId, const UiServices &ui, QObject *parent = nullptr);
    FindDetailScreen(WorkspacePtr workspace, QString publicId, SaleOpener openSale, const UiServices &ui,
                     QObject *parent = nullptr);
    ~FindDetailScreen() override;

    // Two seconds between ticks. Being constexpr it stays 2000 whatever setPollIntervalForTests()
    // is given, so code that must follow the test setting can't read the interval from here.
    static constexpr int pollIntervalMs = 2000;
    // Tests shorten the polling interval.
    static void setPollIntervalForTests(int ms);

    QString title() const override;
    QString page() const override { return QStringLiteral("FindDetailPage"); }

    QObject *client() const;
    OfflineStatus *offline() { return &m_offline; }
    QString publicId() const { return m_publicId; }
    bool loading() const { return m_request.loading(); }
    QString errorText() const { return m_request.failed() ? m_request.error() : QString(); }
    bool hasFind() const { return m_find.has_value(); }
    LoadStatus::Value status() const { return m_request.status(!hasFind()); }
    QString noFindText() const { return QStringLiteral("Fyndet kunde inte läsas."); }
    bool saving() const { return m_saving; }
    bool favorite() const { return m_find && m_find->isFavorite; }
    QString favoriteTip() const;
    bool polling() const { return m_pollTimer != nullptr; }
    // True once the find has been moved to the trash: the list below reloads.
    bool result() const { return m_result; }

    // Points at a member, so the address stays the same for the screen's whole life and the
    // property can be CONSTANT. New photos reach the page through the model's rows, not through a
    // new pointer. The other three row models work the same way.
    RowModel *images() { return &m_imageRows; }
    // Counts m_images rather than the rows of the model, and gives "0", not an empty text, when
    // there are none.
    QString imageChip() const { return QString::number(m_images.size()); }
    // Needs a held find that is not a multi-object one, the same condition as saleVisible();
    // before the first find arrives both are false.
    bool canAddImage() const { return m_find && !m_find->isMultiObject; }
    // Returned by value, as are the place and deep sections and the run cards: the page holds a
    // snapshot that goes stale until changed() makes it read again.
    QuickJobSection quickJob() const;
    QString headline() const;
    QString categoryLine() const;
    QString multiObjectLine() const;
    QString verdictLine() const;
    QString quickSummary() const;
    AiRunInfo quickRun() const;
    QString estimateLine() const;
    QString askingLine() const;

    PlaceSection place() const;

    bool scoutingVisible() const;
    QString scoutingChip() const;
    QString scoutingNote() const;
    RowModel *candidates() { return &m_candidateRows; }
    bool singleObjectVisible() const;
    bool singleObject() const { return m_find && m_find->singleObjectOverride; }
    QString singleObjectSubtitle() const;

    DeepSection deep() const;
    AiRunInfo deepRun() const;
    QString historySubtitle() const;
    RowModel *history() { return &m_historyRows; }
    RowModel *components() { return &m_componentRows; }

    bool saleVisible() const { return m_find && !m_find->isMultiObject; }
    bool openingSale() const { return m_openingSale; }
    bool workshopVisible() const;
    bool sendingToWorkshop() const { return m_sendingToWorkshop; }

    // What the page runs.
    Q_INVOKABLE void reload() { launch(_load(false)); }
    // Like the other invokables this returns nothing to the page. The outcome, good or bad, shows
    // only in the properties once changed() is emitted.
    Q_INVOKABLE void toggleFavorite() { launch(_toggleFavorite()); }
    Q_INVOKABLE void trash() { launch(_trash()); }
    Q_INVOKABLE void openImage(int index) { launch(_openImage(index)); }
    Q_INVOKABLE void addImage() { launch(_addFindImage()); }
    // The page names a candidate by its id, while the matching coroutine takes the whole JSON
    // object. candidate() bridges the two, and its optional result allows for an id that is not
    // among the held candidates.
    Q_INVOKABLE void candidateDecision(qint64 candidateId, const QString &decision);
    Q_INVOKABLE void analyzeCandidate(qint64 candidateId);
    Q_INVOKABLE void candidateCloseup(qint64 candidateId);
    Q_INVOKABLE void candidateBought(qint64 candidateId);
    Q_INVOKABLE void setSingleObjectOverride(bool enabled) { launch(_setSingleObjectOverride(enabled)); }
    Q_INVOKABLE void ensureDeep(bool force) { launch(_ensureDeep(force)); }
    Q_INVOKABLE void setPurchaseState(const QString &state) { launch(_setPurchaseState(state)); }
    Q_INVOKABLE void setKeep(bool keep) { launch(_setKeep(keep)); }
    Q_INVOKABLE void suggestPlace() { launch(_suggestPlace()); }
    Q_INVOKABLE void editFindData() { launch(_editFindData()); }
    Q_INVOKABLE void openSaleDraft() { launch(_openSaleDraft()); }
    Q_INVOKABLE void sendToWorkshop() { launch(_sendToWorkshop()); }

    // The operations, awaitable for tests.
    QCoro::Task<> _load(bool silent = false);
    // A plain function, not a coroutine: its work is done when it returns, and there is nothing to
    // await.
    void _syncJobPolling();
    // Taken by value on purpose of lifetime: a coroutine copies such a parameter into its own
    // frame, while a reference could dangle after the first suspension, when the caller's object
    // may be gone. The same holds for the candidate objects and texts passed to the coroutines
    // below.
    QCoro::Task<> _saveFind(Json changes);
    QCoro::Task<> _toggleFavorite();
    QCoro::Task<> _trash();
    QCoro::Task<> _openImage(int index);
    QCoro::Task<> _addFindImage();

    QCoro::Task<> _candidateDecision(QJsonObject candidate, QString decision);
    QCoro::Task<> _analyzeCandidate(QJsonObject candidate);
    QCoro::Task<> _candidateCloseup(QJsonObject candidate);
    QCoro::Task<> _candidateBought(QJsonObject candidate);
    QCoro::Task<> _setSingleObjectOverride(bool enabled);

    QCoro::Task<> _ensureDeep(bool force);

    QCoro::Task<> _setPurchaseState(QString state);
    QCoro::Task<> _setKeep(bool keep);
    QCoro::Task<> _suggestPlace();
    QCoro::Task<> _editFindData();
    QCoro::Task<> _openSaleDraft();
    QCoro::Task<> _sendToWorkshop();

    // Refers to the screen's own copy, which a later answer from the server replaces. Code that
    // awaits something in between should copy what it needs instead of keeping the reference.
    const std::optional<FindItem> &find() const { return m_find; }
    // Gives a copy, so it stays valid when the list of candidates is replaced.
    std::optional<QJsonObject> candidate(qint64 candidateId) const;

Q_SIGNALS:
    // Anything on the page may have changed.
    void changed();

protected:
    // The first load is not silent, the same as when the page asks for a reload.
    void start() override { reload(); }

private:
    // The seven reads of a find's page.
    struct Reads {
        FindItem find;
        QList<QJsonObject> images;
        QList<QJsonObject> components;
        QList<QJsonObject> candidates;
        std::optional<QJsonObject> quickJob;
        std::optional<QJsonObject> deepJob;
        QList<QJsonObject> history;
    };
    static QCoro::Task<Reads> read(ApiService &api, QString id);
    // The request's answer, or a change's, is what the page shows.
    void delivered();
    void redraw();
    // Awaits a request answered with the find, which then replaces the held one; a
    // failure is shown. False unless it was stored.
    QCoro::Task<bool> _storeFind(QCoro::Task<FindItem> request);
    void stopPolling();
    int closeupsOf(const QJsonObject &candidate) const;
    void showError(const QString &prefix = QString());

    WorkspacePtr m_workspace;
    OfflineStatus m_offline{*this, m_workspace};
    QString m_publicId;
    SaleOpener m_openSale;
    ListRequest<Reads> m_request{ListRequestBase::OnFailure::Keep};
    // The shown copy of the request's answer, filled only by delivered().
    std::optional<FindItem> m_find;
    QList<QJsonObject> m_images;
    QList<QJsonObject> m_components;
    QList<QJsonObject> m_candidates;
    std::optional<QJsonObject> m_quickJob;
    std::optional<QJsonObject> m_deepJob;
    QList<QJsonObject> m_aiHistory;
    // Has no getter or property of its own, unlike the flags after it.
    bool m_deepRequestRunning = false;
    bool m_saving = false;
    bool m_openingSale = false;
    bool m_sendingToWorkshop = false;
    bool m_result = false;
    // A QPointer turns null by itself when the timer is deleted, which keeps polling() truthful
    // and leaves no dangling pointer.
    QPointer<QTimer> m_pollTimer;

    RowModel m_imageRows{{"photoId"}};
    RowModel m_candidateRows;
    RowModel m_historyRows{{"title", "subtitle", "body"}};
    RowModel m_componentRows;
};

// The dialog "Plats och ekonomi": place, address, what happened to the object, prices.
class PLOCKTORN_EXPORT FindDataForm : public DialogController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the find detail screen")
    Q_PROPERTY(QString placeName READ placeName WRITE setPlaceName NOTIFY changed)
    Q_PROPERTY(QString placeAddress READ placeAddress WRITE setPlaceAddress NOTIFY changed)
    Q_PROPERTY(int stateIndex READ stateIndex WRITE setStateIndex NOTIFY changed)
    Q_PROPERTY(QStringList stateOptions READ stateOptions CONSTANT)
    Q_PROPERTY(QString purchasePrice READ purchasePrice WRITE setPurchasePrice NOTIFY changed)
    Q_PROPERTY(QString salePrice READ salePrice WRITE setSalePrice NOTIFY changed)
public:
    explicit FindDataForm(MessageService *messages = nullptr, QObject *parent = nullptr)
        : DialogController(parent), m_messages(messages)
    {
    }
    static const QStringList &stateValues();

    // Starts from the find: prices in the decimal input form ("150,75").
    void fill(const FindItem &find);
    // The one change "Spara" sends, with all five keys.
    Json changes() const;
    // The first price that holds text but no number; empty when both read or are empty.
    QString problem() const;
    // "Spara": true when the dialog may close; otherwise says why and stays.
    Q_INVOKABLE bool submit();

    QString placeName() const { return m_placeName; }
    // The setters emit nothing themselves. They hand the member and the new value to update(), so
    // a new field should go through it as well.
    void setPlaceName(const QString &value) { update(m_placeName, value); }
    QString placeAddress() const { return m_placeAddress; }
    void setPlaceAddress(const QString &value) { update(m_placeAddress, value); }
    int stateIndex() const { return m_stateIndex; }
    void setStateIndex(int value) { update(m_stateIndex, value); }
    QStringList stateOptions() const;
    // Both prices are held as text, so half-typed input such as "150," can stay in the field; a
    // number is needed only when the changes are put together.
    QString purchasePrice() const { return m_purchasePrice; }
    void setPurchasePrice(const QString &value) { update(m_purchasePrice, value); }
    QString salePrice() const { return m_salePrice; }
    void setSalePrice(const QString &value) { update(m_salePrice, value); }

private:
    QString m_placeName;
    QString m_placeAddress;
    int m_stateIndex = 0;
    QString m_purchasePrice;
    QString m_salePrice;
    MessageService *m_messages;
};
