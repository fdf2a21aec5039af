#pragma once

// Small helpers shared by the route files: JSON answers, time stamps and
// reading optional members of a request body.

#include "HttpServer.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace plocktorn::devserver {

using http::HttpReply;
using http::HttpRequest;

inline HttpReply ok(const QJsonValue &value)
{
    return HttpReply::json(200, value);
}
inline HttpReply fail(int status, const QString &detail)
{
    return HttpReply::detail(status, detail);
}

inline QString isoUtc(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}
inline QString nowIso()
{
    return isoUtc(QDateTime::currentDateTimeUtc());
}

inline QJsonObject parseObject(const QByteArray &text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    return doc.isObject() ? doc.object() : QJsonObject();
}

inline QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
inline QByteArray compact(const QJsonArray &array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// Members a client may send as null to clear a value.
inline bool isNumberOrNull(const QJsonValue &value)
{
    return value.isDouble() || value.isNull();
}
inline bool isStringOrNull(const QJsonValue &value)
{
    return value.isString() || value.isNull();
}

} // namespace plocktorn::devserver
