#pragma once

#include "Export.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>
#include <utility>
#include <variant>
#include <vector>

// A JSON value for what the client writes: objects keep their members in the order
// given, and reals are always written with a decimal point (500 as 500.0), which
// QJsonDocument does not do.
class PLOCKTORN_EXPORT Json {
public:
    struct Real {
        double value;
    };
    using Array = std::vector<Json>;
    using Object = std::vector<std::pair<QString, Json>>;

    Json() : m_value(nullptr) {}
    Json(std::nullptr_t) : m_value(nullptr) {}
    Json(bool value) : m_value(value) {}
    Json(int value) : m_value(qint64(value)) {}
    Json(qint64 value) : m_value(value) {}
    Json(double value) : m_value(Real{value}) {}
    Json(const QString &value) : m_value(value) {}
    Json(const char *value) : m_value(QString::fromUtf8(value)) {}
    Json(Array value) : m_value(std::move(value)) {}
    template<typename T>
    Json(const std::optional<T> &value) : Json(value ? Json(*value) : Json(nullptr))
    {
    }

    static Json object(Object members)
    {
        Json j;
        j.m_value = std::move(members);
        return j;
    }
    static Json array(Array elements)
    {
        Json j;
        j.m_value = std::move(elements);
        return j;
    }

    bool isNull() const { return std::holds_alternative<std::nullptr_t>(m_value); }
    bool isObject() const { return std::holds_alternative<Object>(m_value); }
    const Object *members() const { return std::get_if<Object>(&m_value); }
    // Appends a member to an object (replacing one of the same key in place).
    Json &set(const QString &key, Json value);

    QByteArray toJson() const;
    QJsonValue toQJson() const;

private:
    void write(QByteArray &out) const;
    std::variant<std::nullptr_t, bool, qint64, Real, QString, Array, Object> m_value;
};

// Writes a real the way the server expects it: plain decimal notation, always with a
// decimal point (100000.0, 0.0001), never an exponent.
PLOCKTORN_EXPORT QByteArray formatReal(double value);
