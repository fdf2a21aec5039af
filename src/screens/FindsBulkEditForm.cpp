/*
 * Turns the ticked parts of the form into the JSON change for one find. changes() compares the
 * typed place with the find's present one to decide whether its map place still holds, while
 * stateOptions() and stateValues() share one order, so that an index means the same in both.
 */
#include "screens/FindsBulkEditForm.h"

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

Json FindsBulkEditForm::changes(const FindItem *current) const
{
    const auto trimmedOrNone = [](const QString &text) -> std::optional<QString> {
        const QString trimmed = text.trimmed();
        return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    };
    const auto kept = [&trimmedOrNone](const std::optional<QString> &stored) {
        return stored ? trimmedOrNone(*stored) : std::nullopt;
    };
    Json changes = Json::object({});
    if (m_placeTicked) {
        const std::optional<QString> name = trimmedOrNone(m_placeName);
        const std::optional<QString> address = trimmedOrNone(m_placeAddress);
        // Both sides are trimmed and blank counts as none: a stored " Loppis " and a typed
        // "Loppis" are the same place, and source_place_id is then left out of the change.
        const bool moved
            = !current || kept(current->sourcePlaceName) != name || kept(current->sourcePlaceAddress) != address;
        if (moved)
            changes.set(QStringLiteral("source_place_id"), Json());
        changes.set(QStringLiteral("source_place_name"), Json(name));
        changes.set(QStringLiteral("source_place_address"), Json(address));
    }
    if (m_stateTicked)
        changes.set(QStringLiteral("purchase_state"), stateValues().value(m_stateIndex, QStringLiteral("unknown")));
    if (m_favoriteTicked)
        changes.set(QStringLiteral("is_favorite"), m_favorite);
    return changes;
}
