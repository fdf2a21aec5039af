// The sale draft editor's marketplace section: listing settings, the category search,
// the condition choice and the listing test that never publishes.

#include "models/Errors.h"
#include "models/Formats.h"
#include "models/JsonRead.h"
#include "models/ShownText.h"
#include "models/Utf8.h"
#include "screens/SaleDraftScreen.h"
#include "services/ApiService.h"

#include <QJsonArray>

namespace {

// A member's text form, or `missing` when it is absent or null.
QString textOr(const QJsonObject &object, const QString &key, const QString &missing)
{
    // value gives undefined for an absent key, which is why both cases are asked about. An empty
    // string is a value of its own and is returned as such, not replaced by missing.
    const QJsonValue value = object.value(key);
    return value.isUndefined() || value.isNull() ? missing : jsonread::textForm(value);
}

} // namespace

// ---- What the section shows ------------------------------------------------------------

const QStringList &SaleMarketSection::listingTypes()
{
    // The order is shared with listingTypeLabels and with market, which takes 0 for an auction and
    // 1 for a fixed price. chooseListingType turns the index back into one of these strings.
    static const QStringList types{QStringLiteral("auction"), QStringLiteral("fixed")};
    return types;
}

QStringList SaleMarketSection::listingTypeLabels()
{
    return {fromUtf8("Auktion"), fromUtf8("Endast Köp nu")};
}

const QStringList &SaleMarketSection::durations()
{
    // Built on the first call and then reused. Holds the twelve texts 3 to 14, so index i stands
    // for i + 3 days.
    static const QStringList days = [] {
        QStringList list;
        for (int day = 3; day <= 14; ++day)
            list.append(QString::number(day));
        return list;
    }();
    return days;
}

QStringList SaleMarketSection::durationLabels()
{
    QStringList labels;
    for (const QString &day : durations())
        labels.append(day + fromUtf8(" dagar"));
    return labels;
}

SaleMarketSection SaleDraftScreen::market() const
{
    // A fresh snapshot of the draft's members on each call. Nothing here is written back, so an
    // edit must go through the setters below to take effect.
    SaleMarketSection section;
    // Only a JSON true counts as passed; a missing ok, a 1 or the text true does not.
    section.tested = m_testResult && m_testResult->value(QStringLiteral("ok")) == QJsonValue(true);
    // Any type but fixed is treated as an auction, as in _setListingType.
    section.auction = m_listingType != QLatin1String("fixed");
    section.listingTypeIndex = section.auction ? 0 : 1;
    // A length outside the offered ones (a fixed price's 30) shows the auction default; the
    // field keeps it until a length is chosen.
    const qsizetype day = SaleMarketSection::durations().indexOf(m_fields.duration.trimmed());
    // For a fixed price the auction default is shown even if the field holds an offered length.
    // The text 7 sits at index 4, since the list starts at 3.
    section.durationIndex
        = section.auction && day >= 0 ? int(day) : int(SaleMarketSection::durations().indexOf(QStringLiteral("7")));
    const QString price = m_fields.suggestedPrice.trimmed();
    section.priceLine = (section.auction ? fromUtf8("Startpris: ") : fromUtf8("Köp nu-pris: "))
        + (price.isEmpty() ? fromUtf8("ange prisförslag ovan") : price + fromUtf8(" kr"));
    section.buyItNow = section.auction && m_buyItNow;
    // The id decides, not the name, since the id is what the listing test and the condition lookup
    // need.
    const bool chosen = !m_fields.categoryId.trimmed().isEmpty();
    section.categoryHint = chosen ? fromUtf8("Kategori vald") : fromUtf8("Ingen kategori vald");
    section.categoryButton = chosen ? fromUtf8("Byt kategori") : fromUtf8("Sök kategori");
    if (m_draft && m_draft->contains(QStringLiteral("tradera_tested_at"))) {
        // Both values are filled in by one arg call, so a percent sign followed by a digit in the
        // first is not taken for the place of the second.
        section.lastTest
            = fromUtf8("Senaste test: %1 · request %2 · INTE publicerad")
                  .arg(formats::localDateTime(textOr(*m_draft, QStringLiteral("tradera_tested_at"), QString())),
                       textOr(*m_draft, QStringLiteral("tradera_test_request_id"), fromUtf8("-")));
    }
    return section;
}

// ---- Listing settings ------------------------------------------------------------------

void SaleDraftScreen::_setListingType(const QString &type)
{
    // A fixed price takes the length 30 and drops the buy-now option, which belongs to auctions.
    // The auction length is not remembered: 10 becomes 30 on the way to fixed, and 7 on the way
    // back.
    if (type == QLatin1String("fixed")) {
        m_listingType = type;
        m_fields.duration = QStringLiteral("30");
        m_buyItNow = false;
    } else {
        m_listingType = QStringLiteral("auction");
        // A fixed price's length is no auction length; any other stays as typed.
        if (m_fields.duration.trimmed() == QLatin1String("30"))
            m_fields.duration = QStringLiteral("7");
    }
    Q_EMIT fieldsChanged();
}

void SaleDraftScreen::chooseListingType(int index)
{
    const QStringList &types = SaleMarketSection::listingTypes();
    if (index >= 0 && index < types.size())
        _setListingType(types.at(index));
}

void SaleDraftScreen::chooseDuration(int index)
{
    const QStringList &days = SaleMarketSection::durations();
    if (index >= 0 && index < days.size())
        setField(QStringLiteral("tradera_duration"), days.at(index));
}

void SaleDraftScreen::setBuyItNow(bool on)
{
    if (m_buyItNow == on)
        return;
    m_buyItNow = on;
    Q_EMIT fieldsChanged();
}

// ---- The category search ---------------------------------------------------------------

TraderaCategorySearch::TraderaCategorySearch(Screen *screen, WorkspacePtr workspace)
    : m_screen(screen), m_workspace(std::move(workspace))
{
    connect(&m_request, &ListRequestBase::started, this, &TraderaCategorySearch::changed);
    connect(&m_request, &ListRequestBase::finished, this, &TraderaCategorySearch::redraw);
}

QString TraderaCategorySearch::errorText() const
{
    return m_request.failed() && !m_request.running() ? m_request.error() : QString();
}

QString TraderaCategorySearch::emptyText() const
{
    // Only a result without hits gets the no-match text; before the first result the user is told
    // what to search for.
    if (m_request.hasValue() && m_request.value().isEmpty())
        return fromUtf8("Inga kategorier matchar sökningen.");
    return fromUtf8("Sök efter den kategori som bäst passar objektet.");
}

bool TraderaCategorySearch::start()
{
    const QString query = m_query.trimmed();
    // Counted after trimming, so a single letter between spaces is refused. load also needs the
    // screen, which may be missing.
    if (query.size() < 2 || !m_screen)
        return false;
    m_request.load(*m_screen, m_workspace->api().searchTraderaCategories(query));
    return true;
}

QCoro::Task<> TraderaCategorySearch::_runSearch()
{
    if (start())
        co_await m_request.loaded();
}

void TraderaCategorySearch::redraw()
{
    // Rows are keyed by their position in the result, the same number choose uses as its index
    // into that list. Sorting or filtering the rows here would break that match.
    int row = 0;
    m_rows.setRows(m_request.value(), [&row](const QJsonObject &category) {
        return RowModel::Row{QString::number(row++),
                             {shownText(textOr(category, QStringLiteral("name"), fromUtf8("Kategori"))),
                              shownText(textOr(category, QStringLiteral("path"), QString()))}};
    });
    Q_EMIT changed();
}

bool TraderaCategorySearch::choose(int row)
{
    const QList<QJsonObject> &found = m_request.value();
    if (row < 0 || row >= found.size())
        return false;
    const QJsonObject &category = found.at(row);
    const QJsonValue id = category.value(QStringLiteral("id"));
    // A hit without a numeric id cannot be chosen. Both refusals return before m_chosen is set, so
    // an earlier choice stands.
    if (!id.isDouble())
        return false;
    const QString path = textOr(category, QStringLiteral("path"), QString());
    // The path names the category when there is one, otherwise the plain name; without either the
    // name is empty.
    m_chosen = TraderaCategory{qint64(id.toDouble()),
                               path.isEmpty() ? textOr(category, QStringLiteral("name"), QString()) : path};
    return true;
}

QCoro::Task<> SaleDraftScreen::_searchTraderaCategory()
{
    ScreenGuard guard(this);
    const DialogState<TraderaCategorySearch> search(new TraderaCategorySearch(this, m_workspace));
    const QString hint = m_fields.categoryHint.trimmed();
    search->setQuery(hint.isEmpty() ? m_fields.title.trimmed() : hint);
    const QString dialog = QStringLiteral("SaleCategoryDialog");
    const bool picked = co_await DialogController::show(*ui().dialogs, dialog, search.get());
    if (guard.gone() || !picked || !search->chosen())
        co_return;
    m_fields.categoryId = QString::number(search->chosen()->id);
    m_fields.categoryName = search->chosen()->name;
    // The condition values and the shipping belong to the category chosen before.
    m_fields.conditionTerm.clear();
    _clearSelectedShipping(false);
    Q_EMIT fieldsChanged();
    Q_EMIT changed();
}

// ---- The condition ---------------------------------------------------------------------

QStringList salemarketplace::conditionValues(const QJsonObject &listingOptions)
{
    for (const QJsonValue &item : listingOptions.value(QStringLiteral("category_attributes")).toArray()) {
        if (!item.isObject())
            continue;
        const QJsonObject attribute = item.toObject();
        // Name and key are searched together in lower case, so Skick in the name or itemCondition
        // in the key is enough.
        const QString words = (textOr(attribute, QStringLiteral("name"), QString()) + QLatin1Char(' ')
                               + textOr(attribute, QStringLiteral("key"), QString()))
                                  .toLower();
        if (!words.contains(QLatin1String("skick")) && !words.contains(QLatin1String("condition")))
            continue;
        QStringList values;
        for (const QJsonValue &value : attribute.value(QStringLiteral("possibleTermValues")).toArray()) {
            // The trimmed text is only used to drop blanks; the value itself keeps its spaces,
            // since the choice is stored from this list.
            const QString text = jsonread::textForm(value);
            if (!text.trimmed().isEmpty())
                values.append(text);
        }
        // The first matching attribute settles it, even when it has no usable values; later ones
        // are not looked at.
        return values;
    }
    return {};
}

QCoro::Task<> SaleDraftScreen::_chooseTraderaCondition()
{
    const std::optional<qint64> categoryId = formats::readWholeNumber(m_fields.categoryId);
    if (!categoryId) {
        ui().messages->show(fromUtf8("Välj Tradera-kategori först."));
        co_return;
    }
    ScreenGuard guard(this);
    const WorkspacePtr workspace = m_workspace;
    QStringList values;
    try {
        const QJsonObject options = co_await workspace->api().traderaListingOptions(*categoryId);
        values = salemarketplace::conditionValues(options);
    } catch (...) {
        if (guard)
            ui().messages->show(::errorText(std::current_exception()));
        co_return;
    }
    if (guard.gone())
        co_return;
    if (values.isEmpty()) {
        ui().messages->show(fromUtf8("Den valda kategorin har inget valbart Skick-fält."));
        co_return;
    }
    const QString title = fromUtf8("Välj skick");
    const std::optional<int> index = co_await ui().dialogs->choice(title, values);
    // The index refers to the list given to the dialog. A cancelled choice and an index outside
    // the list both leave the condition as it was.
    if (guard.gone() || !index || *index < 0 || *index >= values.size())
        co_return;
    setField(QStringLiteral("tradera_condition_term"), values.at(*index));
}

// ---- The listing test ------------------------------------------------------------------

QVariantMap salemarketplace::testPassedDialog(const QJsonObject &result, const QString &categoryName,
                                              const std::optional<QString> &shippingLabel)
{
    // A missing summary becomes an empty object, and the lines below then show their fallbacks,
    // such as a dash for the title and 0 for the images.
    const QJsonObject summary = result.value(QStringLiteral("payload_summary")).toObject();
    // The type and the price come from the server's answer, while the category and shipping texts
    // are passed in by the caller. A missing type reads as an auction.
    const bool fixed = summary.value(QStringLiteral("listing_type")) == QLatin1String("fixed");
    const QString category = categoryName.trimmed();
    QStringList lines{
        fromUtf8("Rubrik: ") + shownText(textOr(summary, QStringLiteral("title"), fromUtf8("-"))),
        fromUtf8("Kategori: ") + (category.isEmpty() ? fromUtf8("vald Tradera-kategori") : shownText(category)),
        fromUtf8("Typ: ") + (fixed ? fromUtf8("Endast Köp nu") : fromUtf8("Auktion")),
        (fixed ? fromUtf8("Köp nu-pris: ") : fromUtf8("Startpris: "))
            + textOr(summary, QStringLiteral("price"), fromUtf8("-")) + fromUtf8(" kr"),
    };
    // Optional parts get a line only when they are present: this price, the shipping and the
    // reserved item.
    const QJsonValue buyNow = summary.value(QStringLiteral("buy_it_now_price"));
    if (!buyNow.isUndefined() && !buyNow.isNull())
        lines << fromUtf8("Köp nu på auktion: ") + jsonread::textForm(buyNow) + fromUtf8(" kr");
    if (shippingLabel && !shippingLabel->trimmed().isEmpty())
        lines << fromUtf8("Frakt: ") + shownText(*shippingLabel);
    lines << fromUtf8("Bilder accepterade: ") + textOr(summary, QStringLiteral("image_count"), fromUtf8("0"));
    lines << fromUtf8("Tradera request-ID: ") + textOr(result, QStringLiteral("request_id"), fromUtf8("-"));
    if (result.contains(QStringLiteral("item_id")))
        lines << fromUtf8("Reserverat item-ID: ") + jsonread::textForm(result.value(QStringLiteral("item_id")));
    return {
        {QStringLiteral("title"), fromUtf8("Tradera-test godkänt")},
        {QStringLiteral("icon"), QStringLiteral("check")},
        {QStringLiteral("lead"),
         fromUtf8("Annonsen är INTE publicerad. Plocktorn skapade endast en pending testförfrågan "
                  "med autoCommit=false och anropade aldrig commit.")},
        {QStringLiteral("lines"), lines},
        {QStringLiteral("message"), shownText(textOr(result, QStringLiteral("message"), QString()))},
        {QStringLiteral("closeLabel"), fromUtf8("Klart")},
    };
}

QVariantMap salemarketplace::testStoppedDialog(const QString &error)
{
    return {
        {QStringLiteral("title"), fromUtf8("Tradera-testet stoppades")},
        {QStringLiteral("lines"), QStringList{error}},
        {QStringLiteral("closeLabel"), fromUtf8("Stäng")},
    };
}

QCoro::Task<> SaleDraftScreen::_testAgainstTradera()
{
    if (m_testing)
        co_return;
    // What is missing is said before anything is sent.
    if (!formats::readWholeNumber(m_fields.categoryId)) {
        // The checks run in the order category, buy-now price, shipping, and the first that fails
        // ends the attempt with its own message.
        ui().messages->show(fromUtf8("Välj Tradera-kategori innan testet."));
        co_return;
    }
    if (m_listingType == QLatin1String("auction") && m_buyItNow) {
        const std::optional<double> price = formats::readDecimal(m_fields.buyItNowPrice);
        // Written as a negation so that a value that is not a number is refused along with 0 and
        // negative prices.
        if (!price || !(*price > 0)) {
            ui().messages->show(fromUtf8("Ange ett giltigt Köp nu-pris eller avmarkera Köp nu."));
            co_return;
        }
    }
    if (!formats::readWholeNumber(m_fields.shippingProviderId)
        || !formats::readWholeNumber(m_fields.shippingProductId)) {
        ui().messages->show(fromUtf8("Ange paketmått och välj ett fraktförslag innan Tradera-testet."));
        co_return;
    }
    ScreenGuard guard(this);
    const WorkspacePtr workspace = m_workspace;
    const qint64 saleId = m_saleId;
    // The marketplace tests the draft as saved.
    const bool saved = co_await _save(false);
    // m_testing is asked again because the flag is not raised until after the save: a second call
    // may have passed the first check and begun its test meanwhile.
    if (!saved || guard.gone() || m_testing)
        co_return;
    {
        // The inner block ends the busy state before the reload at the bottom. The flag stays up
        // while the result dialog is open.
        BusyScope busy(this, m_testing, &SaleDraftScreen::busyChanged);
        QJsonObject answer;
        QString failure;
        try {
            answer = co_await workspace->api().testTraderaDraft(saleId);
        } catch (...) {
            // Kept as text, since the dialog has to be awaited and co_await is not allowed in a
            // catch block.
            failure = ::errorText(std::current_exception());
        }
        if (guard.gone())
            co_return;
        if (!failure.isEmpty()) {
            const QVariantMap stopped = salemarketplace::testStoppedDialog(failure);
            co_await ui().dialogs->open(QStringLiteral("SaleTestDialog"), stopped);
            co_return;
        }
        m_request.amend([&answer](Loaded &loaded) {
            loaded.draft.insert(QStringLiteral("tradera_test_result"), answer);
            loaded.keepTyped = true;
        });
        const QVariantMap passed = salemarketplace::testPassedDialog(answer, m_fields.categoryName, m_shippingLabel);
        co_await ui().dialogs->open(QStringLiteral("SaleTestDialog"), passed);
        // The dialog is one more wait; the reload below may only run if the screen outlived it.
        if (guard.gone())
            co_return;
    }
    // The "Senaste test" line and the result as the server keeps them.
    co_await _load(true);
}
