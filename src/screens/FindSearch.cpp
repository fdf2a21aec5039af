#include "screens/FindSearch.h"

#include "models/Labels.h"
#include "screens/FindFilters.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define PLOCKTORN_SEARCH_SSE2 1
#endif

namespace {

// The letter under its diacritics ("Ö" gives "O", "ǖ" gives "u"), or the character itself.
char16_t baseOf(char16_t c)
{
    QChar ch(c);
    while (ch.decompositionTag() == QChar::Canonical) {
        const QString parts = ch.decomposition();
        if (parts.isEmpty() || parts.front().isSurrogate())
            break;
        ch = parts.front();
    }
    return ch.unicode();
}

// Folded forms of one UTF-16 unit, looked up in a table for the Latin letters a Swedish
// archive mostly holds.
struct Folded {
    char16_t exact;
    char16_t plain;
};

Folded foldUnit(char16_t c)
{
    static const auto table = [] {
        std::array<Folded, 0x250> t{};
        for (char16_t u = 0; u < t.size(); ++u)
            t[u] = {QChar(u).toCaseFolded().unicode(), QChar(baseOf(u)).toCaseFolded().unicode()};
        return t;
    }();
    if (c < table.size())
        return table[c];
    if (QChar::isSurrogate(c))
        return {c, c};
    return {QChar(c).toCaseFolded().unicode(), QChar(baseOf(c)).toCaseFolded().unicode()};
}

// Both folded forms of `text`, which keep its length, so that a position in one is the
// same letter in the other.
void appendFolded(const QString &text, QString &exact, QString &plain)
{
    const QString composed = text.normalized(QString::NormalizationForm_C);
    for (const QChar c : composed) {
        const Folded f = foldUnit(c.unicode());
        exact.append(QChar(f.exact));
        plain.append(QChar(f.plain));
    }
}

const QChar findEnd = QLatin1Char('\n');

// Where `needle` (two units or more) first starts in `text` at or after `from`, or -1. Eight
// places at a time are tested for the needle's first and last unit, and only those that
// have both are compared in full: a keystroke scans every find's texts, and a plain scan
// tests each place.
qsizetype findFrom(QStringView text, QStringView needle, qsizetype from)
{
    const qsizetype n = needle.size();
    const qsizetype size = text.size();
    const char16_t *h = text.utf16();
    const char16_t *w = needle.utf16();
    const auto sameMiddle
        = [&](qsizetype at) { return n <= 2 || std::memcmp(h + at + 1, w + 1, size_t(n - 2) * sizeof(char16_t)) == 0; };
    qsizetype i = from;
#ifdef PLOCKTORN_SEARCH_SSE2
    const __m128i first = _mm_set1_epi16(short(w[0]));
    const __m128i last = _mm_set1_epi16(short(w[n - 1]));
    for (; i + n - 1 + 8 <= size; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(h + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(h + i + n - 1));
        auto mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(a, first), _mm_cmpeq_epi16(b, last))));
        while (mask != 0) {
            const int bit = std::countr_zero(mask);
            const qsizetype at = i + bit / 2;
            if (sameMiddle(at))
                return at;
            mask &= ~(3u << bit);
        }
    }
#endif
    for (; i + n <= size; ++i) {
        if (h[i] == w[0] && h[i + n - 1] == w[n - 1] && sameMiddle(i))
            return i;
    }
    return -1;
}

qsizetype indexIn(QStringView text, QStringView needle, qsizetype from)
{
    if (needle.size() == 1)
        return text.indexOf(needle.front(), from);
    return findFrom(text, needle, from);
}

} // namespace

FindSearch::FindSearch(const QList<FindItem> &finds)
{
    qsizetype total = 0;
    for (const FindItem &find : finds) {
        for (const QString &text : searchedTexts(find))
            total += text.size() + 1;
    }
    m_plain.reserve(total);
    m_starts.reserve(size_t(finds.size()) + 1);
    QString exact, plain;
    for (const FindItem &find : finds) {
        m_starts.push_back(m_plain.size());
        for (const QString &text : searchedTexts(find)) {
            exact.clear();
            plain.clear();
            appendFolded(text, exact, plain);
            // Only the letters that differ from the plain form are kept in the other.
            for (qsizetype i = 0; i < exact.size(); ++i) {
                if (exact[i] != plain[i])
                    m_marked.push_back({quint32(m_plain.size() + i), exact[i].unicode()});
            }
            m_plain.append(plain);
            m_plain.append(findEnd);
        }
    }
    m_starts.push_back(m_plain.size());
}

char16_t FindSearch::exactAt(qsizetype at) const
{
    const auto marked = std::lower_bound(m_marked.begin(), m_marked.end(), quint32(at),
                                         [](const Marked &m, quint32 position) { return m.at < position; });
    return marked != m_marked.end() && marked->at == quint32(at) ? marked->letter : m_plain[at].unicode();
}

QStringList FindSearch::searchedTexts(const FindItem &find)
{
    QStringList texts{find.publicId, labels::category(find.kind), findfilters::purchaseLabel(find.purchaseState)};
    for (const auto *text :
         {&find.title, &find.quickSummary, &find.fullAnalysis, &find.sourcePlaceName, &find.sourcePlaceAddress}) {
        if (*text && !(*text)->isEmpty())
            texts.append(**text);
    }
    return texts;
}

QString FindSearch::fold(const QString &text, bool plain)
{
    QString exact, bare;
    appendFolded(text, exact, bare);
    return plain ? bare : exact;
}

QStringList FindSearch::words(const QString &query)
{
    return query.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

std::vector<FindSearch::Word> FindSearch::prepare(const QString &query)
{
    std::vector<Word> prepared;
    for (const QString &word : words(query)) {
        Word w;
        appendFolded(word, w.exact, w.plain);
        w.needsExact = w.exact != w.plain;
        prepared.push_back(std::move(w));
    }
    // The longest word first: it passes the fewest finds on to the others.
    std::stable_sort(prepared.begin(), prepared.end(),
                     [](const Word &a, const Word &b) { return a.plain.size() > b.plain.size(); });
    return prepared;
}

bool FindSearch::findHas(int index, const Word &word) const
{
    const qsizetype start = m_starts[size_t(index)];
    const qsizetype end = m_starts[size_t(index) + 1];
    const QStringView plain = QStringView(m_plain).first(end);
    for (qsizetype at = indexIn(plain, word.plain, start); at >= 0; at = indexIn(plain, word.plain, at + 1)) {
        if (!word.needsExact)
            return true;
        bool same = true;
        for (qsizetype i = 0; i < word.exact.size() && same; ++i)
            same = word.exact[i] == word.plain[i] || exactAt(at + i) == word.exact[i].unicode();
        if (same)
            return true;
    }
    return false;
}

std::vector<bool> FindSearch::matches(const QString &query) const
{
    const std::vector<Word> prepared = prepare(query);
    if (prepared.empty())
        return std::vector<bool>(size_t(size()), true);
    std::vector<bool> result(size_t(size()), false);
    // The first word over all texts at once; after a hit the rest of that find is skipped.
    const Word &first = prepared.front();
    qsizetype from = 0;
    while (from < m_plain.size()) {
        const qsizetype at = indexIn(m_plain, first.plain, from);
        if (at < 0)
            break;
        const auto next = std::upper_bound(m_starts.begin(), m_starts.end(), at);
        const int index = int(next - m_starts.begin()) - 1;
        result[size_t(index)] = findHas(index, first); // it looks at every hit in that find
        from = *next;
    }
    for (size_t w = 1; w < prepared.size(); ++w) {
        for (int i = 0; i < size(); ++i) {
            if (result[size_t(i)])
                result[size_t(i)] = findHas(i, prepared[w]);
        }
    }
    return result;
}

std::vector<bool> FindSearch::matches(const QString &query, const std::vector<bool> &within) const
{
    const std::vector<Word> prepared = prepare(query);
    std::vector<bool> result(size_t(size()), false);
    for (int i = 0; i < size() && size_t(i) < within.size(); ++i) {
        if (!within[size_t(i)])
            continue;
        result[size_t(i)]
            = std::all_of(prepared.begin(), prepared.end(), [this, i](const Word &word) { return findHas(i, word); });
    }
    return result;
}
