#pragma once

#include "Export.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

// One final HTTP answer, whatever its status.
struct PLOCKTORN_EXPORT HttpResponse {
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray &name) const;
    // The body decoded by the charset of its Content-Type ("application/json" without a
    // charset is UTF-8, a known explicit charset is used, anything else is Latin-1).
    // Strict: a body that does not decode gives no value.
    std::optional<QString> text() const;
    // Whether text() decodes the body as UTF-8.
    bool isUtf8() const;
    // The body decoded and parsed; throws ShapeError when it is not JSON.
    QJsonValue json() const;
};

// Form-style query items in the order given: UTF-8, space as "+", an empty value as a bare name.
using QueryItems = QList<QPair<QString, QString>>;
PLOCKTORN_EXPORT QByteArray encodeQuery(const QueryItems &items);

// The text form of a JSON value in an error answer: strings without quotes, lists as
// "[a, b]", objects as "{key: value, …}" with the members in the order they were sent.
// Returns no value when the text is not JSON.
PLOCKTORN_EXPORT std::optional<QString> detailTextForm(const QString &jsonText, const QString &member);
