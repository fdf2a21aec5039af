/*
 * Runs the editing of one sale draft: it loads the draft and the find's images, fills the form
 * from the JSON, turns the form back into JSON to save, and copies, shares or marks the ad as
 * sold. Loaded data and server answers both go through m_request and land in loadFinished, which
 * either refills the whole form or, with keepTyped set, takes over the draft and its images but
 * leaves the typed fields alone. A snapshot taken after a full fill is what later tells an edited
 * form from an untouched one. The coroutines copy what they need before awaiting and ask a
 * ScreenGuard afterwards, because the screen can close while a request runs. Saving, generating
 * and sharing each hold a busy flag that turns away a second start.
 */
#include "screens/SaleDraftScreen.h"

#include "models/Errors.h"
#include "models/Formats.h"
#include "models/JsonRead.h"
#include "models/Labels.h"
#include "models/ShownText.h"
#include "models/Utf8.h"
#include "platform/Clipboard.h"
#include "platform/FileShare.h"
#include "services/ApiService.h"

#include <QDir>
#include <QJsonArray>

#include <cmath>

namespace {

// A member's text form; missing or null gives the empty text.
QString textOf(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isUndefined() || value.isNull() ? QString() : jsonread::textForm(value);
}

// A number written with no decimals (149.6 as "150"); anything else gives the empty text.
QString wholeText(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isDouble() ? formats::wholeKronor(value.toDouble()) : QString();
}

// Text that does not read as a number becomes none, just like a blank field. The JSON alone cannot
// tell the two apart, which is why typingProblem looks at the text itself before a save.
Json decimal(const QString &text)
{
    return Json(formats::readDecimal(text));
}

Json integer(const QString &text)
{
    return Json(formats::readWholeNumber(text));
}

// Only a JSON object counts as a test result; a missing key, null or any other kind of value means
// there is none.
std::optional<QJsonObject> testResultOf(const QJsonObject &draft)
{
    const QJsonValue result = draft.value(QStringLiteral("tradera_test_result"));
    return result.isObject() ? std::optional<QJsonObject>(result.toObject()) : std::nullopt;
}

// The draft's chosen images in their order.
QList<qint64> imageIdsOf(const QJsonObject &draft)
{
    QList<qint64> ids;
    for (const QJsonValue &image : draft.value(QStringLiteral("images")).toArray()) {
        const QJsonValue id = image.toObject().value(QStringLiteral("id"));
        // Entries without a numeric id are skipped, so the list can be shorter than the draft's
        // array, but the order is kept.
        if (id.isDouble())
            ids.append(qint64(id.toDouble()));
    }
    return ids;
}

// Blank text is sent as null, not as an empty string. The title, description, condition text and
// category hint do not go through here and are sent as empty strings when blank.
Json textOrNull(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? Json() : Json(trimmed);
}

} // namespace

// ---- Fields ----------------------------------------------------------------------------

const QList<SaleDraftFields::Entry> &SaleDraftFields::entries()
{
    // Ties each server key to its member. Both byKey and shown walk this table, so a field left
    // out of it can neither be set by key nor be prepared for display. The list is built once, on
    // first use.
    static const QList<Entry> list{
        {"title", &SaleDraftFields::title},
        {"description", &SaleDraftFields::description},
        {"condition_text", &SaleDraftFields::conditionText},
        {"category_hint", &SaleDraftFields::categoryHint},
        {"suggested_price", &SaleDraftFields::suggestedPrice},
        {"tradera_category_id", &SaleDraftFields::categoryId},
        {"tradera_category_name", &SaleDraftFields::categoryName},
        {"tradera_duration", &SaleDraftFields::duration},
        {"tradera_buy_it_now_price", &SaleDraftFields::buyItNowPrice},
        {"tradera_payment_option_id", &SaleDraftFields::paymentOptionId},
        {"tradera_shipping_provider_id", &SaleDraftFields::shippingProviderId},
        {"tradera_shipping_product_id", &SaleDraftFields::shippingProductId},
        {"tradera_shipping_cost", &SaleDraftFields::shippingCost},
        {"tradera_package_weight_g", &SaleDraftFields::packageWeight},
        {"tradera_package_length_cm", &SaleDraftFields::packageLength},
        {"tradera_package_width_cm", &SaleDraftFields::packageWidth},
        {"tradera_package_height_cm", &SaleDraftFields::packageHeight},
        {"tradera_condition_term", &SaleDraftFields::conditionTerm},
    };
    return list;
}

// The pointer leads into this object, so it is good only as long as the object is. An unknown key
// gives nullptr, which callers must check.
QString *SaleDraftFields::byKey(const QString &key)
{
    for (const Entry &entry : entries()) {
        if (key == QLatin1String(entry.key))
            return &(this->*entry.field);
    }
    return nullptr;
}

QString SaleDraftFields::valueOf(const QString &key) const
{
    // The cast lets the const method share the lookup in byKey; the pointer is only read through
    // here. An unknown key gives the empty text.
    QString *field = const_cast<SaleDraftFields *>(this)->byKey(key);
    return field ? *field : QString();
}

SaleDraftFields SaleDraftFields::shown() const
{
    // Works on a copy: the display texts never overwrite the full ones, which are what gets saved
    // and copied.
    SaleDraftFields fields = *this;
    for (const Entry &entry : entries())
        fields.*entry.field = shownField(this->*entry.field);
    return fields;
}

// ---- The screen ------------------------------------------------------------------------

SaleDraftPlatform SaleDraftPlatform::system()
{
    // Static because the returned struct holds only a pointer to it, and that pointer must stay
    // good after this function returns.
    static SystemClipboard clipboard;
    return {&clipboard, &systemFileSharer()};
}

SaleDraftScreen::SaleDraftScreen(WorkspacePtr workspace, qint64 saleId, SaleDraftPlatform platform,
                                 const UiServices &ui, QObject *parent)
    : Screen(ui, parent), m_workspace(std::move(workspace)), m_saleId(saleId), m_platform(platform)
{
    // Everything that arrives through the request, first load or later answer, is applied in
    // loadFinished; the start only makes the page redraw its state.
    connect(&m_request, &ListRequestBase::started, this, &SaleDraftScreen::changed);
    connect(&m_request, &ListRequestBase::finished, this, &SaleDraftScreen::loadFinished);
}

SaleDraftScreen::~SaleDraftScreen()
{
    markClosed();
}

QObject *SaleDraftScreen::client() const
{
    return &m_workspace->api();
}

LoadStatus::Value SaleDraftScreen::status() const
{
    // Judged by the draft held, not by the latest request, so a failed reload after a good load
    // does not count as having nothing.
    return m_request.status(!m_draft);
}

QString SaleDraftScreen::emptyText() const
{
    return QStringLiteral("Säljutkast saknas");
}

QString SaleDraftScreen::_publicId() const
{
    return m_draft ? textOf(*m_draft, QStringLiteral("public_id")) : QString();
}

// Uses only its arguments. The workspace is taken by value, so the coroutine's frame keeps it
// alive over both requests even if the screen goes away in the meantime.
QCoro::Task<SaleDraftScreen::Loaded> SaleDraftScreen::read(WorkspacePtr workspace, qint64 saleId)
{
    Loaded loaded;
    loaded.draft = co_await workspace->api().getSaleDraft(saleId);
    // The images are listed by the find's public id, which is known only from the draft, so the
    // two requests must run one after the other.
    const QString publicId = textOf(loaded.draft, QStringLiteral("public_id"));
    loaded.images = co_await workspace->api().listImages(publicId);
    co_return loaded;
}

QCoro::Task<> SaleDraftScreen::_load(bool silent)
{
    // Only starts the request and waits for it to end; the result is put into the form by
    // loadFinished, not here.
    m_request.load(*this, read(m_workspace, m_saleId), silent);
    co_await m_request.loaded();
}

void SaleDraftScreen::loadFinished()
{
    if (isClosed())
        return;
    // After a failure the draft held so far stays; the page shows the failure instead of
    // the form.
    if (!m_request.failed() && m_request.hasValue()) {
        const Loaded &loaded = m_request.value();
        // Set before the fill, because both ways of filling end in redrawImages, which builds the
        // cards from this list.
        m_findImages = loaded.images;
        if (loaded.keepTyped)
            fillKeepingTyped(loaded.draft);
        else
            fillDraft(loaded.draft);
    }
    Q_EMIT changed();
}

void SaleDraftScreen::takeDraft(const QJsonObject &draft)
{
    // Swaps the draft and carries the find's images over unchanged, since these answers hold only
    // the draft. keepTyped is left at its default, as it is for a first load.
    m_request.replace(Loaded{draft, m_request.value().images});
}

void SaleDraftScreen::fillDraft(const QJsonObject &draft)
{
    m_draft = draft;
    _fill(draft);
    // The snapshot is read back from the form after _fill, not from the draft's JSON. Defaults
    // that _fill puts in therefore do not count as edits: a draft without a duration shows 7 for
    // an auction, and the snapshot says 7 too.
    m_filledFields = fieldState();
    m_filledImageIds = m_selectedImageIds;
}

// Takes over the draft, its test result and its images without touching the text fields.
// m_filledFields stays as it was, so typed text still counts as unsaved, while the image snapshot
// moves on because the server already has that selection.
void SaleDraftScreen::fillKeepingTyped(const QJsonObject &draft)
{
    m_draft = draft;
    m_testResult = testResultOf(draft);
    m_selectedImageIds = imageIdsOf(draft);
    m_filledImageIds = m_selectedImageIds;
    Q_EMIT fieldsChanged();
    redrawImages();
}

// Built from what a save would send, so differences that saving drops do not count as edits: "Vas"
// and "Vas " give the same state, since the title is trimmed.
QByteArray SaleDraftScreen::fieldState() const
{
    // Text that is no number would be sent as none, as an empty field is: it still is an edit.
    return _saveFields(std::nullopt).toJson() + typingProblem().toUtf8();
}

QString SaleDraftScreen::leaveQuestion() const
{
    // An empty answer means there is nothing to lose and no question to ask.
    if (!m_draft || unchanged())
        return {};
    return fromUtf8("Ändringarna i säljutkastet har inte sparats och försvinner om du går tillbaka.");
}

QString SaleDraftScreen::_numberText(const QJsonValue &value)
{
    if (!value.isDouble())
        return QString();
    const double number = value.toDouble();
    // Whole numbers are written without decimals, so 1200.0 gives "1200", while 12.5 falls through
    // and gives "12.5". The limit of 1e15 keeps the cast within qint64 and within the range where
    // a double holds every whole number exactly.
    if (std::isfinite(number) && number == std::floor(number) && std::abs(number) < 1e15)
        return QString::number(qint64(number));
    return QString::number(number, 'g', QLocale::FloatingPointShortest);
}

void SaleDraftScreen::_fill(const QJsonObject &draft)
{
    SaleDraftFields &f = m_fields;
    f.title = textOf(draft, QStringLiteral("title"));
    f.description = textOf(draft, QStringLiteral("description"));
    f.conditionText = textOf(draft, QStringLiteral("condition_text"));
    f.categoryHint = textOf(draft, QStringLiteral("category_hint"));
    // Emptied before the amounts below are noted. An entry left from an earlier draft could match
    // the new text and make a save send the old amount.
    m_roundedAmounts.clear();
    f.suggestedPrice = wholeText(draft, QStringLiteral("suggested_price"));
    keepRounded(draft, QStringLiteral("suggested_price"), f.suggestedPrice);
    // Anything but "fixed", a missing type included, is taken as an auction. This must be settled
    // before the duration and the buy-now choice, which both depend on it.
    m_listingType = draft.value(QStringLiteral("listing_type")) == QLatin1String("fixed") ? QStringLiteral("fixed")
                                                                                          : QStringLiteral("auction");
    f.categoryId = textOf(draft, QStringLiteral("tradera_category_id"));
    f.categoryName = textOf(draft, QStringLiteral("tradera_category_name"));
    // Without a stored duration the form starts at 30 for a fixed price and 7 for an auction; a
    // stored one is shown as it is.
    const QJsonValue duration = draft.value(QStringLiteral("tradera_duration"));
    if (duration.isUndefined() || duration.isNull())
        f.duration = m_listingType == QLatin1String("fixed") ? QStringLiteral("30") : QStringLiteral("7");
    else
        f.duration = jsonread::textForm(duration);
    const QJsonValue buyNow = draft.value(QStringLiteral("tradera_buy_it_now_price"));
    // The choice is on only for an auction with a stored price above zero. The price text is
    // filled either way, so a stored 0 shows in the field while the choice is off.
    m_buyItNow = m_listingType == QLatin1String("auction") && buyNow.isDouble() && buyNow.toDouble() > 0;
    f.buyItNowPrice = wholeText(draft, QStringLiteral("tradera_buy_it_now_price"));
    keepRounded(draft, QStringLiteral("tradera_buy_it_now_price"), f.buyItNowPrice);
    f.paymentOptionId = textOf(draft, QStringLiteral("tradera_payment_option_id"));
    f.shippingProviderId = textOf(draft, QStringLiteral("tradera_shipping_provider_id"));
    f.shippingProductId = textOf(draft, QStringLiteral("tradera_shipping_product_id"));
    f.shippingCost = wholeText(draft, QStringLiteral("tradera_shipping_cost"));
    keepRounded(draft, QStringLiteral("tradera_shipping_cost"), f.shippingCost);
    // A stored label wins. A provider without a label gets a text suggesting that shipping options
    // be fetched again, and with neither the label is cleared, which a save sends as none.
    const QString label = textOf(draft, QStringLiteral("tradera_shipping_label"));
    if (!label.trimmed().isEmpty())
        m_shippingLabel = label;
    else if (!f.shippingProviderId.trimmed().isEmpty())
        m_shippingLabel = fromUtf8("Tidigare fraktval – hämta gärna fraktförslag på nytt");
    else
        m_shippingLabel.reset();
    // Package measures keep their decimals, unlike the amounts above, so they need no entry in
    // m_roundedAmounts.
    f.packageWeight = _numberText(draft.value(QStringLiteral("tradera_package_weight_g")));
    f.packageLength = _numberText(draft.value(QStringLiteral("tradera_package_length_cm")));
    f.packageWidth = _numberText(draft.value(QStringLiteral("tradera_package_width_cm")));
    f.packageHeight = _numberText(draft.value(QStringLiteral("tradera_package_height_cm")));
    f.conditionTerm = textOf(draft, QStringLiteral("tradera_condition_term"));
    m_testResult = testResultOf(draft);
    m_selectedImageIds = imageIdsOf(draft);
    Q_EMIT fieldsChanged();
    redrawImages();
    Q_EMIT changed();
}

// Unknown keys, unchanged text and sold drafts are turned away before anything is signalled.
// Stopping on unchanged text also keeps a field that writes back its own value from setting off
// another round of fieldsChanged.
void SaleDraftScreen::setField(const QString &key, const QString &text)
{
    QString *field = m_fields.byKey(key);
    // A cut field's echo leaves the whole text as it was.
    if (!field || *field == text || sold() || shownFieldEcho(*field, text))
        return;
    *field = text;
    Q_EMIT fieldsChanged();
    // A shipping choice never outlives the package it was made for.
    if (key.startsWith(QLatin1String("tradera_package_")))
        _clearSelectedShipping();
}

// ---- Saving ----------------------------------------------------------------------------

void SaleDraftScreen::keepRounded(const QJsonObject &draft, const QString &key, const QString &shown)
{
    // Remembers the exact amount beside its rounded text: a stored 149.6 shown as "150" is kept as
    // the pair "150" and 149.6. A draft without a number leaves no entry, and amount then reads
    // the text instead.
    const QJsonValue value = draft.value(key);
    if (value.isDouble())
        m_roundedAmounts.insert(key, {shown, value.toDouble()});
}

Json SaleDraftScreen::amount(const QString &key, const QString &text) const
{
    // A field still showing the rounded stored amount sends that amount, not its rounding.
    const auto kept = m_roundedAmounts.constFind(key);
    // With 149.6 stored and "150" shown, an untouched field sends 149.6, while "151" fails the
    // match and is sent as 151. Without this, opening and saving a draft would round its prices.
    if (kept != m_roundedAmounts.constEnd() && kept->shown == text)
        return Json(kept->stored);
    return decimal(text);
}

// Builds the whole form as the server's fields, both for sending and for the snapshot in
// fieldState. Anything added here therefore also counts when the form is checked for edits.
Json SaleDraftScreen::_saveFields(const std::optional<QString> &status) const
{
    const SaleDraftFields &f = m_fields;
    // The buy-now choice counts only for an auction. When it does not count, the price is sent as
    // null even if its field still holds text.
    const bool buyNow = m_listingType == QLatin1String("auction") && m_buyItNow;
    Json fields = Json::object({
        {QStringLiteral("title"), f.title.trimmed()},
        {QStringLiteral("description"), f.description.trimmed()},
        {QStringLiteral("condition_text"), f.conditionText.trimmed()},
        {QStringLiteral("category_hint"), f.categoryHint.trimmed()},
        {QStringLiteral("suggested_price"), amount(QStringLiteral("suggested_price"), f.suggestedPrice)},
        {QStringLiteral("listing_type"), m_listingType},
        {QStringLiteral("tradera_category_id"), integer(f.categoryId)},
        {QStringLiteral("tradera_category_name"), textOrNull(f.categoryName)},
        {QStringLiteral("tradera_duration"), integer(f.duration)},
        {QStringLiteral("tradera_buy_it_now_price"),
         buyNow ? amount(QStringLiteral("tradera_buy_it_now_price"), f.buyItNowPrice) : Json()},
        {QStringLiteral("tradera_payment_option_id"), integer(f.paymentOptionId)},
        {QStringLiteral("tradera_shipping_provider_id"), integer(f.shippingProviderId)},
        {QStringLiteral("tradera_shipping_product_id"), integer(f.shippingProductId)},
        {QStringLiteral("tradera_shipping_cost"), amount(QStringLiteral("tradera_shipping_cost"), f.shippingCost)},
        {QStringLiteral("tradera_shipping_label"), Json(m_shippingLabel)},
        {QStringLiteral("tradera_package_weight_g"), decimal(f.packageWeight)},
        {QStringLiteral("tradera_package_length_cm"), decimal(f.packageLength)},
        {QStringLiteral("tradera_package_width_cm"), decimal(f.packageWidth)},
        {QStringLiteral("tradera_package_height_cm"), decimal(f.packageHeight)},
        {QStringLiteral("tradera_condition_term"), textOrNull(f.conditionTerm)},
    });
    // The status key is left out unless a status is asked for, so an ordinary save does not
    // mention it.
    if (status)
        fields.set(QStringLiteral("status"), *status);
    return fields;
}

// Gives the message for the first field whose text is neither blank nor a number, or the empty
// text if there is none. It also feeds fieldState, so typing "abc" into an empty price field
// counts as an edit although both would be sent as none.
QString SaleDraftScreen::typingProblem() const
{
    const SaleDraftFields &f = m_fields;
    const bool buyNow = m_listingType == QLatin1String("auction") && m_buyItNow;
    // A null pointer means the field is passed over: a buy-now price that is switched off is sent
    // as null anyway, so its text must not stop a save.
    const QList<std::pair<const char *, const QString *>> typed{
        {"Prisförslag", &f.suggestedPrice},
        {"Köp nu-pris", buyNow ? &f.buyItNowPrice : nullptr},
        {"Vikt inkl. emballage", &f.packageWeight},
        {"Längd", &f.packageLength},
        {"Bredd", &f.packageWidth},
        {"Höjd", &f.packageHeight},
    };
    for (const auto &[label, text] : typed) {
        if (text && !formats::isBlankOrDecimal(*text))
            return formats::notANumber(fromUtf8(label));
    }
    return {};
}

// Answers true only when both the fields and the image list were stored and the screen is still
// there; _sharePackage relies on this before it fetches the package.
QCoro::Task<bool> SaleDraftScreen::_save(bool showMessage, std::optional<QString> status)
{
    if (m_saving || !editable())
        co_return false;
    // A typed number the server would be sent as none is said, and nothing is sent.
    const QString problem = typingProblem();
    if (!problem.isEmpty()) {
        ui().messages->show(problem);
        co_return false;
    }
    ScreenGuard guard(this);
    BusyScope busy(this, m_saving, &SaleDraftScreen::busyChanged);
    // Everything the requests need is copied before the first await. Both then describe the form
    // as it was when the save began, and neither reads a member of a screen that may be gone.
    const WorkspacePtr workspace = m_workspace;
    const qint64 saleId = m_saleId;
    Json fields = _saveFields(status);
    const QList<qint64> imageIds = m_selectedImageIds;
    try {
        co_await workspace->api().updateSaleDraft(saleId, std::move(fields));
        // The fields are saved even when the image list then fails; nothing is undone.
        const QJsonObject answer = co_await workspace->api().updateSaleImages(saleId, imageIds);
        if (guard.gone())
            co_return false;
        // The draft is taken from the second answer, which comes after both the fields and the
        // images have been stored.
        takeDraft(answer);
        if (showMessage) {
            // An absent status equals neither text, so an ordinary save ends at the general
            // message.
            const QString message = status == QLatin1String("ready") ? fromUtf8("Annonsen är markerad som redo.")
                : status == QLatin1String("published")               ? fromUtf8("Annonsen är markerad som aktiv.")
                                                                     : fromUtf8("Säljutkastet är sparat.");
            ui().messages->show(message);
        }
        co_return true;
    } catch (...) {
        // A failure that arrives after the screen has gone is swallowed, since there is no page
        // left to show it on.
        if (guard)
            ui().messages->show(::errorText(std::current_exception()));
        co_return false;
    }
}

// Awaits a task and drops its yes or no, turning it into one without a result.
QCoro::Task<> SaleDraftScreen::discard(QCoro::Task<bool> task)
{
    co_await std::move(task);
}

// ---- Generation, copying, the source analysis ------------------------------------------

QCoro::Task<> SaleDraftScreen::_generate()
{
    if (m_generating || !editable())
        co_return;
    ScreenGuard guard(this);
    BusyScope busy(this, m_generating, &SaleDraftScreen::busyChanged);
    const WorkspacePtr workspace = m_workspace;
    const QString publicId = _publicId();
    try {
        const QJsonObject answer = co_await workspace->api().generateSaleDraft(publicId);
        if (guard.gone())
            co_return;
        // The answer replaces the draft in the same way as after a save, so the fields are filled
        // again from the generated texts.
        takeDraft(answer);
        ui().messages->show(fromUtf8("Nytt annonsutkast skapat från fyndets bilder och analyser."));
    } catch (...) {
        if (guard)
            ui().messages->show(::errorText(std::current_exception()));
    }
}

void SaleDraftScreen::_copy(const QString &text, const QString &label)
{
    if (m_platform.clipboard)
        m_platform.clipboard->setText(text);
    if (!isClosed())
        ui().messages->show(label + fromUtf8(" kopierad."));
}

void SaleDraftScreen::copy(const QString &what)
{
    // Copies from the full analysis texts, not from source(), whose texts are prepared for
    // display. A name that matches none of the cases copies nothing.
    const SaleSourceSection section = _sourceAnalysisSection();
    if (what == QLatin1String("title"))
        _copy(m_fields.title.trimmed(), fromUtf8("Rubriken"));
    else if (what == QLatin1String("description"))
        _copy(m_fields.description.trimmed(), fromUtf8("Beskrivningen"));
    else if (what == QLatin1String("full"))
        _copy(_fullText(), fromUtf8("Annonsen"));
    else if (what == QLatin1String("quick"))
        _copy(section.quick, fromUtf8("Snabbkollen"));
    else if (what == QLatin1String("deep"))
        _copy(section.deep, fromUtf8("Den fördjupade analysen"));
}

QString SaleDraftScreen::_fullText() const
{
    // Title "Vas", description "Blå" and price "150" give "Vas", a blank line, "Blå", a blank line
    // and "Prisförslag: 150 kr". Blank extras add no lines, and the final trim removes the empty
    // lines left by a missing title or description.
    QStringList lines{m_fields.title.trimmed(), QString(), m_fields.description.trimmed()};
    const auto add = [&lines](const QString &prefix, const QString &field, const QString &suffix = QString()) {
        const QString value = field.trimmed();
        if (!value.isEmpty())
            lines << QString() << prefix + value + suffix;
    };
    add(fromUtf8("Skick: "), m_fields.conditionText);
    add(fromUtf8("Kategoriförslag: "), m_fields.categoryHint);
    add(fromUtf8("Prisförslag: "), m_fields.suggestedPrice, fromUtf8(" kr"));
    return lines.join(QLatin1Char('\n')).trimmed();
}

SaleSourceSection SaleDraftScreen::source() const
{
    // The display form of the section: visible is decided on the full texts, and only then are the
    // two texts passed through shownText.
    SaleSourceSection section = _sourceAnalysisSection();
    section.quick = shownText(section.quick);
    section.deep = shownText(section.deep);
    return section;
}

SaleSourceSection SaleDraftScreen::_sourceAnalysisSection() const
{
    SaleSourceSection section;
    if (!m_draft)
        return section;
    section.quick = textOf(*m_draft, QStringLiteral("source_quick_summary")).trimmed();
    section.deep = textOf(*m_draft, QStringLiteral("source_full_analysis")).trimmed();
    // Both texts are trimmed first, so an analysis of nothing but spaces does not make the section
    // visible.
    section.visible = !section.quick.isEmpty() || !section.deep.isEmpty();
    return section;
}

void SaleDraftScreen::_appendSourceAnalysis(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || !editable())
        return;
    const QString addition = fromUtf8("Fördjupad information:\n") + trimmed;
    const QString description = m_fields.description.trimmed();
    // Goes through setField, so the change is signalled like typing and stays unsaved until the
    // next save. An existing description is kept and the addition follows after one blank line.
    setField(QStringLiteral("description"),
             description.isEmpty() ? addition : description + fromUtf8("\n\n") + addition);
    Q_EMIT descriptionAppended();
}

// ---- Texts -----------------------------------------------------------------------------

QString SaleDraftScreen::statusChip() const
{
    const std::optional<QString> value
        = m_draft ? jsonread::optionalText(*m_draft, QStringLiteral("status")) : std::nullopt;
    return fromUtf8("Status: ") + labels::saleStatus(value);
}

// False while no draft is held. setField refuses every change once this is true.
bool SaleDraftScreen::sold() const
{
    return m_draft && m_draft->value(QStringLiteral("status")) == QLatin1String("sold");
}

QString SaleDraftScreen::soldText() const
{
    if (!sold())
        return QString();
    const QJsonValue price = m_draft->value(QStringLiteral("source_sale_price"));
    const QJsonValue purchase = m_draft->value(QStringLiteral("source_purchase_price"));
    // A missing sale price is written as 0 kr, whereas a missing purchase price is said in words,
    // so that it is not read as a free find.
    QString text = fromUtf8("Sålt för %1 kr").arg(formats::wholeKronor(price.isDouble() ? price.toDouble() : 0));
    if (purchase.isDouble())
        text += fromUtf8(" · inköp %1 kr").arg(formats::wholeKronor(purchase.toDouble()));
    else
        text += fromUtf8(" · inköpspris saknas");
    return text;
}

QString SaleDraftScreen::closingNote() const
{
    return fromUtf8("Tradera-kontot kopplas under Inställningar. Testläget ovan kan inte publicera en annons; skarp "
                    "publicering kommer först efter att testkedjan är verifierad.");
}

// ---- Ad images -------------------------------------------------------------------------

void SaleDraftScreen::_toggleImage(qint64 imageId, bool selected)
{
    if (!editable())
        return;
    // A newly chosen image goes last, and choosing it twice adds it only once. Removing one closes
    // the gap, so the images after it move up a number.
    if (selected && !m_selectedImageIds.contains(imageId))
        m_selectedImageIds.append(imageId);
    else if (!selected)
        m_selectedImageIds.removeAll(imageId);
    redrawImages();
}

void SaleDraftScreen::_moveImage(qint64 imageId, int step)
{
    // An image that is not chosen gives position -1 and is turned away below, as is a step past
    // either end; QList::move needs both indexes to be valid. With 7, 9, 4 chosen, moving 9 by -1
    // goes from position 1 to 0 and gives 9, 7, 4.
    const qsizetype position = m_selectedImageIds.indexOf(imageId);
    const qsizetype target = position + step;
    if (!editable() || position < 0 || target < 0 || target >= m_selectedImageIds.size())
        return;
    m_selectedImageIds.move(position, target);
    redrawImages();
}

void SaleDraftScreen::redrawImages()
{
    const QList<qint64> &chosen = m_selectedImageIds;
    Q_EMIT changed();
    // The cards follow the order of the find's images, while the number on a card follows the
    // chosen order. The last two values tell whether the image can move earlier or later: with 7
    // and 9 chosen, 9 has position 1, reads "Annonsbild 2", and can move earlier but not later.
    m_imageCards.setRows(m_findImages, [&chosen](const QJsonObject &image) {
        const QJsonValue idValue = image.value(QStringLiteral("id"));
        const qint64 id = idValue.isDouble() ? qint64(idValue.toDouble()) : 0;
        const qsizetype position = chosen.indexOf(id);
        const bool selected = position >= 0;
        return RowModel::Row{QString::number(id),
                             {id, selected,
                              selected ? QStringLiteral("Annonsbild %1").arg(position + 1) : fromUtf8("Inte vald"),
                              selected && position > 0, selected && position < chosen.size() - 1}};
    });
}

// Uploads one picked photo to the find, then adds it to the ad's images. The upload's own answer
// is not used; the new image is found by comparing the find's images before and after.
QCoro::Task<> SaleDraftScreen::_addSaleImage()
{
    if (!editable())
        co_return;
    ScreenGuard guard(this);
    const WorkspacePtr workspace = m_workspace;
    const qint64 saleId = m_saleId;
    const QStringList picked = co_await ui().images->pickImages(false);
    if (guard.gone() || picked.isEmpty())
        co_return;
    // The ids known before the upload. If they are 7 and 9 and the new listing holds 7, 9 and 12,
    // only 12 is added to the selection; an older image the user left out stays out.
    QList<qint64> known;
    for (const QJsonObject &image : m_findImages)
        known.append(jsonread::optionalNumberAsInteger(image, QStringLiteral("id")).value_or(0));
    const QString publicId = _publicId();
    try {
        // A photo for the sale only: the find's quick check is not run again.
        co_await workspace->api().uploadImage(publicId, picked.first(), std::nullopt, false);
        const QList<QJsonObject> images = co_await workspace->api().listImages(publicId);
        if (guard.gone())
            co_return;
        // Starts from the current selection and sends the complete list, so choices made in the
        // form but not yet saved are stored along with the new image.
        QList<qint64> ids = m_selectedImageIds;
        for (const QJsonObject &image : images) {
            const qint64 id = jsonread::optionalNumberAsInteger(image, QStringLiteral("id")).value_or(0);
            if (!known.contains(id) && !ids.contains(id))
                ids.append(id);
        }
        const QJsonObject answer = co_await workspace->api().updateSaleImages(saleId, ids);
        if (guard.gone())
            co_return;
        // Only the images: what is typed and not saved stays in the form.
        m_request.replace(Loaded{answer, images, true});
        ui().messages->show(fromUtf8("Säljbilden är tillagd utan att starta om Snabbkollen."));
    } catch (...) {
        if (guard)
            ui().messages->show(::errorText(std::current_exception()));
    }
}

// ---- Sharing and the sale --------------------------------------------------------------

QString SaleDraftScreen::_shareDir() const
{
    return freshShareFolder(QDir::tempPath(), QStringLiteral("plocktorn_sale_%1").arg(m_saleId));
}

void SaleDraftScreen::handOver(const QStringList &paths, const QString &text)
{
    // The sharer answers with a text for the user, or an empty one when there is nothing to say.
    const QString note = m_platform.sharer->share(paths, text);
    if (!note.isEmpty())
        ui().messages->show(note);
}

QCoro::Task<> SaleDraftScreen::_shareImages()
{
    if (m_sharing || m_selectedImageIds.isEmpty())
        co_return;
    ScreenGuard guard(this);
    BusyScope busy(this, m_sharing, &SaleDraftScreen::busyChanged);
    const WorkspacePtr workspace = m_workspace;
    // The selection is copied because it can change while the images are being fetched, and the
    // loop goes by index.
    const QList<qint64> ids = m_selectedImageIds;
    const QString publicId = _publicId();
    const QString text = m_fields.title.trimmed();
    try {
        const QString folder = _shareDir();
        QStringList paths;
        // Images are fetched one at a time in ad order and numbered from 1 with two digits, so the
        // first becomes 01_annonsbild.jpg and the tenth 10_annonsbild.jpg. The padding keeps the
        // files in ad order when sorted by name.
        for (qsizetype i = 0; i < ids.size(); ++i) {
            const QByteArray bytes = co_await workspace->api().imageBytes(publicId, ids.at(i));
            if (guard.gone())
                co_return;
            // Whatever the format, under the name the package uses.
            paths.append(
                QDir(folder).filePath(QStringLiteral("%1_annonsbild.jpg").arg(i + 1, 2, 10, QLatin1Char('0'))));
            writeNewFile(paths.last(), bytes);
        }
        handOver(paths, text);
    } catch (...) {
        if (guard)
            ui().messages->show(fromUtf8("Kunde inte dela bilderna: ") + ::errorText(std::current_exception()));
    }
}

QCoro::Task<> SaleDraftScreen::_sharePackage()
{
    if (m_sharing)
        co_return;
    ScreenGuard guard(this);
    const WorkspacePtr workspace = m_workspace;
    const qint64 saleId = m_saleId;
    // The package is built from the draft as saved: only edits need a save first (and a
    // sold draft, which takes none, is never saved).
    if (!unchanged()) {
        const bool saved = co_await _save(false);
        // The busy flag is not yet set during the save, so another share may have started
        // meanwhile; m_sharing is therefore checked again. A failed save has already given its own
        // message.
        if (!saved || guard.gone() || m_sharing)
            co_return;
    }
    // Taken only after the save, so sharing shows as busy while the package is fetched and handed
    // over, not while the draft is saved.
    BusyScope busy(this, m_sharing, &SaleDraftScreen::busyChanged);
    try {
        const QByteArray package = co_await workspace->api().salePackage(saleId);
        if (guard.gone())
            co_return;
        const QString folder = _shareDir();
        const QString path = QDir(folder).filePath(QStringLiteral("Plocktorn_annonspaket_%1.zip").arg(saleId));
        writeNewFile(path, package);
        handOver(QStringList{path}, fromUtf8("Plocktorn annonspaket"));
    } catch (...) {
        if (guard)
            ui().messages->show(fromUtf8("Kunde inte dela annonspaketet: ") + ::errorText(std::current_exception()));
    }
}

QCoro::Task<> SaleDraftScreen::_markSold()
{
    if (!editable())
        co_return;
    ScreenGuard guard(this);
    const WorkspacePtr workspace = m_workspace;
    const qint64 saleId = m_saleId;
    // The form must outlive the dialog, since its fields are read after the await.
    const DialogState<SaleSoldForm> form(new SaleSoldForm(ui().messages));
    // The price idea as typed, saved or not; the costs as the server gave them.
    form->setSalePrice(m_fields.suggestedPrice);
    form->setPlatformFee(textOf(*m_draft, QStringLiteral("platform_fee")));
    form->setShippingCost(textOf(*m_draft, QStringLiteral("seller_shipping_cost")));
    form->setOtherCosts(textOf(*m_draft, QStringLiteral("other_costs")));
    const bool accepted = co_await DialogController::show(*ui().dialogs, QStringLiteral("SaleSoldDialog"), form.get());
    if (guard.gone() || !accepted)
        co_return;
    // The dialog closes only once every field reads; a form accepted otherwise is not sent.
    const QString problem = form->problem();
    if (!problem.isEmpty()) {
        ui().messages->show(problem);
        co_return;
    }
    // The price holds a value here, because problem() reports a sale price that does not read;
    // that is what allows *price below. A blank cost stays empty and is passed on as not given,
    // not as 0.
    const std::optional<double> price = formats::readDecimal(form->salePrice());
    const std::optional<double> fee = formats::readDecimal(form->platformFee());
    const std::optional<double> shipping = formats::readDecimal(form->shippingCost());
    const std::optional<double> other = formats::readDecimal(form->otherCosts());
    try {
        const QJsonObject answer = co_await workspace->api().markSaleSold(saleId, *price, fee, shipping, other);
        if (guard.gone())
            co_return;
        // The answer carries the new status, so sold() and soldText() follow from the draft once
        // it has been taken over.
        takeDraft(answer);
    } catch (...) {
        // Said, not dropped: the page would otherwise just stay as it was.
        if (guard)
            ui().messages->show(::errorText(std::current_exception()));
    }
}

QString SaleSoldForm::problem() const
{
    // The sale price is required, so a blank one is a problem here, while the costs below may be
    // blank and fail only on text that is no number. The first problem found is the one reported.
    if (!formats::readDecimal(m_salePrice))
        return formats::notANumber(fromUtf8("Försäljningspris"));
    const QList<std::pair<const char *, const QString *>> costs{
        {"Tradera/plattformsavgift", &m_platformFee},
        {"Egen fraktkostnad", &m_shippingCost},
        {"Övriga kostnader", &m_otherCosts},
    };
    for (const auto &[label, text] : costs) {
        if (!formats::isBlankOrDecimal(*text))
            return formats::notANumber(fromUtf8(label));
    }
    return {};
}

bool SaleSoldForm::submit()
{
    // The same check runs again in _markSold after the dialog closes, so both places agree on what
    // counts as a complete form.
    return passes(m_messages, problem());
}
