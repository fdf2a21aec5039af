#pragma once

#include <QString>
#include <QtGlobal>

// Where a picture of the screen at a reported moment goes, when asked for (with
// PLOCKTORN_FIRST_FRAME_SHOT as the prefix of its path).
inline QString shotPath(const QString &what)
{
    const QString prefix = qEnvironmentVariable("PLOCKTORN_FIRST_FRAME_SHOT");
    return prefix.isEmpty() ? QString() : prefix + what + QStringLiteral(".png");
}
