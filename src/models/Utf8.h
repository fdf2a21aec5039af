#pragma once

#include <QString>

// A QString of UTF-8 text: the Swedish literals and text tables written in the sources.
inline QString fromUtf8(const char *text)
{
    return QString::fromUtf8(text);
}
