/*
 * Builds JSON values and turns them into text or into Qt's own type. toJson and toQJson both walk
 * the value recursively, choosing a branch by the type the variant holds. Only toJson keeps the
 * order of members and the decimal point on reals, because QJsonObject sorts its keys.
 */
#include "models/Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <cmath>

QByteArray formatReal(double value)
{
    // JSON has no way to write NaN or infinity, so they become null.
    if (!std::isfinite(value))
        return "null";
    // Plain decimal notation at every magnitude: the shortest digits that read back
    // as the same double, never an exponent.
    QByteArray text = QByteArray::number(value, 'f', QLocale::FloatingPointShortest);
    // Whole values come out without a point: 500 gives "500" and becomes "500.0".
    if (!text.contains('.'))
        text += ".0";
    return text;
}

Json &Json::set(const QString &key, Json value)
{
    // A value of another type is discarded and replaced by an empty object, so set can be called
    // on a fresh, null Json.
    if (!isObject())
        m_value = Object{};
    auto &object = std::get<Object>(m_value);
    // A linear search, since the members lie in a plain vector. Replacing in place keeps the
    // member's position in the written text.
    for (auto &member : object) {
        if (member.first == key) {
            member.second = std::move(value);
            return *this;
        }
    }
    object.emplace_back(key, std::move(value));
    return *this;
}

QByteArray Json::toJson() const
{
    QByteArray out;
    write(out);
    return out;
}

static QByteArray quoted(const QString &text)
{
    // QJsonDocument escapes strings correctly; borrow it for one string.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // Cuts off the array's brackets: ["a"] is five bytes, and the three from index 1 are "a" with
    // its quotes.
    return array.mid(1, array.size() - 2);
}

void Json::write(QByteArray &out) const
{
    std::visit(
        [&out](const auto &v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>) {
                out += "null";
            } else if constexpr (std::is_same_v<T, bool>) {
                out += v ? "true" : "false";
            } else if constexpr (std::is_same_v<T, qint64>) {
                out += QByteArray::number(v);
            } else if constexpr (std::is_same_v<T, Real>) {
                out += formatReal(v.value);
            } else if constexpr (std::is_same_v<T, QString>) {
                out += quoted(v);
            } else if constexpr (std::is_same_v<T, Array>) {
                out += '[';
                for (size_t i = 0; i < v.size(); ++i) {
                    if (i)
                        out += ",";
                    v[i].write(out);
                }
                out += ']';
            } else {
                // Object is the only type left for this branch; another type added to the variant
                // needs its own branch above.
                out += '{';
                for (size_t i = 0; i < v.size(); ++i) {
                    if (i)
                        out += ",";
                    out += quoted(v[i].first);
                    out += ":";
                    v[i].second.write(out);
                }
                out += '}';
            }
        },
        m_value);
}

QJsonValue Json::toQJson() const
{
    return std::visit(
        [](const auto &v) -> QJsonValue {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>) {
                return QJsonValue(QJsonValue::Null);
            } else if constexpr (std::is_same_v<T, Real>) {
                return QJsonValue(v.value);
            } else if constexpr (std::is_same_v<T, Array>) {
                QJsonArray array;
                for (const Json &element : v)
                    array.append(element.toQJson());
                return array;
            } else if constexpr (std::is_same_v<T, Object>) {
                QJsonObject object;
                // insert replaces an earlier member of the same key, so if Json::object was given
                // a key twice the last one wins here, while write puts out both.
                for (const auto &[key, value] : v)
                    object.insert(key, value.toQJson());
                return object;
            } else {
                return QJsonValue(v);
            }
        },
        m_value);
}
