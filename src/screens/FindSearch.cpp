#include "screens/FindSearch.h"

#include "models/Labels.h"
#include "screens/FindFilters.h"

#include <algorithm>
#include <array>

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

} // namespace

FindSearch::FindSearch(const QList<FindItem> &finds)
{
    m_starts.reserve(size_t(finds.size()) + 1);
    for (const FindItem &find : finds) {
        m_starts.push_back(m_plain.size());
        for (const QString &text : searchedTexts(find)) {
            appendFolded(text, m_exact, m_plain);
            m_exact.append(findEnd);
            m_plain.append(findEnd);
        }
    }
    m_starts.push_back(m_plain.size());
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
    for (qsizetype at = plain.indexOf(word.plain, start); at >= 0; at = plain.indexOf(word.plain, at + 1)) {
        if (!word.needsExact)
            return true;
        bool same = true;
        for (qsizetype i = 0; i < word.exact.size() && same; ++i)
            same = word.exact[i] == word.plain[i] || m_exact[at + i] == word.exact[i];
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
        const qsizetype at = m_plain.indexOf(first.plain, from);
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
