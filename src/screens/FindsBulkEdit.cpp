/*
 * Turns the ticked parts of the form into one JSON object of changes, the same for any find it is
 * sent for. stateOptions() follows the order of stateValues(), so the index picked in the shown
 * list also finds the value to send.
 */
#include "screens/FindsBulkEdit.h"

#include "screens/FindFilters.h"

QString FindsBulkEditForm::heading() const
{
    return QStringLiteral("Ändra %1 fynd").arg(m_count);
}

const QStringList &FindsBulkEditForm::stateValues()
{
    static const QStringList values{QStringLiteral("unknown"), QStringLiteral("bought"), QStringLiteral("left")};
    return values;
}

QStringList FindsBulkEditForm::stateOptions() const
{
    QStringList options;
    for (const QString &state : stateValues())
        options.append(findfilters::purchaseLabel(state));
    return options;
}

Json FindsBulkEditForm::changes() const
{
    const auto trimmedOrNone = [](const QString &text) -> Json {
        const QString trimmed = text.trimmed();
        return trimmed.isEmpty() ? Json() : Json(trimmed);
    };
    Json changes = Json::object({});
    if (m_placeTicked) {
        changes.set(QStringLiteral("source_place_name"), trimmedOrNone(m_placeName));
        changes.set(QStringLiteral("source_place_address"), trimmedOrNone(m_placeAddress));
    }
    // An index outside the three values, such as -1 for no choice, falls back to "unknown".
    if (m_stateTicked)
        changes.set(QStringLiteral("purchase_state"), stateValues().value(m_stateIndex, QStringLiteral("unknown")));
    if (m_favoriteTicked)
        changes.set(QStringLiteral("is_favorite"), m_favorite);
    return changes;
}
