// The package and shipping choice of the sale draft editor: the four measures, the
// server's suggestions and the three dialogs that turn them into the hidden shipping fields.
#include "models/Errors.h"
#include "models/Formats.h"
#include "models/JsonRead.h"
#include "models/ShownText.h"
#include "models/Utf8.h"
#include "platform/Preferences.h"
#include "platform/UrlOpener.h"
#include "screens/SaleDraftScreen.h"
#include "screens/SaleShipping.h"
#include "services/ApiService.h"

#include <QJsonArray>

#include <cmath>

namespace {

// A member's text form; missing or null gives none.
std::optional<QString> textMember(const QJsonObject &object, const QString &key)
{
    // QJsonObject answers an absent key with Undefined, which is not Null, so both have to be
    // tested for the two cases to end up as none.
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return jsonread::textForm(value);
}

// A number member as an integer; anything else gives none.
std::optional<qint64> integerMember(const QJsonObject &object, const QString &key)
{
    // JSON numbers are doubles in Qt. The cast drops a fraction, so 12.9 gives 12, while a number
    // sent as the string "12" is not a double and gives none.
    const QJsonValue value = object.value(key);
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return std::nullopt;
    return qint64(value.toDouble());
}

// No id becomes an empty string, the same form _clearSelectedShipping leaves in the hidden id
// fields.
QString integerText(const std::optional<qint64> &value)
{
    return value ? QString::number(*value) : QString();
}

// A text member that is there and not blank.
QString filled(const QJsonObject &object, const QString &key)
{
    // Trimming only decides whether the text counts as blank; what is returned keeps its
    // surrounding spaces.
    const QString text = textMember(object, key).value_or(QString());
    return text.trimmed().isEmpty() ? QString() : text;
}

} // namespace

// ---- The answer and its rows -----------------------------------------------------------

ShippingOffer ShippingOffer::fromJson(const QJsonObject &answer)
{
    // Reads leniently: a member that is missing or of the wrong type leaves its part of the offer
    // empty instead of failing. What remains in `items` and `manual` decides in
    // _pickShippingSuggestion which dialog opens.
    ShippingOffer offer;
    for (const QJsonValue &item : answer.value(QStringLiteral("items")).toArray()) {
        // Elements that are no objects are dropped here, so `items` is empty when the array held
        // nothing a row could be made from.
        if (item.isObject())
            offer.items.append(item.toObject());
    }
    const QJsonObject sizeClass = answer.value(QStringLiteral("package_class")).toObject();
    offer.classLabel = textMember(sizeClass, QStringLiteral("label")).value_or(QString());
    for (const QJsonValue &provider : sizeClass.value(QStringLiteral("providers")).toArray()) {
        const QString name = jsonread::textForm(provider);
        // Null is tested on the value itself, so the result does not depend on what text form a
        // null has.
        if (!provider.isNull() && !name.trimmed().isEmpty())
            offer.providers.append(name);
    }
    // Stays unset for anything but an object; without it and without items the user gets only an
    // explanation, not a price dialog.
    const QJsonValue manual = answer.value(QStringLiteral("manual_shipping_option"));
    if (manual.isObject())
        offer.manual = manual.toObject();
    const QJsonValue message = answer.value(QStringLiteral("message"));
    if (message.isString())
        offer.message = message.toString();
    offer.withoutCategory = answer.value(QStringLiteral("fallback_without_category")).toBool(false);
    return offer;
}

// Joins the two limits into one range: "1" and "3" give "1–3", while "2" and "2", or "2" with no
// upper limit, give "2". With no lower limit the result is empty, even when an upper one is there,
// and the row then has no delivery line.
QString ShippingSuggestion::days(const QJsonObject &item)
{
    const std::optional<QString> least = textMember(item, QStringLiteral("delivery_min_weekdays"));
    const std::optional<QString> most = textMember(item, QStringLiteral("delivery_max_weekdays"));
    if (!least)
        return QString();
    if (!most || *most == *least)
        return *least;
    return *least + fromUtf8("–") + *most;
}

// Makes both what a row shows (title, priceText and the other texts) and what choosing it stores
// (providerId, productId, cost, label). The stored half goes through setShipping unchanged.
ShippingSuggestion ShippingSuggestion::fromJson(const QJsonObject &item)
{
    ShippingSuggestion row;
    // Blank parts are left out, so that no dash stands alone.
    QStringList titleParts{filled(item, QStringLiteral("provider"))};
    // The provider's place is never left empty, so a blank provider with the product "X" gives the
    // title "Frakt – X".
    if (titleParts.first().isEmpty())
        titleParts.first() = fromUtf8("Frakt");
    const QString product = filled(item, QStringLiteral("product"));
    if (!product.isEmpty())
        titleParts.append(product);
    row.title = titleParts.join(fromUtf8(" – "));
    row.recommended = item.value(QStringLiteral("recommended")).toBool(false);
    if (row.recommended)
        row.recommendedText = fromUtf8("Rekommenderad (billigast som passar)");
    const QString dayText = days(item);
    if (!dayText.isEmpty())
        row.deliveryText = fromUtf8("Normal leverans: %1 vardagar").arg(dayText);
    QStringList restrictions;
    for (const QJsonValue &restriction : item.value(QStringLiteral("restrictions")).toArray()) {
        const QString text = jsonread::textForm(restriction);
        if (!restriction.isNull() && !text.trimmed().isEmpty())
            restrictions.append(text);
    }
    row.restrictionsText = restrictions.join(fromUtf8(" · "));
    // The price is used twice: with " kr" added for display, and bare as `cost` for the hidden
    // field. A missing price shows as "-" but is stored as an empty cost.
    const std::optional<QString> price = textMember(item, QStringLiteral("price"));
    row.priceText = price ? *price + fromUtf8(" kr") : fromUtf8("-");
    row.providerId = integerText(integerMember(item, QStringLiteral("shipping_provider_id")));
    row.productId = integerText(integerMember(item, QStringLiteral("shipping_product_id")));
    row.cost = price.value_or(QString());
    const QString label = filled(item, QStringLiteral("label"));
    // The server's label wins. Otherwise one is built from the title parts and the price, such as
    // "Frakt – X – 59 kr", or "Frakt – X – -" when there is no price.
    row.label = label.isEmpty() ? (titleParts + QStringList{row.priceText}).join(fromUtf8(" – ")) : label;
    return row;
}

// Whole amounts lose their decimals and others get two: 59.0 gives "59" and 59.5 gives "59.50",
// with a point whatever the locale. The 1e15 limit keeps the cast well inside the range of qint64;
// larger values take the two-decimal form.
QString saleshipping::costText(double price)
{
    if (price == std::floor(price) && std::abs(price) < 1e15)
        return QString::number(qint64(price));
    return QString::number(price, 'f', 2);
}

// ---- The dialogs' controllers ----------------------------------------------------------

ShippingDialogForm::ShippingDialogForm(QString message, std::function<void()> openCalculator, QObject *parent)
    : DialogController(parent), m_message(shownText(message)), m_openCalculator(std::move(openCalculator))
{
}

// Only runs the callback, if there is one; the dialog is neither accepted nor closed by it.
void ShippingDialogForm::openCalculator()
{
    if (m_openCalculator)
        m_openCalculator();
}

namespace {

// The choice dialog's box: the server's explanation, marked when it had no category.
QString choiceNotice(const ShippingOffer &offer)
{
    // A blank message gives no notice at all, even without a category, so "Obs: " never stands
    // alone.
    const QString message = offer.message.value_or(QString());
    if (message.trimmed().isEmpty())
        return QString();
    return offer.withoutCategory ? fromUtf8("Obs: ") + message : message;
}

} // namespace

// Builds the suggestions first and then one row for each, in the same order. A row's index is
// therefore also its index in m_suggestions, which choose() relies on; sorting or filtering only
// one of the two would store another shipping than the one picked.
ShippingChoiceForm::ShippingChoiceForm(const ShippingOffer &offer, std::function<void()> openCalculator,
                                       QObject *parent)
    : ShippingDialogForm(choiceNotice(offer), std::move(openCalculator), parent)
{
    for (const QJsonObject &item : offer.items)
        m_suggestions.append(ShippingSuggestion::fromJson(item));
    std::vector<RowModel::Row> rows;
    for (qsizetype i = 0; i < m_suggestions.size(); ++i) {
        const ShippingSuggestion &row = m_suggestions.at(i);
        // One line of the whole row, put in its last cell. Empty parts are skipped so that no two
        // commas meet: a row with only a title and a price reads "Frakt – X, 59 kr".
        QStringList spoken{row.title};
        for (const QString &line : {row.recommendedText, row.deliveryText, row.restrictionsText, row.priceText}) {
            if (!line.isEmpty())
                spoken.append(line);
        }
        // Titles and restrictions pass through shownText for these cells only; m_suggestions keeps
        // the texts as they were read, and those are what gets stored.
        rows.push_back(
            RowModel::Row{QString::number(i),
                          {shownText(row.title), row.recommended, row.recommendedText, row.deliveryText,
                           shownText(row.restrictionsText), row.priceText, shownText(spoken.join(fromUtf8(", ")))}});
    }
    m_rows.setRows(std::move(rows));
}

// An index outside the list is ignored and leaves the earlier choice standing.
void ShippingChoiceForm::choose(int row)
{
    if (row >= 0 && row < m_suggestions.size())
        m_chosen = row;
}

// Null while nothing is chosen. The pointer leads into this form's own list, so it must not be
// used after the form is gone.
const ShippingSuggestion *ShippingChoiceForm::chosen() const
{
    return m_chosen >= 0 ? &m_suggestions.at(m_chosen) : nullptr;
}

namespace {

// Unlike choiceNotice, this always gives a text: a missing or blank message is replaced by a
// general one.
QString priceMessage(const ShippingOffer &offer)
{
    const QString message = offer.message.value_or(QString());
    return message.trimmed().isEmpty() ? fromUtf8("Tradera API gav inget verifierat fraktpris.") : message;
}

} // namespace

// `price` fills the field from the start; askShippingPrice passes the cost now held, so reopening
// the dialog begins with the earlier price.
ShippingPriceForm::ShippingPriceForm(const ShippingOffer &offer, QString price, MessageService *messages,
                                     std::function<void()> openCalculator, QObject *parent)
    : ShippingDialogForm(priceMessage(offer), std::move(openCalculator), parent), m_classLabel(offer.classLabel),
      m_price(std::move(price)), m_messages(messages)
{
    if (!m_classLabel.isEmpty())
        m_classLine = fromUtf8("Paketstorlek: ") + m_classLabel;
    if (!offer.providers.isEmpty())
        m_providersLine = fromUtf8("Normalt möjliga leverantörer: ") + offer.providers.join(fromUtf8(", "));
    // The ids come only from the manual entry, never from the user. If either is not a number,
    // canAccept() stays false whatever price is typed.
    if (offer.manual) {
        m_providerId = integerMember(*offer.manual, QStringLiteral("shipping_provider_id"));
        m_productId = integerMember(*offer.manual, QStringLiteral("shipping_product_id"));
    }
}

QString ShippingPriceForm::note() const
{
    return fromUtf8("Plocktorn sparar de tekniska frakt-ID:n i bakgrunden. Du behöver bara ange det pris du fått från "
                    "Tradera.");
}

// Gives none for text that does not read as a number and for zero, negative or non-finite values,
// so a caller that gets a value can format it directly.
std::optional<double> ShippingPriceForm::typedPrice() const
{
    const std::optional<double> price = formats::readDecimal(m_price);
    return price && std::isfinite(*price) && *price > 0 ? price : std::nullopt;
}

// The ids count as much as the price: askShippingPrice dereferences all three once submit() has
// returned true.
bool ShippingPriceForm::canAccept() const
{
    return typedPrice() && m_providerId && m_productId;
}

// Run by askShippingPrice too, after the dialog has closed. Without a message service it refuses
// silently.
bool ShippingPriceForm::submit()
{
    if (canAccept())
        return true;
    if (m_messages)
        m_messages->show(fromUtf8("Ange ett giltigt fraktpris större än 0 kr."));
    return false;
}

// ---- The editor's operations -----------------------------------------------------------

QString SaleDraftScreen::shippingIntro() const
{
    return fromUtf8(
        "Ange paketets vikt och mått inklusive emballage. Plocktorn räknar ut Small/Medium/Large och använder "
        "ett verifierat Tradera-pris när API:t ger ett. Om API:t bara ger manuell frakt öppnas Traderas "
        "fraktkalkylator och du fyller endast i priset – tekniska ID:n hålls dolda.");
}

QString SaleDraftScreen::shippingLine() const
{
    // The label is cut for display only here; m_shippingLabel itself keeps the full text.
    if (!m_shippingLabel || m_shippingLabel->trimmed().isEmpty())
        return QString();
    return fromUtf8("Vald frakt: ") + shownText(*m_shippingLabel);
}

QUrl SaleDraftScreen::shippingCalculatorUrl()
{
    QString text;
    // If reading throws, `text` stays empty, the URL made from it is invalid, and the default page
    // is returned below.
    try {
        text = openPreferences()->value(shippingCalculatorKey).toString().trimmed();
    } catch (const std::exception &) {
        // an unreadable store falls back to the built-in page
    }
    // Only a web page: the address is handed to the system, which would open a file or a
    // program as readily.
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty()
        ? url
        : QUrl(defaultShippingCalculatorUrl);
}

void SaleDraftScreen::_openTraderaShippingCalculator()
{
    // Having no opener counts as a failure to open. The message is left out once the screen is
    // closed.
    const bool opened = ui().urls && ui().urls->open(shippingCalculatorUrl());
    if (!opened && !isClosed())
        ui().messages->show(fromUtf8("Kunde inte öppna Traderas fraktkalkylator."));
}

// The two ids, the price and the label describe one choice and are cleared together; leaving one
// behind would pair it with the next choice's values.
void SaleDraftScreen::_clearSelectedShipping(bool redraw)
{
    m_fields.shippingProviderId.clear();
    m_fields.shippingProductId.clear();
    m_fields.shippingCost.clear();
    m_shippingLabel.reset();
    if (redraw && !isClosed()) {
        Q_EMIT fieldsChanged();
        Q_EMIT changed();
    }
}

// Replaces all four values of the choice at once. Nothing is sent to the server here: the values
// stay in the form until a save. Both signals are needed, since shippingLine is notified by
// `changed` and not by `fieldsChanged`.
void SaleDraftScreen::setShipping(const QString &providerId, const QString &productId, const QString &cost,
                                  const QString &label)
{
    m_fields.shippingProviderId = providerId;
    m_fields.shippingProductId = productId;
    m_fields.shippingCost = cost;
    m_shippingLabel = label;
    Q_EMIT fieldsChanged();
    Q_EMIT changed();
}

// Checks the category and then the measures before anything is sent, fetches the suggestions, and
// hands the answer to one of three dialogs. Each early return leaves the earlier shipping choice
// as it was.
QCoro::Task<> SaleDraftScreen::_pickShippingSuggestion()
{
    if (m_fetchingShipping)
        co_return;
    const std::optional<qint64> categoryId = formats::readWholeNumber(m_fields.categoryId);
    if (!categoryId) {
        ui().messages->show(fromUtf8("Välj Tradera-kategori innan du hämtar fraktförslag."));
        co_return;
    }
    // Filled in the order weight, length, width, height; the call below picks them out by index,
    // so the two must be changed together.
    QList<double> measures;
    for (const QString *text :
         {&m_fields.packageWeight, &m_fields.packageLength, &m_fields.packageWidth, &m_fields.packageHeight}) {
        const std::optional<double> value = formats::readDecimal(*text);
        // The first measure that is missing, unreadable, zero or negative stops the whole request,
        // so past this loop the list holds exactly four positive numbers.
        if (!value || !std::isfinite(*value) || *value <= 0) {
            ui().messages->show(fromUtf8("Fyll i vikt och alla tre paketmåtten först."));
            co_return;
        }
        measures.append(*value);
    }
    // The screen can go away while the coroutine is suspended, so the guard is made before the
    // first co_await and asked after it, before any member is touched.
    ScreenGuard guard(this);
    // The scope lives in this coroutine's frame, which also waits for the dialog below. The busy
    // flag therefore covers the dialog as well as the fetch, and a second press meanwhile returns
    // at the top.
    BusyScope busy(this, m_fetchingShipping, &SaleDraftScreen::busyChanged);
    const WorkspacePtr workspace = m_workspace;
    QJsonObject answer;
    try {
        // The arguments are height, length, weight and width, not the list's order: weight 2,
        // length 30, width 20 and height 10 are passed as 10, 30, 2, 20. All are doubles, so the
        // compiler would not notice a swap.
        answer = co_await workspace->api().traderaShippingSuggestions(*categoryId, measures.at(3), measures.at(1),
                                                                      measures.at(0), measures.at(2));
    } catch (...) {
        // The earlier choice stays.
        if (guard)
            ui().messages->show(::errorText(std::current_exception()));
        co_return;
    }
    if (guard.gone())
        co_return;
    ShippingOffer offer = ShippingOffer::fromJson(answer);
    // Priced suggestions come before the manual entry, even when the answer has both. The price is
    // asked for only when there are no items but a manual entry to take the ids from.
    if (!offer.items.isEmpty())
        co_await chooseShipping(std::move(offer));
    else if (!offer.manual)
        co_await explainNoShipping(std::move(offer));
    else
        co_await askShippingPrice(std::move(offer));
}

// The offer is taken by value so that the coroutine's frame owns it while the dialog is open.
QCoro::Task<> SaleDraftScreen::chooseShipping(ShippingOffer offer)
{
    ScreenGuard guard(this);
    const DialogState<ShippingChoiceForm> form(new ShippingChoiceForm(offer, [this, guard] {
        if (guard)
            _openTraderaShippingCalculator();
    }));
    const bool accepted
        = co_await DialogController::show(*ui().dialogs, QStringLiteral("SaleShippingChoiceDialog"), form.get());
    // A dialog can be accepted with no row chosen, and chosen() is then null; that is treated like
    // a cancelled one.
    if (guard.gone() || !accepted || !form->chosen())
        co_return;
    // The reference leads into the form, which this frame keeps until setShipping has copied the
    // texts.
    const ShippingSuggestion &row = *form->chosen();
    setShipping(row.providerId, row.productId, row.cost, row.label);
}

// Only informs: the dialog's result is dropped and the earlier choice stays. No member is used
// after the wait, so the guard serves only the calculator button.
QCoro::Task<> SaleDraftScreen::explainNoShipping(ShippingOffer offer)
{
    ScreenGuard guard(this);
    const QString message = offer.message.value_or(QString());
    const DialogState<ShippingDialogForm> form(new ShippingDialogForm(
        message.trimmed().isEmpty()
            ? fromUtf8("Tradera API gav varken ett verifierat pris eller en användbar manuell fraktpost.")
            : message,
        [this, guard] {
            if (guard)
                _openTraderaShippingCalculator();
        }));
    co_await DialogController::show(*ui().dialogs, QStringLiteral("SaleShippingNoneDialog"), form.get());
}

// Combines the price the user types with the ids of the manual entry, and makes a label of its own
// since no suggestion supplies one.
QCoro::Task<> SaleDraftScreen::askShippingPrice(ShippingOffer offer)
{
    ScreenGuard guard(this);
    const DialogState<ShippingPriceForm> form(
        new ShippingPriceForm(offer, m_fields.shippingCost, ui().messages, [this, guard] {
            if (guard)
                _openTraderaShippingCalculator();
        }));
    const bool accepted
        = co_await DialogController::show(*ui().dialogs, QStringLiteral("SaleShippingPriceDialog"), form.get());
    if (guard.gone() || !accepted)
        co_return;
    // The page closes the dialog only with a usable price; anything else is said, not stored.
    if (!form->submit())
        co_return;
    // submit() has just returned true, so the price and both ids are there to be dereferenced.
    const QString cost = saleshipping::costText(*form->typedPrice());
    // With the class label "Medium" and the price 79.5 the result is "Manuell Tradera-frakt ·
    // Medium · 79.50 kr"; without a class label that part and its dot are left out.
    QString label = fromUtf8("Manuell Tradera-frakt");
    if (!form->classLabel().isEmpty())
        label += fromUtf8(" · ") + form->classLabel();
    label += fromUtf8(" · ") + cost + fromUtf8(" kr");
    setShipping(QString::number(*form->providerId()), QString::number(*form->productId()), cost, label);
}
