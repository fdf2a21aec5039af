/*
 * Narrows, groups and sums up lists of finds, and runs the sheet where the filters are chosen.
 * FindFilterForm keeps a FindFilterValues and translates between list indexes and stored values
 * through the option tables, with entry 0 meaning no filter. Dates take a longer way: pickFrom()
 * or pickTo() notes which date is wanted and opens the DayPicker, whose chosen() signal then
 * writes the day into that member. passes() and apply() test finds against the same struct.
 */
#include "screens/FindFilters.h"

#include "models/Formats.h"

#include <QHash>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <array>
#include <utility>

namespace {

using Option = std::pair<const char *, const char *>; // label, value

// Label and value share a row, so their positions can't drift apart. Row i is entry i + 1 in the
// sheet's list.
const std::array<Option, 3> categories{{
    {"Second hand", "second_hand"},
    {"Böcker", "book"},
    {"Elektronik", "electronics"},
}};
const std::array<Option, 6> verdicts{{
    {"Köp", "buy"},
    {"Lämna", "leave"},
    {"Undersök", "investigate"},
    {"Prisberoende", "price_dependent"},
    {"Spara hela", "save_whole"},
    {"Plocka delar", "harvest_parts"},
}};
// "unknown" is a value of its own, not the absence of a filter: choosing it keeps only finds whose
// state is "unknown". The labels are repeated in purchaseLabel(), so a new wording has to go in
// both places.
const std::array<Option, 3> purchaseStates{{
    {"Ingen status", "unknown"},
    {"Lämnades kvar", "left"},
    {"Följde med hem", "bought"},
}};

// Entry 0 stands for "unset".
template<size_t N>
QStringList labelsOf(const char *unset, const std::array<Option, N> &options)
{
    // The unset label comes first, which makes the list one longer than the table: three
    // categories give four entries. indexOf() and valueAt() depend on that shift. The labels need
    // UTF-8 decoding because of letters such as the ö in "Böcker".
    QStringList labels{QString::fromUtf8(unset)};
    for (const auto &[label, value] : options)
        labels.append(QString::fromUtf8(label));
    return labels;
}

// Turns a stored value into its list entry: "electronics" is row 2 of the categories and gives 3.
// No value, or one that is not in the table, gives 0.
template<size_t N>
int indexOf(const std::array<Option, N> &options, const std::optional<QString> &value)
{
    if (!value)
        return 0;
    for (size_t i = 0; i < N; ++i) {
        if (*value == QLatin1String(options[i].second))
            return int(i) + 1;
    }
    return 0;
}

// The reverse of indexOf(): index 3 in the categories gives row 2, "electronics". Anything outside
// 1 to N, such as 0, -1 or 4 there, means no filter, and the test comes before the subtraction so
// that the array is not read out of range.
template<size_t N>
std::optional<QString> valueAt(const std::array<Option, N> &options, int index)
{
    if (index < 1 || index > int(N))
        return std::nullopt;
    return QString::fromLatin1(options[size_t(index - 1)].second);
}

// Local midnight at the start of a day.
QDateTime startOf(const QDate &day)
{
    // Where a clock change skips midnight, Qt gives the first moment of the day that exists.
    return day.startOfDay(Qt::LocalTime);
}

// The member pointer picks which amount to add. A find without that amount counts as 0, so 100,
// none and 50 give 150, and a total of 0 may mean that no amounts are known.
double sum(const QList<FindItem> &finds, std::optional<double> FindItem::*amount)
{
    double total = 0;
    for (const FindItem &find : finds)
        total += (find.*amount).value_or(0);
    return total;
}

} // namespace

// An optional counts as soon as it holds something, whatever the value. A new filter field needs a
// test here and one in passes().
bool FindFilterValues::anySet() const
{
    return place || category || verdict || purchaseState || favoritesOnly || from || to;
}

namespace findfilters {

namespace {

// The date bounds as instants, worked out once for a whole list.
struct Bounds {
    // The bounds are half-open: from 5 March to 5 March runs from 5 March 00:00 up to, but not
    // including, 6 March 00:00 on an ordinary day. A 0 means nothing by itself, so passes() looks
    // at the filter before it uses the bound.
    qint64 fromMs = 0;
    qint64 toMs = 0;
    explicit Bounds(const FindFilterValues &filters)
    {
        if (filters.from)
            fromMs = startOf(*filters.from).toMSecsSinceEpoch();
        // Exactly 24 hours after midnight, also on the days the clocks change.
        if (filters.to)
            toMs = startOf(*filters.to).toMSecsSinceEpoch() + 86400 * 1000LL;
    }
};

// All set filters must hold, and an unset one is skipped. The first that fails settles the answer.
bool passes(const FindItem &find, const FindFilterValues &filters, const Bounds &bounds)
{
    // Only the find's name is trimmed here, so the filter must already hold a trimmed name, as
    // those from placeOptions() are.
    if (filters.place && (!find.sourcePlaceName || find.sourcePlaceName->trimmed() != *filters.place))
        return false;
    if (filters.category) {
        // "second_hand" also takes in finds of kind "antique", which has no entry of its own in
        // the sheet. The other categories must match the kind exactly.
        const bool secondHand = *filters.category == QLatin1String("second_hand");
        const bool accepted = secondHand
            ? (find.kind == QLatin1String("second_hand") || find.kind == QLatin1String("antique"))
            : find.kind == *filters.category;
        if (!accepted)
            return false;
    }
    if (filters.verdict && find.verdict != filters.verdict)
        return false;
    if (filters.purchaseState && find.purchaseState != *filters.purchaseState)
        return false;
    if (filters.favoritesOnly && !find.isFavorite)
        return false;
    // A find without a creation time fails as soon as either date is set, since it can't be placed
    // in the range.
    if (filters.from && (!find.createdAt || find.createdAt->toMSecsSinceEpoch() < bounds.fromMs))
        return false;
    if (filters.to && (!find.createdAt || find.createdAt->toMSecsSinceEpoch() >= bounds.toMs))
        return false;
    return true;
}

} // namespace

// Works out the bounds anew on every call; for a whole list apply() does it once.
bool passes(const FindItem &find, const FindFilterValues &filters)
{
    return passes(find, filters, Bounds(filters));
}

// Keeps the order of the list, and returns all of it when no filter is set.
QList<FindItem> apply(const QList<FindItem> &finds, const FindFilterValues &filters)
{
    const Bounds bounds(filters);
    QList<FindItem> passing;
    for (const FindItem &find : finds) {
        if (passes(find, filters, bounds))
            passing.append(find);
    }
    return passing;
}

// Every other state, including "unknown" and an empty text, reads as no status.
QString purchaseLabel(const QString &state)
{
    if (state == QLatin1String("bought"))
        return QStringLiteral("Följde med hem");
    if (state == QLatin1String("left"))
        return QStringLiteral("Lämnades kvar");
    return QStringLiteral("Ingen status");
}

// A missing name and one of only spaces both come out empty, which the callers below take as "no
// place".
QString placeOf(const FindItem &find)
{
    return find.sourcePlaceName ? find.sourcePlaceName->trimmed() : QString();
}

// The set drops repeats after trimming, so "Loppis" and " Loppis " become one entry while "loppis"
// stays separate. It has no order of its own, hence the sort.
QStringList placeOptions(const QList<FindItem> &finds)
{
    QSet<QString> seen;
    for (const FindItem &find : finds) {
        const QString place = placeOf(find);
        if (!place.isEmpty())
            seen.insert(place);
    }
    QStringList places(seen.begin(), seen.end());
    // QString's ordering compares UTF-16 code units, not the locale's collation.
    std::sort(places.begin(), places.end());
    return places;
}

// Finds without a place are left out. Within a group they keep the order of the list, but the hash
// gives the groups in arbitrary order, so these are sorted at the end.
QList<PlaceGroup> groupByPlace(const QList<FindItem> &finds)
{
    QHash<QString, QList<FindItem>> byPlace;
    for (const FindItem &find : finds) {
        QString place = placeOf(find);
        if (!place.isEmpty())
            byPlace[std::move(place)].append(find);
    }
    QList<PlaceGroup> groups;
    groups.reserve(byPlace.size());
    // The lists are moved out to spare a copy; the hash is not read again afterwards.
    for (auto it = byPlace.begin(); it != byPlace.end(); ++it)
        groups.append({it.key(), std::move(it.value())});
    std::sort(groups.begin(), groups.end(), [](const PlaceGroup &a, const PlaceGroup &b) { return a.place < b.place; });
    return groups;
}

// Only bought finds count, and the sold ones are those among them with a sale price. Say three
// were bought for 100, 50 and 30, and the first two sold for 200 and 80: purchases are 180, sales
// 280 and the realised result 280 - 150 = 130. The unsold 30 stays out of the result.
QStringList placeStatsLines(const QString &place, const QList<FindItem> &finds)
{
    QList<FindItem> bought;
    QList<FindItem> sold;
    for (const FindItem &find : finds) {
        if (find.purchaseState != QLatin1String("bought"))
            continue;
        bought.append(find);
        if (find.salePrice)
            sold.append(find);
    }
    const auto kronor = [](double amount) { return formats::money(amount); };
    QStringList lines{place};
    lines.append(QStringLiteral("%1 köpta fynd · inköp %2")
                     .arg(bought.size())
                     .arg(kronor(sum(bought, &FindItem::purchasePrice))));
    // Finds without an estimate add 0, and the line is left out when both totals are 0.
    const double low = sum(bought, &FindItem::estimatedValueLow);
    const double high = sum(bought, &FindItem::estimatedValueHigh);
    if (low > 0 || high > 0)
        lines.append(QStringLiteral("AI-värde %1–%2").arg(kronor(low), kronor(high)));
    const double sales = sum(sold, &FindItem::salePrice);
    lines.append(QStringLiteral("%1 sålda · försäljning %2").arg(sold.size()).arg(kronor(sales)));
    // Without a sale there is no result to show. A sold find with no purchase price counts as
    // bought for 0.
    if (!sold.isEmpty())
        lines.append(QStringLiteral("Realiserat resultat %1").arg(kronor(sales - sum(sold, &FindItem::purchasePrice))));
    return lines;
}

QDate earliestDay()
{
    return QDate(2020, 1, 1);
}

// Adds 24 hours, so tomorrow can be picked too: at 15:00 on 10 May the latest day is 11 May.
QDate latestDay(const QDateTime &now)
{
    return now.toLocalTime().addSecs(24 * 3600).date();
}

} // namespace findfilters

// ---- DayPicker -------------------------------------------------------------------

void DayPicker::start(const QString &heading, const std::optional<QDate> &day, const QDate &today,
                      const QDate &earliest, const QDate &latest)
{
    m_heading = heading;
    m_earliest = earliest;
    m_latest = latest;
    // Without a day the picker starts on today, and a day outside the limits moves to the nearest
    // one. std::clamp requires that earliest is not after latest.
    m_current = std::clamp(day.value_or(today), earliest, latest);
    // The shown month is kept as its first day. The month tests compare that date, and addMonths()
    // would shorten a later one: 31 January plus a month is 28 or 29 February.
    m_shown = QDate(m_current.year(), m_current.month(), 1);
    m_open = true;
    Q_EMIT changed();
}

QString DayPicker::monthTitle() const
{
    // Swedish month names whatever the system's language is.
    return QLocale(QLocale::Swedish, QLocale::Sweden).toString(m_shown, QStringLiteral("MMMM yyyy"));
}

bool DayPicker::canGoBack() const
{
    // True when days before the shown month are in range: with 1 January 2020 as the earliest,
    // February 2020 can go back and January can't.
    return m_shown > m_earliest;
}

bool DayPicker::canGoForward() const
{
    // Asks whether the next month's first day is in range. With 31 May as the latest, May is the
    // last month shown; with 1 June, June opens as well.
    return m_shown.addMonths(1) <= m_latest;
}

void DayPicker::previousMonth()
{
    if (!canGoBack())
        return;
    m_shown = m_shown.addMonths(-1);
    Q_EMIT changed();
}

void DayPicker::nextMonth()
{
    if (!canGoForward())
        return;
    m_shown = m_shown.addMonths(1);
    Q_EMIT changed();
}

bool DayPicker::selectable(const QDate &day) const
{
    return day.isValid() && day >= m_earliest && day <= m_latest;
}

void DayPicker::choose(const QDate &day)
{
    if (!m_open || !selectable(day))
        return;
    // Closed before the signals go out, so a listener already finds the picker closed and a second
    // choice is ignored. changed() comes before chosen().
    m_open = false;
    m_current = day;
    Q_EMIT changed();
    Q_EMIT chosen(day);
}

// Emits no chosen(), so the date in the form stays as it was.
void DayPicker::cancel()
{
    if (!m_open)
        return;
    m_open = false;
    Q_EMIT changed();
}

// ---- FindFilterForm ---------------------------------------------------------------

FindFilterForm::FindFilterForm(const FindFilterValues &values, const QList<FindItem> &finds, const QDateTime &now,
                               QObject *parent)
    : DialogController(parent), m_values(values), m_places(findfilters::placeOptions(finds)),
      m_today(now.toLocalTime().date()), m_latest(findfilters::latestDay(now))
{
    // A chosen place that no find has any more stays choosable, so the sheet shows it.
    if (m_values.place && !m_places.contains(*m_values.place)) {
        // Sorted in again rather than left last, because the place indexes count positions in this
        // list.
        m_places.append(*m_values.place);
        std::sort(m_places.begin(), m_places.end());
    }
    connect(&m_picker, &DayPicker::chosen, this, [this](QDate day) {
        if (!m_picking)
            return;
        // The member pointer decides whether the day lands in from or to. It is cleared
        // afterwards, so each pick() takes one day.
        m_values.*m_picking = day;
        m_picking = nullptr;
        Q_EMIT changed();
    });
}

QStringList FindFilterForm::categoryOptions() const
{
    return labelsOf("Alla kategorier", categories);
}

QStringList FindFilterForm::placeOptions() const
{
    return QStringList{QStringLiteral("Alla platser")} + m_places;
}

QStringList FindFilterForm::verdictOptions() const
{
    return labelsOf("Alla rekommendationer", verdicts);
}

QStringList FindFilterForm::purchaseOptions() const
{
    return labelsOf("Alla statusar", purchaseStates);
}

void FindFilterForm::setValue(std::optional<QString> &member, const std::optional<QString> &value)
{
    update(member, value);
}

int FindFilterForm::categoryIndex() const
{
    return indexOf(categories, m_values.category);
}

void FindFilterForm::setCategoryIndex(int index)
{
    setValue(m_values.category, valueAt(categories, index));
}

int FindFilterForm::placeIndex() const
{
    // indexOf() gives -1 for a name that is not listed, which becomes 0, the entry for all places.
    return m_values.place ? int(m_places.indexOf(*m_values.place)) + 1 : 0;
}

void FindFilterForm::setPlaceIndex(int index)
{
    // With two places, 1 and 2 choose one, and 0, -1 or 3 clear the filter.
    setValue(m_values.place,
             index >= 1 && index <= m_places.size() ? std::optional(m_places.at(index - 1)) : std::nullopt);
}

int FindFilterForm::verdictIndex() const
{
    return indexOf(verdicts, m_values.verdict);
}

void FindFilterForm::setVerdictIndex(int index)
{
    setValue(m_values.verdict, valueAt(verdicts, index));
}

int FindFilterForm::purchaseIndex() const
{
    return indexOf(purchaseStates, m_values.purchaseState);
}

void FindFilterForm::setPurchaseIndex(int index)
{
    setValue(m_values.purchaseState, valueAt(purchaseStates, index));
}

void FindFilterForm::setFavoritesOnly(bool value)
{
    update(m_values.favoritesOnly, value);
}

QString FindFilterForm::fromText() const
{
    return m_values.from ? formats::date(*m_values.from) : QStringLiteral("Från datum");
}

QString FindFilterForm::toText() const
{
    return m_values.to ? formats::date(*m_values.to) : QStringLiteral("Till datum");
}

void FindFilterForm::pick(std::optional<QDate> FindFilterValues::*which, const QString &heading)
{
    // Set before the picker opens, because a chosen day is dropped while no member is noted. A
    // pick that was cancelled may have left the old member here; this overwrites it.
    m_picking = which;
    m_picker.start(heading, m_values.*which, m_today, findfilters::earliestDay(), m_latest);
}

void FindFilterForm::pickFrom()
{
    pick(&FindFilterValues::from, QStringLiteral("Från datum"));
}

void FindFilterForm::pickTo()
{
    pick(&FindFilterValues::to, QStringLiteral("Till datum"));
}

void FindFilterForm::clear()
{
    // The picker is closed first, so no day can arrive for a date that has just been cleared. The
    // values are then replaced in one go instead of field by field.
    m_picker.cancel();
    m_picking = nullptr;
    update(m_values, FindFilterValues{});
}
