#pragma once

// The household's AI spending: monthly budget, per-user credit and the
// warnings that follow from what has been registered this month.

#include "Users.h"

#include <QJsonObject>
#include <QString>

namespace plocktorn::devserver {

class Store;

constexpr double kQuickCostSek = 0.06;
constexpr double kDeepCostSek = 1.20;
constexpr double kSaleAdCostSek = 0.03;

QJsonObject budgetStatus(Store &store);
QJsonObject creditStatus(Store &store, const User &user);
// Empty when the user may start an AI call costing `cost`; otherwise the Swedish reason.
QString aiRefusal(Store &store, const User &user, double cost);
void recordAiRun(Store &store, qint64 findId, qint64 userId, const QString &kind, double cost, int webSearches,
                 const QJsonObject &snapshot);

} // namespace plocktorn::devserver
