#pragma once

#include "TestEnv.h"

#include "models/FindItem.h"
#include "services/ApiService.h"

#include <optional>

// A find of the owner's that the sales track can take: one object, not sold, not in sale.
inline std::optional<FindItem> findForSale(ApiService &api, qint64 ownerId)
{
    for (const FindItem &find : runTask(api.listFinds(ownerId))) {
        if (!find.isMultiObject && !find.soldAt && find.disposition != QLatin1String("sell"))
            return find;
    }
    return std::nullopt;
}
