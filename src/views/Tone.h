#pragma once

#include "Export.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// How a state reads, for icons that show it: controllers give the tone, the theme owns
// the colour each tone is drawn in (Theme.toneColor).
namespace Tone {
Q_NAMESPACE_EXPORT(PLOCKTORN_EXPORT)
QML_NAMED_ELEMENT(Tone)

enum Value {
    Neutral, // nothing to report: a quiet icon
    Unknown, // not checked yet
    Good,
    Bad,
};
Q_ENUM_NS(Value)
} // namespace Tone
