#pragma once

#include "Export.h"
#include "models/FindItem.h"
#include "models/Json.h"
#include "screens/DialogController.h"

#include <QString>
#include <QStringList>

// The "Ändra valda…" form: place, purchase state and favourite, each changed only when
// its box is ticked (all start unticked), for every selected find alike.
class PLOCKTORN_EXPORT FindsBulkEditForm : public DialogController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the finds list")
    Q_PROPERTY(QString heading READ heading CONSTANT)
    Q_PROPERTY(bool placeTicked READ placeTicked WRITE setPlaceTicked NOTIFY changed)
    Q_PROPERTY(QString placeName READ placeName WRITE setPlaceName NOTIFY changed)
    Q_PROPERTY(QString placeAddress READ placeAddress WRITE setPlaceAddress NOTIFY changed)
    Q_PROPERTY(bool stateTicked READ stateTicked WRITE setStateTicked NOTIFY changed)
    Q_PROPERTY(QStringList stateOptions READ stateOptions CONSTANT)
    Q_PROPERTY(int stateIndex READ stateIndex WRITE setStateIndex NOTIFY changed)
    Q_PROPERTY(bool favoriteTicked READ favoriteTicked WRITE setFavoriteTicked NOTIFY changed)
    Q_PROPERTY(bool favorite READ favorite WRITE setFavorite NOTIFY changed)
public:
    explicit FindsBulkEditForm(int count = 0, QObject *parent = nullptr) : DialogController(parent), m_count(count) {}

    // "Ändra {n} fynd".
    QString heading() const;
    bool canAccept() const override { return m_placeTicked || m_stateTicked || m_favoriteTicked; }
    // The ticked members only, in a fixed order; an empty place text is sent as null
    // (it clears the place, as the find's own edit dialog does). Where the place changes
    // for `current` (its name or address; any find when none is given), the map place's
    // id is cleared too: it would still name the old place.
    Json changes(const FindItem *current = nullptr) const;

    bool placeTicked() const { return m_placeTicked; }
    void setPlaceTicked(bool value) { update(m_placeTicked, value); }
    QString placeName() const { return m_placeName; }
    void setPlaceName(const QString &value) { update(m_placeName, value); }
    QString placeAddress() const { return m_placeAddress; }
    void setPlaceAddress(const QString &value) { update(m_placeAddress, value); }
    bool stateTicked() const { return m_stateTicked; }
    void setStateTicked(bool value) { update(m_stateTicked, value); }
    QStringList stateOptions() const;
    int stateIndex() const { return m_stateIndex; }
    void setStateIndex(int value) { update(m_stateIndex, value); }
    bool favoriteTicked() const { return m_favoriteTicked; }
    void setFavoriteTicked(bool value) { update(m_favoriteTicked, value); }
    bool favorite() const { return m_favorite; }
    void setFavorite(bool value) { update(m_favorite, value); }

private:
    static const QStringList &stateValues();

    int m_count;
    bool m_placeTicked = false;
    QString m_placeName;
    QString m_placeAddress;
    bool m_stateTicked = false;
    int m_stateIndex = 0;
    bool m_favoriteTicked = false;
    bool m_favorite = true;
};
