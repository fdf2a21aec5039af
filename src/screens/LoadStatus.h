#pragma once

#include "Export.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// What a loading screen shows in place of its content; StatePane draws it.
namespace LoadStatus {
Q_NAMESPACE_EXPORT(PLOCKTORN_EXPORT)
QML_ELEMENT

enum Value {
    Loading, // a request runs and nothing is shown meanwhile
    Ready, // the content is shown
    Empty, // the answer holds nothing to show
    Failed, // the last request failed
};
Q_ENUM_NS(Value)

} // namespace LoadStatus
