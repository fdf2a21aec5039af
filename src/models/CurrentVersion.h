#pragma once

#include <QString>

// The version text of this build, the same in every deliverable.
inline QString currentVersion()
{
    return QStringLiteral(PLOCKTORN_VERSION_TEXT);
}
