#pragma once

#include "Export.h"

#include <QString>
#include <QStringView>

// What a page draws of a text from the server. The text itself (kept, compared, sent
// back) stays as it came; only what is handed to a page passes through here.

// The longest server text a page shows: a longer one is cut to this many characters and
// "…" (laying out megabytes froze the window for minutes).
constexpr qsizetype shownTextLength = 10'000;

// For a label: cut to `limit`, control characters other than line breaks and tabs dropped,
// and so are the direction controls (embeddings, overrides, isolates); a text with
// right-to-left letters is isolated (U+2068 … U+2069), so it cannot reorder the label's
// other words. A text of nothing but dropped characters is empty.
PLOCKTORN_EXPORT QString shownText(QStringView text, qsizetype limit = shownTextLength);

// For an editable field: only cut, so an untouched field still shows what it holds and the
// controller can tell the field's echo from an edit (see shownFieldEcho).
PLOCKTORN_EXPORT QString shownField(const QString &text);
// Whether `text`, coming back from a field, is only the cut form of `held` shown there.
PLOCKTORN_EXPORT bool shownFieldEcho(const QString &held, const QString &text);
