#pragma once

#include "Export.h"
#include "models/FindItem.h"

#include <QByteArray>
#include <QList>

#include <optional>

// A list of finds read from UTF-8 JSON text straight into FindItems, without a JSON tree in
// between: the same finds FindItem::fromJson gives for each element. Returns no value for
// anything this reading leaves to the general one (text that is not JSON, another shape, a
// member of another type, a missing member, escaped member names, nesting deeper than 64);
// the general reading then gives the finds or the error.
namespace findlist {

PLOCKTORN_EXPORT std::optional<QList<FindItem>> read(const QByteArray &utf8);

} // namespace findlist
