#pragma once

#include "Export.h"
#include "models/FindItem.h"
#include "screens/DialogController.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

// The seven filters of the finds list. Unset values let every find through.
struct PLOCKTORN_EXPORT FindFilterValues {
    std::optional<QString> place;
    std::optional<QString> category;
    std::optional<QString> verdict;
    std::optional<QString> purchaseState;
    bool favoritesOnly = false;
    std::optional<QDate> from;
    std::optional<QDate> to;

    bool anySet() const;
    bool operator==(const FindFilterValues &other) const = default;
};

namespace findfilters {

// Whether one find passes every set filter (tested in a fixed order, the first refusal
// deciding). Both dates cover their whole local day.
PLOCKTORN_EXPORT bool passes(const FindItem &find, const FindFilterValues &filters);
// The finds that pass, in the given order.
PLOCKTORN_EXPORT QList<FindItem> apply(const QList<FindItem> &finds, const FindFilterValues &filters);

// A purchase state's label: "Följde med hem", "Lämnades kvar", else "Ingen status".
PLOCKTORN_EXPORT QString purchaseLabel(const QString &state);

// A find's place name without surrounding white space; empty without one.
PLOCKTORN_EXPORT QString placeOf(const FindItem &find);
// The distinct trimmed place names, sorted by UTF-16 code units.
PLOCKTORN_EXPORT QStringList placeOptions(const QList<FindItem> &finds);

struct PlaceGroup {
    QString place;
    QList<FindItem> finds;
};
// The finds grouped by trimmed place name (finds without one left out), sorted by name.
PLOCKTORN_EXPORT QList<PlaceGroup> groupByPlace(const QList<FindItem> &finds);
// The text lines of one place's statistics card, the place name first.
PLOCKTORN_EXPORT QStringList placeStatsLines(const QString &place, const QList<FindItem> &finds);

// The earliest and latest day a filter date may take; the latest is the day that lies 24
// hours after `now`.
PLOCKTORN_EXPORT QDate earliestDay();
PLOCKTORN_EXPORT QDate latestDay(const QDateTime &now);

} // namespace findfilters

// A month calendar for choosing one day between two limits. It starts on a given day
// (or today) and changes nothing until a day is chosen.
class PLOCKTORN_EXPORT DayPicker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by a filter sheet")
    Q_PROPERTY(bool open READ isOpen NOTIFY changed)
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    Q_PROPERTY(int year READ year NOTIFY changed)
    Q_PROPERTY(int month READ month NOTIFY changed) // 0-based, as QML's calendar wants it
    Q_PROPERTY(QString monthTitle READ monthTitle NOTIFY changed)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY changed)
    Q_PROPERTY(bool canGoForward READ canGoForward NOTIFY changed)
    Q_PROPERTY(QDate current READ current NOTIFY changed)
public:
    using QObject::QObject;

    void start(const QString &heading, const std::optional<QDate> &day, const QDate &today, const QDate &earliest,
               const QDate &latest);
    bool isOpen() const { return m_open; }
    QString heading() const { return m_heading; }
    int year() const { return m_shown.year(); }
    int month() const { return m_shown.month() - 1; }
    QString monthTitle() const;
    bool canGoBack() const;
    bool canGoForward() const;
    QDate current() const { return m_current; }

    Q_INVOKABLE void previousMonth();
    Q_INVOKABLE void nextMonth();
    bool selectable(const QDate &day) const;
    // A day of the calendar; a day outside the limits is ignored.
    void choose(const QDate &day);
    // The same for QML's calendar, by year, 0-based month and day (a JavaScript date
    // would cross time zones on its way).
    Q_INVOKABLE bool selectableDay(int year, int month, int day) const
    {
        return selectable(QDate(year, month + 1, day));
    }
    Q_INVOKABLE bool isCurrentDay(int year, int month, int day) const
    {
        return QDate(year, month + 1, day) == m_current;
    }
    Q_INVOKABLE void chooseDay(int year, int month, int day) { choose(QDate(year, month + 1, day)); }
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void changed();
    void chosen(QDate day);

private:
    bool m_open = false;
    QString m_heading;
    QDate m_shown{QDate::currentDate().year(), QDate::currentDate().month(), 1}; // first day of the shown month
    QDate m_current;
    QDate m_earliest;
    QDate m_latest;
};

// The filter sheet's working copy. Every control changes only the copy; the finds list
// takes it over when the user presses "Visa fynd".
class PLOCKTORN_EXPORT FindFilterForm : public DialogController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the finds list")
    Q_PROPERTY(QStringList categoryOptions READ categoryOptions CONSTANT)
    Q_PROPERTY(QStringList placeOptions READ placeOptions CONSTANT)
    Q_PROPERTY(QStringList verdictOptions READ verdictOptions CONSTANT)
    Q_PROPERTY(QStringList purchaseOptions READ purchaseOptions CONSTANT)
    Q_PROPERTY(int categoryIndex READ categoryIndex WRITE setCategoryIndex NOTIFY changed)
    Q_PROPERTY(int placeIndex READ placeIndex WRITE setPlaceIndex NOTIFY changed)
    Q_PROPERTY(int verdictIndex READ verdictIndex WRITE setVerdictIndex NOTIFY changed)
    Q_PROPERTY(int purchaseIndex READ purchaseIndex WRITE setPurchaseIndex NOTIFY changed)
    Q_PROPERTY(bool favoritesOnly READ favoritesOnly WRITE setFavoritesOnly NOTIFY changed)
    Q_PROPERTY(QString fromText READ fromText NOTIFY changed)
    Q_PROPERTY(QString toText READ toText NOTIFY changed)
    Q_PROPERTY(DayPicker *picker READ picker CONSTANT)
public:
    // `now` fixes today and the latest day the pickers allow.
    FindFilterForm(const FindFilterValues &values, const QList<FindItem> &finds, const QDateTime &now,
                   QObject *parent = nullptr);

    const FindFilterValues &values() const { return m_values; }

    QStringList categoryOptions() const;
    QStringList placeOptions() const;
    QStringList verdictOptions() const;
    QStringList purchaseOptions() const;
    int categoryIndex() const;
    void setCategoryIndex(int index);
    int placeIndex() const;
    void setPlaceIndex(int index);
    int verdictIndex() const;
    void setVerdictIndex(int index);
    int purchaseIndex() const;
    void setPurchaseIndex(int index);
    bool favoritesOnly() const { return m_values.favoritesOnly; }
    void setFavoritesOnly(bool value);
    QString fromText() const;
    QString toText() const;
    DayPicker *picker() { return &m_picker; }

    // Opens the calendar for the from or the to date.
    Q_INVOKABLE void pickFrom();
    Q_INVOKABLE void pickTo();
    // "Rensa": unsets the whole working copy.
    Q_INVOKABLE void clear();

private:
    void pick(std::optional<QDate> FindFilterValues::*which, const QString &heading);
    void setValue(std::optional<QString> &member, const std::optional<QString> &value);

    FindFilterValues m_values;
    QStringList m_places;
    QDate m_today;
    QDate m_latest;
    DayPicker m_picker;
    std::optional<QDate> FindFilterValues::*m_picking = nullptr;
};
