#pragma once

#include "Export.h"
#include "models/Json.h"
#include "screens/DialogController.h"
#include "screens/ListRequest.h"
#include "screens/LoadStatus.h"
#include "screens/SaleDraftSections.h"
#include "screens/SaleMarketplace.h"
#include "screens/SaleShipping.h"
#include "screens/Screen.h"
#include "services/Workspace.h"
#include "views/RowModel.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

class Clipboard;
class FileSharer;

// The platform services the editor uses; all must outlive it.
struct PLOCKTORN_EXPORT SaleDraftPlatform {
    Clipboard *clipboard = nullptr;
    FileSharer *sharer = nullptr;
    // The system's own, made once for the whole program.
    static SaleDraftPlatform system();
};

// "Säljutkast": one sale draft's advertisement text, price idea, marketplace settings and
// ad images. Every server answer that carries the draft is filled into the form, replacing
// what was typed, but for adding an image and the listing test, which leave the typed fields
// alone. The marketplace test and the package and shipping choice build on the
// same fields and state (`fields()`, `listingType()`, `buyItNow()`, `shippingLabel()`).
class PLOCKTORN_EXPORT SaleDraftScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened from the find detail and the sales lists")
    Q_PROPERTY(QObject *client READ client CONSTANT)
    Q_PROPERTY(QString publicId READ _publicId NOTIFY changed)
    Q_PROPERTY(LoadStatus::Value status READ status NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
    Q_PROPERTY(SaleDraftFields fields READ shownFields NOTIFY fieldsChanged)
    Q_PROPERTY(QString statusChip READ statusChip NOTIFY changed)
    Q_PROPERTY(bool sold READ sold NOTIFY changed)
    Q_PROPERTY(bool editable READ editable NOTIFY changed)
    Q_PROPERTY(QString soldText READ soldText NOTIFY changed)
    Q_PROPERTY(SaleSourceSection source READ source NOTIFY changed)
    Q_PROPERTY(RowModel *imageCards READ imageCards CONSTANT)
    Q_PROPERTY(bool saving READ saving NOTIFY busyChanged)
    Q_PROPERTY(bool generating READ generating NOTIFY busyChanged)
    Q_PROPERTY(bool sharing READ sharing NOTIFY busyChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY changed)
    Q_PROPERTY(QString closingNote READ closingNote CONSTANT)
    Q_PROPERTY(bool fetchingShipping READ fetchingShipping NOTIFY busyChanged)
    Q_PROPERTY(QString shippingIntro READ shippingIntro CONSTANT)
    Q_PROPERTY(QString shippingLine READ shippingLine NOTIFY changed)
    // The marketplace section.
    Q_PROPERTY(SaleMarketSection market READ market NOTIFY fieldsChanged)
    Q_PROPERTY(QStringList listingTypeOptions READ listingTypeOptions CONSTANT)
    Q_PROPERTY(QStringList durationOptions READ durationOptions CONSTANT)
    Q_PROPERTY(bool testing READ testing NOTIFY busyChanged)
public:
    SaleDraftScreen(WorkspacePtr workspace, qint64 saleId, SaleDraftPlatform platform, const UiServices &ui,
                    QObject *parent = nullptr);
    ~SaleDraftScreen() override;

    QString title() const override { return QStringLiteral("Säljutkast"); }
    // Asked before going back while the form holds what the last answer did not.
    QString leaveQuestion() const override;
    QString page() const override { return QStringLiteral("SaleDraftPage"); }

    QObject *client() const;
    qint64 saleId() const { return m_saleId; }
    LoadStatus::Value status() const;
    QString errorText() const { return m_request.failed() ? m_request.error() : QString(); }
    QString emptyText() const;

    const std::optional<QJsonObject> &draft() const { return m_draft; }
    const QList<QJsonObject> &findImages() const { return m_findImages; }
    const QList<qint64> &selectedImageIds() const { return m_selectedImageIds; }
    const SaleDraftFields &fields() const { return m_fields; }
    SaleDraftFields shownFields() const { return m_fields.shown(); }
    // "auction" or "fixed".
    const QString &listingType() const { return m_listingType; }
    bool buyItNow() const { return m_buyItNow; }
    const std::optional<QString> &shippingLabel() const { return m_shippingLabel; }
    const std::optional<QJsonObject> &testResult() const { return m_testResult; }

    QString statusChip() const;
    bool sold() const;
    // A loaded draft that is not sold. The server refuses every change of a sold one (its
    // text, images, status, a new AI text), so the page offers none: only copying and
    // sharing what was sold.
    bool editable() const { return m_draft && !sold(); }
    QString soldText() const;
    SaleSourceSection source() const;
    RowModel *imageCards() { return &m_imageCards; }
    bool saving() const { return m_saving; }
    bool generating() const { return m_generating; }
    bool sharing() const { return m_sharing; }
    bool hasSelection() const { return !m_selectedImageIds.isEmpty(); }
    QString closingNote() const;
    bool fetchingShipping() const { return m_fetchingShipping; }
    QString shippingIntro() const;
    // "Vald frakt: {label}", or empty while nothing is chosen.
    QString shippingLine() const;

    // The shipping calculator's page unless the preferences name another (https only).
    static inline const QString shippingCalculatorKey = QStringLiteral("tradera_shipping_calculator_url");
    static inline const QString defaultShippingCalculatorUrl
        = QStringLiteral("https://www.tradera.com/support/fraktkalkylator");
    static QUrl shippingCalculatorUrl();
    SaleMarketSection market() const;
    QStringList listingTypeOptions() const { return SaleMarketSection::listingTypeLabels(); }
    QStringList durationOptions() const { return SaleMarketSection::durationLabels(); }
    bool testing() const { return m_testing; }

    // What the page runs. A field is named by its draft member ("title", "condition_text").
    Q_INVOKABLE void setField(const QString &key, const QString &text);
    Q_INVOKABLE void reload() { launch(_load()); }
    Q_INVOKABLE void save() { launch(discard(_save())); }
    Q_INVOKABLE void markReady() { launch(discard(_save(true, QStringLiteral("ready")))); }
    Q_INVOKABLE void markPublished() { launch(discard(_save(true, QStringLiteral("published")))); }
    Q_INVOKABLE void generate() { launch(_generate()); }
    // "title", "description", "full", "quick" or "deep": the copy buttons.
    Q_INVOKABLE void copy(const QString &what);
    Q_INVOKABLE void appendSourceAnalysis() { _appendSourceAnalysis(_sourceAnalysisSection().deep); }
    Q_INVOKABLE void toggleImage(qint64 imageId, bool selected) { _toggleImage(imageId, selected); }
    Q_INVOKABLE void moveImage(qint64 imageId, int step) { _moveImage(imageId, step); }
    Q_INVOKABLE void addSaleImage() { launch(_addSaleImage()); }
    Q_INVOKABLE void shareImages() { launch(_shareImages()); }
    Q_INVOKABLE void sharePackage() { launch(_sharePackage()); }
    Q_INVOKABLE void markSold() { launch(_markSold()); }
    Q_INVOKABLE void pickShippingSuggestion() { launch(_pickShippingSuggestion()); }
    Q_INVOKABLE void openTraderaShippingCalculator() { _openTraderaShippingCalculator(); }
    // The marketplace section: indexes into the drop-downs' options.
    Q_INVOKABLE void chooseListingType(int index);
    Q_INVOKABLE void chooseDuration(int index);
    Q_INVOKABLE void setBuyItNow(bool on);
    Q_INVOKABLE void searchCategory() { launch(_searchTraderaCategory()); }
    Q_INVOKABLE void chooseCondition() { launch(_chooseTraderaCondition()); }
    Q_INVOKABLE void testAgainstTradera() { launch(_testAgainstTradera()); }

    // The operations, awaitable for tests.
    QCoro::Task<> _load(bool silent = false);
    void _fill(const QJsonObject &draft);
    static QString _numberText(const QJsonValue &value);
    // The object the save sends, in the order the server is given it.
    Json _saveFields(const std::optional<QString> &status) const;
    QCoro::Task<bool> _save(bool showMessage = true, std::optional<QString> status = std::nullopt);
    QCoro::Task<> _generate();
    void _copy(const QString &text, const QString &label);
    QString _fullText() const;
    SaleSourceSection _sourceAnalysisSection() const;
    void _appendSourceAnalysis(const QString &text);
    QString _publicId() const;
    void _toggleImage(qint64 imageId, bool selected);
    void _moveImage(qint64 imageId, int step);
    QCoro::Task<> _addSaleImage();
    // The folder "plocktorn_sale_{id}" in the temporary folder, emptied.
    QString _shareDir() const;
    QCoro::Task<> _shareImages();
    QCoro::Task<> _sharePackage();
    QCoro::Task<> _markSold();
    // Forgets the chosen shipping (ids, price, label); without `redraw` the caller redraws.
    void _clearSelectedShipping(bool redraw = true);
    QCoro::Task<> _pickShippingSuggestion();
    void _openTraderaShippingCalculator();
    // "auction" or "fixed", with the duration and buy-it-now rules that go with the choice.
    void _setListingType(const QString &type);
    QCoro::Task<> _searchTraderaCategory();
    QCoro::Task<> _chooseTraderaCondition();
    QCoro::Task<> _testAgainstTradera();

    // Tests await the load under way.
    QCoro::Task<> loaded() { return m_request.loaded(); }

Q_SIGNALS:
    void changed();
    void fieldsChanged();
    void busyChanged();
    // The description got text at its end that the user did not type: its cursor goes there.
    void descriptionAppended();

protected:
    void start() override { reload(); }

private:
    struct Loaded {
        QJsonObject draft;
        QList<QJsonObject> images;
        // The answer of a change that leaves the typed fields alone (adding an image, the
        // listing test): the draft's images and test result are shown, what is typed stays.
        bool keepTyped = false;
    };
    static QCoro::Task<Loaded> read(WorkspacePtr workspace, qint64 saleId);
    static QCoro::Task<> discard(QCoro::Task<bool> task);
    void loadFinished();
    // A change's answer that carries the draft: it becomes the request's answer, so a
    // read under way cannot bring back an older one.
    void takeDraft(const QJsonObject &draft);
    // The request's answer: held and filled into the form.
    void fillDraft(const QJsonObject &draft);
    // Such an answer of a change that leaves the typed fields alone.
    void fillKeepingTyped(const QJsonObject &draft);
    void redrawImages();
    void keepRounded(const QJsonObject &draft, const QString &key, const QString &shown);
    // The first typed number field a save would send as none although it holds text; empty
    // when every one reads.
    QString typingProblem() const;
    // An amount field as a save sends it.
    Json amount(const QString &key, const QString &text) const;
    // What a save would send of the fields now.
    QByteArray fieldState() const;
    // The form holds what the last server answer filled in, nothing else.
    bool unchanged() const { return fieldState() == m_filledFields && m_selectedImageIds == m_filledImageIds; }
    // Gives the written files to the platform's sharing; says where they went when it tells.
    void handOver(const QStringList &paths, const QString &text);
    // The shipping dialogs; each stores what the user chose.
    QCoro::Task<> chooseShipping(ShippingOffer offer);
    QCoro::Task<> explainNoShipping(ShippingOffer offer);
    QCoro::Task<> askShippingPrice(ShippingOffer offer);
    void setShipping(const QString &providerId, const QString &productId, const QString &cost, const QString &label);

    WorkspacePtr m_workspace;
    qint64 m_saleId;
    SaleDraftPlatform m_platform;
    ListRequest<Loaded> m_request{ListRequestBase::OnFailure::Keep};

    std::optional<QJsonObject> m_draft;
    QList<QJsonObject> m_findImages;
    QList<qint64> m_selectedImageIds;
    QString m_listingType = QStringLiteral("auction");
    bool m_buyItNow = false;
    std::optional<QString> m_shippingLabel;
    std::optional<QJsonObject> m_testResult;
    bool m_saving = false;
    bool m_generating = false;
    bool m_sharing = false;
    bool m_fetchingShipping = false;
    bool m_testing = false;
    SaleDraftFields m_fields;
    // The amounts the form shows rounded to whole kronor, with what the server holds.
    struct RoundedAmount {
        QString shown;
        double stored = 0;
    };
    QHash<QString, RoundedAmount> m_roundedAmounts;
    // What a save would send, as the last server answer filled the form: the fields, and
    // the chosen images in their order.
    QByteArray m_filledFields;
    QList<qint64> m_filledImageIds;

    RowModel m_imageCards{{"imageId", "selected", "label", "canMoveUp", "canMoveDown"}};
};

// "Markera som såld": the sale price and the three optional costs, as typed.
class PLOCKTORN_EXPORT SaleSoldForm : public DialogController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the sale draft editor")
    Q_PROPERTY(QString salePrice READ salePrice WRITE setSalePrice NOTIFY changed)
    Q_PROPERTY(QString platformFee READ platformFee WRITE setPlatformFee NOTIFY changed)
    Q_PROPERTY(QString shippingCost READ shippingCost WRITE setShippingCost NOTIFY changed)
    Q_PROPERTY(QString otherCosts READ otherCosts WRITE setOtherCosts NOTIFY changed)
public:
    explicit SaleSoldForm(MessageService *messages = nullptr, QObject *parent = nullptr)
        : DialogController(parent), m_messages(messages)
    {
    }
    // Why "Spara" cannot close the dialog: the first field, from the top, that is no
    // number (the price) or holds text that is none (the costs); empty when all read.
    QString problem() const;
    // "Spara": true when the dialog may close; otherwise says why and stays.
    Q_INVOKABLE bool submit();

    QString salePrice() const { return m_salePrice; }
    void setSalePrice(const QString &value) { update(m_salePrice, value); }
    QString platformFee() const { return m_platformFee; }
    void setPlatformFee(const QString &value) { update(m_platformFee, value); }
    QString shippingCost() const { return m_shippingCost; }
    void setShippingCost(const QString &value) { update(m_shippingCost, value); }
    QString otherCosts() const { return m_otherCosts; }
    void setOtherCosts(const QString &value) { update(m_otherCosts, value); }

private:
    QString m_salePrice;
    QString m_platformFee;
    QString m_shippingCost;
    QString m_otherCosts;
    MessageService *m_messages;
};
