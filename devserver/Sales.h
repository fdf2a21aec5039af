#pragma once

#include "HttpServer.h"
#include "Users.h"

#include <QJsonObject>
#include <QVariantMap>

#include <optional>

namespace plocktorn::devserver {

class Store;

QJsonObject saleDraftJson(Store &store, const QVariantMap &row);
// The draft if the user may work on it; otherwise *error holds the refusal.
std::optional<QVariantMap> saleForUser(Store &store, const User &user, qint64 saleId, http::HttpReply *error);
void updateSaleData(Store &store, qint64 saleId, const QJsonObject &changes, const QString &status = {});

} // namespace plocktorn::devserver
