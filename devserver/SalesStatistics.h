#pragma once

#include <QString>

namespace plocktorn::devserver {

class Router;
struct Context;

// The SQL condition (over sale_drafts joined with finds) for a draft that is in the sales
// track: sold, or its find is not kept. A kept find's draft is saved for later but leaves
// the sales lists and stops counting in the statistics.
QString inSalesTrack();

// GET /api/sales/statistics, computed from the drafts and finds as they are now. Registered
// before the other sales routes, whose "/api/sales/{sid}" would take its path.
void registerSalesStatisticsRoutes(Router &router, Context &context);

} // namespace plocktorn::devserver
