/*
 * Prepares server text for display: shownText filters and cuts text for labels, while shownField
 * only cuts text for editable fields. Both shorten through the same helper, so the ellipsis comes
 * on top of the limit. shownFieldEcho cuts the held text again and compares, which works only
 * while it and shownField use the same length.
 */
#include "models/ShownText.h"

namespace {

bool dropped(char16_t c)
{
    if (c == u'\n' || c == u'\t')
        return false;
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f))
        return true;
    // Embeddings and overrides (LRE … RLO), isolates (LRI … PDI): an unmatched one would
    // reorder what follows the text.
    return (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

bool rightToLeft(QChar c)
{
    const QChar::Direction direction = c.direction();
    return direction == QChar::DirR || direction == QChar::DirAL || direction == QChar::DirAN;
}

QString cut(QStringView text, qsizetype limit)
{
    qsizetype end = limit;
    // Never half a character.
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end).toString() + QChar(0x2026);
}

} // namespace

QString shownText(QStringView text, qsizetype limit)
{
    QString out;
    out.reserve(std::min(text.size(), limit) + 3);
    bool isolate = false;
    bool whole = true;
    for (const QChar c : text) {
        if (dropped(c.unicode()))
            continue;
        // Reached only by a kept character, so a tail of nothing but dropped ones adds no
        // ellipsis.
        if (out.size() == limit) {
            whole = false;
            break;
        }
        isolate = isolate || rightToLeft(c);
        out.append(c);
    }
    if (!whole)
        out = cut(out, limit);
    // Wrapped after the cut, so the closing mark cannot be cut off.
    if (isolate)
        out = QChar(0x2068) + out + QChar(0x2069);
    return out;
}

QString shownField(const QString &text)
{
    return text.size() <= shownTextLength ? text : cut(text, shownTextLength);
}

bool shownFieldEcho(const QString &held, const QString &text)
{
    return held.size() > shownTextLength && text == shownField(held);
}
