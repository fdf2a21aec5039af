#pragma once

#include "Export.h"

#include <QString>

#include <optional>

// Label tables shared by several screens. Unknown values fall to each table's catch-all.
namespace labels {

// The home screen and the find detail: "KÖP", "LÄMNA", …, "VÄNTAR" for none or unknown.
PLOCKTORN_EXPORT QString verdictUpper(const std::optional<QString> &verdict);
// The finds list: "Köp", "Lämna", …, "Ingen rekommendation" for none or unknown.
PLOCKTORN_EXPORT QString verdictMixed(const std::optional<QString> &verdict);
// A find's `kind`: "Second hand" (also for antiques), "Böcker", "Elektronik", else "Okategoriserat".
PLOCKTORN_EXPORT QString category(const QString &kind);
// A sale draft's status: "Redo", "Aktiv", "Såld", and "Utkast" for anything else or none.
PLOCKTORN_EXPORT QString saleStatus(const std::optional<QString> &status);

} // namespace labels
