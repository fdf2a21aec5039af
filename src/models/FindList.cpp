/*
 * Parses a JSON list of finds from UTF-8 bytes straight into records, taking simdjson's on-demand
 * values in text order. read prepares the buffer and the parser and hands each element to
 * readFind, which matches member names and passes the values to readMember, where the member's
 * shape decides the conversion. A false from a step travels up and makes the whole read give no
 * value, so a caller does not get a partial list. The text views used on the way point into the
 * input or the parser's own buffer, so they hold only while read is running.
 */
#include "models/FindList.h"

#include "models/JsonRead.h"

// Its debug checks abort on an answer nested deeper than the parser's depth; the reader
// bounds the depth itself and leaves such answers to the general reading.
#define SIMDJSON_DEVELOPMENT_CHECKS 0
#include <simdjson.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string_view>

namespace findlist {

namespace {

namespace od = simdjson::ondemand;
using simdjson::SUCCESS;

// Used twice: as the depth the parser is allocated for, and as the bound on the recursion in
// valid, which keeps stack use limited on deeply nested input.
constexpr int kMaxDepth = 64;

// The values are positions: they index kNames and the tables in Texts, and give the bit used for
// "seen". A new member therefore needs its name at the same place in kNames. MemberCount must stay
// last, because it is both the array size and lookup's answer for an unknown name.
enum Member {
    Id,
    PublicId,
    Kind,
    Status,
    Verdict,
    Title,
    AskingPrice,
    EstimatedValueLow,
    EstimatedValueHigh,
    QuickSummary,
    FullAnalysis,
    IsMultiObject,
    MultiObjectCount,
    SingleObjectOverride,
    CapturedLatitude,
    CapturedLongitude,
    SourcePlaceId,
    SourcePlaceName,
    SourcePlaceAddress,
    PurchaseState,
    Disposition,
    PurchasePrice,
    SalePrice,
    SoldAt,
    DeletedAt,
    IsFavorite,
    ParentFindId,
    SourceCandidateId,
    CreatedAt,
    MemberCount
};

// Same order as Member. A name left out would still compile: the names after it would shift to the
// wrong members and the last entry would be an empty view.
constexpr std::array<std::string_view, MemberCount> kNames = {
    "id",
    "public_id",
    "kind",
    "status",
    "verdict",
    "title",
    "asking_price",
    "estimated_value_low",
    "estimated_value_high",
    "quick_summary",
    "full_analysis",
    "is_multi_object",
    "multi_object_count",
    "single_object_override",
    "captured_latitude",
    "captured_longitude",
    "source_place_id",
    "source_place_name",
    "source_place_address",
    "purchase_state",
    "disposition",
    "purchase_price",
    "sale_price",
    "sold_at",
    "deleted_at",
    "is_favorite",
    "parent_find_id",
    "source_candidate_id",
    "created_at",
};

// One bit for each member in a 32-bit mask. The 29 members use bits 0 to 28, so there is room for
// three more before the type must grow.
constexpr unsigned bit(Member member)
{
    return 1u << unsigned(member);
}

// A server writes its members in one order, so the name after the previous one is tried first.
int lookup(std::string_view name, int &hint)
{
    // After "kind" (2) the hint is 3, so "status" matches on the first step. After the last name
    // the hint is 29, which wraps to 0. An unknown name costs a full round of comparisons and
    // leaves the hint where it was.
    for (int step = 0; step < MemberCount; ++step) {
        const int i = (hint + step) % MemberCount;
        if (kNames[size_t(i)] == name) {
            hint = i + 1;
            return i;
        }
    }
    return MemberCount;
}

// The text of a string value: the bytes between its quotes when it holds no escape (the
// structural pass has already checked their encoding), else unescaped.
bool stringOf(od::value &value, std::string_view &out)
{
    // The raw token starts at the opening quote and may carry whitespace after the closing one, so
    // the end has to be searched for and cannot be taken from the size.
    const std::string_view token = value.raw_json_token();
    if (token.size() < 2)
        return false;
    const char *begin = token.data() + 1;
    // The first quote found is the closing one only if no backslash comes before it. In "a\"b" the
    // search stops at the inner quote, the backslash is found, and the unescaping path below takes
    // over.
    const auto *end = static_cast<const char *>(std::memchr(begin, '"', token.size() - 1));
    if (end && !std::memchr(begin, '\\', size_t(end - begin))) {
        // Taken all the same: a value left unread is skipped by a laxer check.
        od::raw_json_string raw;
        out = std::string_view(begin, size_t(end - begin));
        return value.get_raw_json_string().get(raw) == SUCCESS;
    }
    // The unescaped text lies in the parser's string buffer and not in the input, so this view
    // depends on the parser staying alive.
    return value.get_string().get(out) == SUCCESS;
}

// A number as the general reading takes it: it refuses a number that underflows to zero, and
// holds "-0" as the whole number 0 (left to it here).
bool numberOf(od::value &value, double &out)
{
    // Taken before get_double moves past the value, since the digits are needed again when the
    // result is zero.
    const std::string_view token = value.raw_json_token();
    if (value.get_double().get(out) != SUCCESS)
        return false;
    if (out != 0)
        return true;
    // Tells a written zero from an underflow by the digits before the exponent: "0.00" and "0e5"
    // pass, "1e-400" fails on its 1, and "-0.0" fails on its sign.
    for (const char c : token) {
        if (c == 'e' || c == 'E')
            break;
        if ((c >= '1' && c <= '9') || c == '-')
            return false;
    }
    return true;
}

QString qstring(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Anything simdjson takes is taken by QJsonDocument too; walking a member checks it whole,
// which skipping it would not.
bool valid(od::value &value, int depth)
{
    if (depth > kMaxDepth)
        return false;
    od::json_type type;
    if (value.type().get(type) != SUCCESS)
        return false;
    switch (type) {
    case od::json_type::object: {
        od::object object;
        if (value.get_object().get(object) != SUCCESS)
            return false;
        // The fields have to be taken in order and to the end, since simdjson checks the text only
        // as far as it is walked. The key is unescaped just to find a broken escape; its text is
        // not used.
        for (auto member : object) {
            od::field field;
            std::string_view key;
            if (std::move(member).get(field) != SUCCESS || field.unescaped_key().get(key) != SUCCESS)
                return false;
            od::value inner = field.value();
            if (!valid(inner, depth + 1))
                return false;
        }
        return true;
    }
    case od::json_type::array: {
        od::array array;
        if (value.get_array().get(array) != SUCCESS)
            return false;
        for (auto element : array) {
            od::value inner;
            if (std::move(element).get(inner) != SUCCESS || !valid(inner, depth + 1))
                return false;
        }
        return true;
    }
    case od::json_type::string: {
        std::string_view text;
        return stringOf(value, text);
    }
    case od::json_type::number: {
        double number = 0;
        return numberOf(value, number);
    }
    case od::json_type::boolean: {
        bool truth = false;
        return value.get_bool().get(truth) == SUCCESS;
    }
    case od::json_type::null: {
        bool isNull = false;
        return value.is_null().get(isNull) == SUCCESS && isNull;
    }
    }
    // A type outside the cases above counts as not valid.
    return false;
}

// "YYYY-MM-DDTHH:MM:SS[.digits](Z|+HH:MM|-HH:MM)", the form servers write. Other forms go
// to the general reading of a date text.
struct Stamp {
    QDate date;
    int hour = 0;
    int minute = 0;
    int second = 0;
    // Only the digits after the point, empty when there is no fraction. It is a view into the text
    // given to readStamp and must not outlive it.
    std::string_view fraction;
    int offsetSeconds = 0;
};

// Does no bounds check: the caller must know that at + count lies within the text. On false, out
// holds a partial number.
bool digitsAt(std::string_view text, size_t at, size_t count, int &out)
{
    out = 0;
    for (size_t i = at; i < at + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        out = out * 10 + (c - '0');
    }
    return true;
}

bool readStamp(std::string_view text, Stamp &out)
{
    int year = 0;
    int month = 0;
    int day = 0;
    // The size test comes first because the index reads after it rely on it. 20 is the length of
    // the shortest form, "2024-05-01T10:20:30Z".
    if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':'
        || !digitsAt(text, 0, 4, year) || !digitsAt(text, 5, 2, month) || !digitsAt(text, 8, 2, day)
        || !digitsAt(text, 11, 2, out.hour) || !digitsAt(text, 14, 2, out.minute) || !digitsAt(text, 17, 2, out.second))
        return false;
    // False here does not mean a bad date, only that this reader does not take it: an hour of 24
    // or a second of 60 is left to the callers' fallback.
    if (year < 1 || out.hour > 23 || out.minute > 59 || out.second > 59 || !QDate::isValid(year, month, day))
        return false;
    out.date = QDate(year, month, day);
    // Index of the first character after the seconds; the size test above guarantees it exists.
    size_t at = 19;
    if (text[at] == '.') {
        size_t end = at + 1;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            ++end;
        if (end == at + 1)
            return false;
        out.fraction = text.substr(at + 1, end - at - 1);
        at = end;
    }
    // When the fraction runs to the end of the text, at equals the size. Comparing sizes before
    // reading text[at] keeps both zone tests inside the text, and a text without a zone is
    // refused.
    if (at + 1 == text.size() && text[at] == 'Z') {
        out.offsetSeconds = 0;
        return true;
    }
    int hours = 0;
    int minutes = 0;
    if (at + 6 != text.size() || (text[at] != '+' && text[at] != '-') || text[at + 3] != ':'
        || !digitsAt(text, at + 1, 2, hours) || !digitsAt(text, at + 4, 2, minutes) || hours > 14 || minutes > 59)
        return false;
    // "+05:30" gives 5 * 3600 + 30 * 60 = 19800 and "-03:30" gives -12600. The sign applies to the
    // minutes as well as the hours.
    out.offsetSeconds = (text[at] == '-' ? -1 : 1) * (hours * 3600 + minutes * 60);
    return true;
}

// A zero offset, written "Z", "+00:00" or "-00:00", becomes a UTC time and not one with a fixed
// offset of 0.
QDateTime dateTimeOf(const Stamp &stamp, int msec)
{
    const QTime time(stamp.hour, stamp.minute, stamp.second, msec);
    if (stamp.offsetSeconds == 0)
        return QDateTime(stamp.date, time, Qt::UTC);
    return QDateTime(stamp.date, time, Qt::OffsetFromUTC, stamp.offsetSeconds);
}

std::optional<QDateTime> dateTime(std::string_view text)
{
    Stamp stamp;
    // Beyond milliseconds the general reading rounds, a second or a day may spill over.
    if (!readStamp(text, stamp) || stamp.fraction.size() > 3)
        return jsonread::dateTimeFromText(qstring(text));
    // Pads the fraction on the right to three digits: ".5" gives 500, ".25" gives 250 and no
    // fraction gives 0.
    int msec = 0;
    for (size_t i = 0; i < 3; ++i)
        msec = msec * 10 + (i < stamp.fraction.size() ? stamp.fraction[i] - '0' : 0);
    return dateTimeOf(stamp, msec);
}

std::optional<qint64> epochMicroseconds(std::string_view text)
{
    Stamp stamp;
    if (!readStamp(text, stamp))
        return jsonread::epochMicrosecondsFromText(qstring(text));
    // Always six digits: ".5" gives 500000, and ".1234567" gives 123456, as digits past the sixth
    // are dropped without rounding. A long fraction therefore needs no fallback here, unlike in
    // dateTime.
    qint64 fraction = 0;
    for (size_t i = 0; i < 6; ++i)
        fraction = fraction * 10 + (i < stamp.fraction.size() ? stamp.fraction[i] - '0' : 0);
    // The seconds are taken without the fraction, which is then added forward in time. This holds
    // before 1970 too: 1969-12-31T23:59:59.5Z gives -1000000 + 500000 = -500000.
    return dateTimeOf(stamp, 0).toSecsSinceEpoch() * 1000000 + fraction;
}

enum class Shape { Text, Real, Integer, Truth, Date };

// Decides which JSON type readMember accepts. Members without a case are texts, so a new number,
// truth value or date needs its own case here as well as one in the matching read function.
constexpr Shape shapeOf(int member)
{
    switch (member) {
    case Id:
    case MultiObjectCount:
    case ParentFindId:
    case SourceCandidateId:
        return Shape::Integer;
    case AskingPrice:
    case EstimatedValueLow:
    case EstimatedValueHigh:
    case CapturedLatitude:
    case CapturedLongitude:
    case PurchasePrice:
    case SalePrice:
        return Shape::Real;
    case IsMultiObject:
    case SingleObjectOverride:
    case IsFavorite:
        return Shape::Truth;
    case SoldAt:
    case DeletedAt:
    case CreatedAt:
        return Shape::Date;
    default:
        return Shape::Text;
    }
}

// Short texts that repeat from find to find (kinds, states, places) are shared between the
// records instead of made anew for each.
class Texts {
public:
    QString shared(int member, std::string_view bytes)
    {
        auto &entries = m_entries[size_t(member)];
        for (const Slot &slot : entries) {
            // An unused slot has a null view, which compares equal to an empty text. The data()
            // test keeps an empty text from matching such a slot and getting its null QString.
            if (slot.bytes.data() && slot.bytes == bytes)
                return slot.text;
        }
        // Each member has eight slots filled in turn, so a ninth different text replaces the
        // first. Records that already hold the replaced text keep it, since QString counts its
        // references.
        Slot &slot = entries[m_next[size_t(member)]++ % entries.size()];
        slot.bytes = bytes;
        slot.text = qstring(bytes);
        return slot.text;
    }

private:
    struct Slot {
        // The key is a view, not a copy, so a Texts object must not outlive the buffers its texts
        // were read from.
        std::string_view bytes;
        QString text;
    };
    std::array<std::array<Slot, 8>, MemberCount> m_entries;
    std::array<unsigned, MemberCount> m_next{};
};

bool readText(int member, std::string_view text, FindItem &f, Texts &texts)
{
    switch (member) {
    case PublicId:
        f.publicId = qstring(text);
        break;
    case Kind:
        f.kind = texts.shared(member, text);
        break;
    case Status:
        f.status = texts.shared(member, text);
        break;
    case Verdict:
        f.verdict = texts.shared(member, text);
        break;
    case Title:
        f.title = qstring(text);
        break;
    case QuickSummary:
        f.quickSummary = qstring(text);
        break;
    case FullAnalysis:
        f.fullAnalysis = qstring(text);
        break;
    case SourcePlaceName:
        f.sourcePlaceName = texts.shared(member, text);
        break;
    case SourcePlaceAddress:
        f.sourcePlaceAddress = texts.shared(member, text);
        break;
    case PurchaseState:
        f.purchaseState = texts.shared(member, text);
        break;
    case Disposition:
        f.disposition = texts.shared(member, text);
        break;
    // A text that is no date does not make the reading fail: the field is left without a value and
    // the find is still accepted.
    case SoldAt:
        f.soldAt = dateTime(text);
        break;
    // Read twice on purpose: a QDateTime holds milliseconds, so the microseconds need their own
    // field.
    case DeletedAt:
        f.deletedAt = dateTime(text);
        f.deletedAtMicros = epochMicroseconds(text);
        break;
    case CreatedAt:
        f.createdAt = dateTime(text);
        break;
    default: // type tested only
        break;
    }
    return true;
}

bool readNumber(int member, double number, FindItem &f)
{
    switch (member) {
    case AskingPrice:
        f.askingPrice = number;
        break;
    case EstimatedValueLow:
        f.estimatedValueLow = number;
        break;
    case EstimatedValueHigh:
        f.estimatedValueHigh = number;
        break;
    case CapturedLatitude:
        f.capturedLatitude = number;
        break;
    case CapturedLongitude:
        f.capturedLongitude = number;
        break;
    case PurchasePrice:
        f.purchasePrice = number;
        break;
    case SalePrice:
        f.salePrice = number;
        break;
    case MultiObjectCount:
        // The fraction is cut off toward zero, so 2.9 gives 2.
        f.multiObjectCount = int(qint64(std::trunc(number)));
        break;
    default: // type tested only
        break;
    }
    return true;
}

bool readTruth(int member, bool truth, FindItem &f)
{
    switch (member) {
    case IsMultiObject:
        f.isMultiObject = truth;
        break;
    case SingleObjectOverride:
        f.singleObjectOverride = truth;
        break;
    case IsFavorite:
        f.isFavorite = truth;
        break;
    default:
        break;
    }
    return true;
}

bool readMember(int member, od::value &value, FindItem &f, Texts &texts)
{
    od::json_type type;
    if (value.type().get(type) != SUCCESS)
        return false;
    // A null leaves the field at its default, for example "unknown" for the purchase state, and
    // the member still counts as seen. For the three required members a null ends the whole read.
    if (type == od::json_type::null) {
        bool isNull = false;
        const bool required = member == PublicId || member == Kind || member == Status;
        // type() goes by the first character only, so is_null has to confirm that the token really
        // spells null.
        return value.is_null().get(isNull) == SUCCESS && isNull && !required;
    }
    switch (shapeOf(member)) {
    case Shape::Text:
    case Shape::Date: {
        std::string_view text;
        return type == od::json_type::string && stringOf(value, text) && readText(member, text, f, texts);
    }
    case Shape::Real:
    // Whole numbers are not told apart from other numbers here: 2.5 passes the test for both
    // shapes.
    case Shape::Integer: {
        double number = 0;
        return type == od::json_type::number && numberOf(value, number) && readNumber(member, number, f);
    }
    case Shape::Truth: {
        bool truth = false;
        return type == od::json_type::boolean && value.get_bool().get(truth) == SUCCESS && readTruth(member, truth, f);
    }
    }
    return false;
}

bool readFind(od::object &object, FindItem &f, Texts &texts)
{
    // Starts afresh for each find, as does the hint. The mask serves both to notice a repeated
    // member and to test the required ones at the end.
    unsigned seen = 0;
    int hint = 0;
    for (auto member : object) {
        od::field field;
        if (std::move(member).get(field) != SUCCESS)
            return false;
        // The name as written; one with an escape is left to the general reading.
        const char *name = field.key().raw();
        const char *end = name;
        // Needs no length check, because the parser's first pass refuses a text with an unclosed
        // string.
        while (*end != '"' && *end != '\\')
            ++end;
        if (*end == '\\')
            return false;
        const int known = lookup(std::string_view(name, size_t(end - name)), hint);
        od::value value = field.value();
        // An unknown member is dropped, but its value is walked in full first, so broken JSON
        // inside it still ends the read.
        if (known == MemberCount) {
            if (!valid(value, 1))
                return false;
            continue;
        }
        // A repeated member: the general reading keeps the last one.
        if (seen & bit(Member(known)))
            return false;
        seen |= bit(Member(known));
        if (!readMember(known, value, f, texts))
            return false;
    }
    constexpr unsigned required = bit(PublicId) | bit(Kind) | bit(Status);
    return (seen & required) == required;
}

} // namespace

std::optional<QList<FindItem>> read(const QByteArray &utf8)
{
    // Skips a UTF-8 byte order mark, which is three bytes long.
    const qsizetype skip = utf8.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const char *begin = utf8.constData() + skip;
    const size_t size = size_t(utf8.size() - skip);
    // simdjson reads a little beyond the text; a body with room to spare is read where it is.
    simdjson::padded_string copy;
    simdjson::padded_string_view text;
    // (data_ptr() only reads here; Qt 6.4 has no const form of it.)
    const qsizetype room = const_cast<QByteArray &>(utf8).data_ptr().freeSpaceAtEnd();
    // The third argument is the capacity: it tells simdjson that the padding bytes after the text
    // may be read. They belong to the array's own allocation, so no copy is needed.
    if (room >= qsizetype(simdjson::SIMDJSON_PADDING)) {
        text = simdjson::padded_string_view(begin, size, size + simdjson::SIMDJSON_PADDING);
    } else {
        // The copy is declared outside this branch because text points into it until the read is
        // done.
        copy = simdjson::padded_string(begin, size);
        text = copy;
    }
    // The parser owns the buffers that document and array work in, so it is declared before them
    // and destroyed after them.
    od::parser parser;
    od::document document;
    od::array array;
    if (parser.allocate(size, kMaxDepth) != SUCCESS || parser.iterate(text).get(document) != SUCCESS
        || document.get_array().get(array) != SUCCESS)
        return std::nullopt;
    QList<FindItem> finds;
    size_t count = 0;
    // Counting walks the list and then rewinds it, so the loop below still starts at the first
    // element. The count spares the list from growing step by step.
    if (array.count_elements().get(count) != SUCCESS)
        return std::nullopt;
    finds.reserve(qsizetype(count));
    Texts texts;
    for (auto element : array) {
        od::object object;
        // The record is added first and filled in place. If readFind fails, the half-filled record
        // goes away with the list.
        if (std::move(element).get_object().get(object) != SUCCESS || !readFind(object, finds.emplace_back(), texts))
            return std::nullopt;
    }
    // Anything after the list makes the text no JSON.
    const char *rest = nullptr;
    // A location is given only while tokens remain, so success means trailing text, as in "[] x".
    if (document.current_location().get(rest) == SUCCESS)
        return std::nullopt;
    return finds;
}

} // namespace findlist
