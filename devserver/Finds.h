#pragma once

// Reading and writing finds, shared by the find, sales and job code.

#include "HttpServer.h"
#include "Users.h"

#include <QJsonObject>
#include <QVariantMap>

#include <optional>

namespace plocktorn::devserver {

class Store;

QJsonObject findJson(const QVariantMap &row);
std::optional<QVariantMap> findRow(Store &store, qint64 id);
// The find if the user may see it; otherwise *error holds the 404 or 403 answer.
std::optional<QVariantMap> findForUser(Store &store, const User &user, const QString &publicId, http::HttpReply *error,
                                       bool allowTrashed = true);
// Merges members into the find's data (and its status column when given).
void updateFind(Store &store, qint64 findId, const QJsonObject &changes, const QString &status = {});
QString newPublicId();
QJsonObject imageJson(const QVariantMap &row, const QString &publicId);

} // namespace plocktorn::devserver
