#pragma once

#include "Export.h"
#include "models/FindItem.h"
#include "screens/FindDetailSections.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QVariantList>

#include <optional>

// What the find detail page shows, computed from the records the screen holds. Pure
// functions, so each rule is testable on its own.
namespace finddetailtexts {

// A member as text ("" for missing or null); numbers and truth values in their usual form.
PLOCKTORN_EXPORT QString text(const QJsonObject &object, const QString &key);
// A member that is a JSON number.
PLOCKTORN_EXPORT std::optional<double> number(const QJsonObject &object, const QString &key);

// Whether a job record is "queued" or "running".
PLOCKTORN_EXPORT bool jobActive(const std::optional<QJsonObject> &job);

// A time from the server in local time; a time without zone is taken as UTC.
PLOCKTORN_EXPORT QString aiRunTime(const QJsonValue &value);

// The AI run card of the current run of a kind ("quick" or "deep").
PLOCKTORN_EXPORT AiRunInfo aiRunInfo(const QList<QJsonObject> &history, const QString &kind);

// The quick-check line.
PLOCKTORN_EXPORT QuickJobSection quickJobSection(const std::optional<QJsonObject> &job);

// A share from 0 to 1 as a whole percent, halves away from zero.
PLOCKTORN_EXPORT QString percent(double share);
// "Bedömt värde: {low}–{high}", or empty when neither is present.
PLOCKTORN_EXPORT QString estimateLine(std::optional<double> low, std::optional<double> high);
// "1 kopplad närbild", "2 kopplade närbilder".
PLOCKTORN_EXPORT QString closeupLine(int count);
// "1 objekt markerat …", "2 objekt markerade …", or the line for none.
PLOCKTORN_EXPORT QString investigatedLine(int count);
// A place's distance: "1.3 km", or metres below 0.1 km ("40 m").
PLOCKTORN_EXPORT QString distance(double km);

// One candidate card. `closeups` is the number of the find's images linked to it.
PLOCKTORN_EXPORT QVariantList candidateValues(const QJsonObject &candidate, int closeups);
PLOCKTORN_EXPORT const QList<QByteArray> &candidateRoles();

// The deep analysis section.
PLOCKTORN_EXPORT DeepSection deepSection(const FindItem &find, const QList<QJsonObject> &candidates,
                                         const std::optional<QJsonObject> &deepJob);

// The older AI runs: every run after the first of its kind, in history order.
struct OlderRun {
    QString key;
    QString title;
    QString subtitle;
    QString body;
};
PLOCKTORN_EXPORT QList<OlderRun> olderRuns(const QList<QJsonObject> &history);

// One component card: {title, maker, why, facts, datasheet}.
PLOCKTORN_EXPORT QVariantList componentValues(const QJsonObject &component);
PLOCKTORN_EXPORT const QList<QByteArray> &componentRoles();

// The place and economy card.
PLOCKTORN_EXPORT PlaceSection placeSection(const FindItem &find, bool saving);

} // namespace finddetailtexts
