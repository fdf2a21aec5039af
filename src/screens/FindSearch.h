#pragma once

#include "Export.h"
#include "models/FindItem.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

// The search of the finds list. Every word of a query must occur, in any order, in a
// find's searched texts. Case never matters; a query letter without a diacritic also
// matches the letter with one ("rorstrand" finds "Rörstrand"), while a letter typed with
// one (å, ä, ö, é…) matches only itself. The texts are prepared once per list, so a
// keystroke only scans them.
class PLOCKTORN_EXPORT FindSearch {
public:
    FindSearch() = default;
    explicit FindSearch(const QList<FindItem> &finds);

    // The texts a find is found by: title, quick and deep summaries, place name and
    // address, category label as shown, purchase-state label and public id.
    static QStringList searchedTexts(const FindItem &find);
    // Lower case (folded), letter for letter; with `plain` also without diacritics.
    static QString fold(const QString &text, bool plain);
    // The words of a query; none when it is blank.
    static QStringList words(const QString &query);

    int size() const { return m_starts.empty() ? 0 : int(m_starts.size()) - 1; }
    // For each find of the list, in order, whether it matches every word of `query`. A
    // blank query matches all.
    std::vector<bool> matches(const QString &query) const;
    // The same, looking only at the finds that `within` marks (a query that extends the
    // one `within` came from matches a subset of it).
    std::vector<bool> matches(const QString &query, const std::vector<bool> &within) const;

private:
    struct Word {
        QString plain;
        QString exact;
        bool needsExact = false; // a letter with a diacritic was typed
    };
    static std::vector<Word> prepare(const QString &query);
    bool findHas(int index, const Word &word) const;
    // The lower-case letter at a place of the texts, with its diacritics.
    char16_t exactAt(qsizetype at) const;

    // Every find's texts, one after the other, each find's ended by a line break (which
    // no query word holds), in lower case without diacritics; where a letter had one, the
    // place and the lower-case letter with it, in order.
    QString m_plain;
    struct Marked {
        quint32 at;
        char16_t letter;
    };
    std::vector<Marked> m_marked;
    std::vector<qsizetype> m_starts;
};
