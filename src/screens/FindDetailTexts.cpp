/*
 * Turns JSON records and find items into the Swedish texts, flags and button states of a find's
 * detail page. Raw members pass through text() and number(), which fold missing or mistyped values
 * into an empty string or an empty optional, so the builders above them branch on emptiness
 * instead of on JSON types. The builders fill either a section struct, whose defaults mean
 * "nothing to show", or a value list that pairs by position with a role list. No state is kept
 * between calls apart from constants built on first use, so calls may come in any order.
 */
#include "screens/FindDetailTexts.h"

#include "models/Formats.h"
#include "models/JsonRead.h"
#include "models/Labels.h"
#include "models/ShownText.h"
#include "models/Utf8.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace {

// Trims on top of text(), so a member holding only white space counts as missing when the caller
// tests isEmpty().
QString optionalText(const QJsonObject &object, const QString &key)
{
    return finddetailtexts::text(object, key).trimmed();
}

// An empty verdict becomes an empty optional, which lets labels::verdictUpper tell "no verdict"
// from a real one.
std::optional<QString> verdictOf(const QJsonObject &object)
{
    const QString verdict = finddetailtexts::text(object, QStringLiteral("verdict"));
    return verdict.isEmpty() ? std::nullopt : std::optional<QString>(verdict);
}

// A run without a kind counts as "quick", so in olderRuns it competes with the quick runs for the
// place of first of its kind.
QString runKind(const QJsonObject &run)
{
    const QString kind = finddetailtexts::text(run, QStringLiteral("kind"));
    return kind.isEmpty() ? QStringLiteral("quick") : kind;
}

} // namespace

namespace finddetailtexts {

QString text(const QJsonObject &object, const QString &key)
{
    return jsonread::textForm(object.value(key));
}

// No conversion is tried: the text "12" gives an empty optional just as null does. A stored 0 is a
// present value, so callers must test the optional and not the number.
std::optional<double> number(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    return value.toDouble();
}

bool jobActive(const std::optional<QJsonObject> &job)
{
    if (!job)
        return false;
    const QString status = text(*job, QStringLiteral("status"));
    return status == QLatin1String("queued") || status == QLatin1String("running");
}

// Both a missing and an unparsable time give "Tidpunkt saknas", so the caller can append the
// result without a check.
QString aiRunTime(const QJsonValue &value)
{
    const QString missing = QStringLiteral("Tidpunkt saknas");
    QString time = jsonread::textForm(value).trimmed();
    if (time.isEmpty())
        return missing;
    // Qt reads an ISO time without a zone as local time, so a "Z" is added first:
    // "2024-05-01T10:00:00" becomes "2024-05-01T10:00:00Z". An offset must have the form +02:00 to
    // be recognised here.
    static const QRegularExpression zone(QStringLiteral("(Z|[+-][0-9]{2}:[0-9]{2})$"));
    if (!zone.match(time).hasMatch())
        time += QLatin1Char('Z');
    QDateTime parsed = QDateTime::fromString(time, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return missing;
    return formats::localDateTime(parsed);
}

// The first run of the kind in the history counts as the current one, the same rule by which
// olderRuns skips it. Without such a run the card is still filled, with "Ej registrerad" for the
// requested model, the cost and the time.
AiRunInfo aiRunInfo(const QList<QJsonObject> &history, const QString &kind)
{
    // Points into the caller's list, so the loop has to iterate by reference; a copy per round
    // would leave the pointer dangling after the loop.
    const QJsonObject *run = nullptr;
    for (const QJsonObject &candidate : history) {
        if (text(candidate, QStringLiteral("kind")) == kind) {
            run = &candidate;
            break;
        }
    }
    // A named object and not a temporary, because record may refer to it until the function
    // returns.
    const QJsonObject empty;
    const QJsonObject &record = run ? *run : empty;
    const QString requested = text(record, QStringLiteral("model_requested"));
    const QString reported = text(record, QStringLiteral("model_reported"));
    const std::optional<double> cost = number(record, QStringLiteral("estimated_cost_sek"));
    const QString unregistered = QStringLiteral("Ej registrerad");

    // The kind is named only when at least one model name is known; a name of only white space
    // does not count here.
    QString heading;
    if (requested.trimmed().isEmpty() && reported.trimmed().isEmpty())
        heading = QStringLiteral("Modell ej registrerad");
    else
        heading = kind == QLatin1String("quick") ? QStringLiteral("Snabbkoll") : QStringLiteral("Fördjupad analys");

    QStringList lines;
    lines << QStringLiteral("Begärd modell: ") + (requested.isEmpty() ? unregistered : requested);
    if (!reported.isEmpty())
        lines << QStringLiteral("Rapporterad modell: ") + reported;
    // A cost of 0 is shown as a cost, since only the optional's presence is tested. The time line
    // has two ways to be empty: "Ej registrerad" without a run, "Tidpunkt saknas" for a run
    // without a usable time.
    lines << QStringLiteral("Beräknad kostnad: ") + (cost ? formats::aiRunCost(*cost) : unregistered);
    lines << QStringLiteral("Tidpunkt: ")
            + (run ? aiRunTime(record.value(QStringLiteral("completed_at"))) : unregistered);
    return {heading, lines};
}

// No job, a job without status and a "done" job all return the default section, which is
// invisible. Past that check the status is non-empty, which proves that job holds a value, so the
// later dereferences need no test.
QuickJobSection quickJobSection(const std::optional<QJsonObject> &job)
{
    QuickJobSection section;
    const QString status = job ? text(*job, QStringLiteral("status")) : QString();
    if (status.isEmpty() || status == QLatin1String("done"))
        return section;
    section.visible = true;
    if (status == QLatin1String("queued")) {
        section.busy = true;
        section.text = fromUtf8("Snabbkollen väntar i serverkön. Du kan fortsätta fotografera andra fynd.");
    } else if (status == QLatin1String("running")) {
        section.busy = true;
        // toBool() gives false for a missing member or one that isn't a JSON truth value, so the
        // plain text is the default.
        const bool rerun = job->value(QStringLiteral("rerun_requested")).toBool();
        section.text = rerun ? fromUtf8("Snabbkollen analyserar. En ny bild har kommit in och en "
                                        "uppdaterad körning görs automatiskt efteråt.")
                             : fromUtf8("Snabbkollen analyserar i bakgrunden. Du kan lämna den här vyn.");
    } else {
        // Catches each status not handled above, not just "failed": a new server status would show
        // as a failure until it gets its own branch.
        section.failed = true;
        QString error = text(*job, QStringLiteral("error"));
        if (error.isEmpty())
            error = fromUtf8("okänt fel");
        section.text = fromUtf8("Snabbkollen misslyckades: ") + error;
    }
    return section;
}

// Borrows the whole-number rounding of the money format: 0.5 becomes 50 and then "50%".
QString percent(double share)
{
    return formats::wholeKronor(share * 100) + QLatin1Char('%');
}

// One bound is enough for a line; the absent one goes to formats::money as an empty optional.
QString estimateLine(std::optional<double> low, std::optional<double> high)
{
    if (!low && !high)
        return {};
    return fromUtf8("Bedömt värde: ") + formats::money(low) + fromUtf8("–") + formats::money(high);
}

// Any count but 1 takes the plural, 0 included; candidateValues calls this only from 1 up and
// shows nothing for 0.
QString closeupLine(int count)
{
    const bool one = count == 1;
    // The number goes in first, then both endings in a single two-argument call that fills %2 and
    // %3 together.
    return QStringLiteral("%1 kopplad%2 närbild%3")
        .arg(count)
        .arg(one ? QString() : QStringLiteral("e"), one ? QString() : QStringLiteral("er"));
}

QString investigatedLine(int count)
{
    if (count < 1)
        return fromUtf8(
            "Fortsatta AI-anrop är avstängda för hela översiktsbilden. Markera bara objekt som Undersök närmare "
            "och komplettera dem med närbilder.");
    return fromUtf8("%1 objekt markerat%2 Undersök närmare. Bara dessa objekt kan få fortsatta AI-anrop.")
        .arg(count)
        .arg(count == 1 ? QString() : QStringLiteral("e"));
}

// The limit is tested before rounding: 0.1 gives "0.1 km", while 0.0996 is still metres and rounds
// to "100 m". QString::number writes a decimal point whatever the locale.
QString distance(double km)
{
    if (km >= 0.1)
        return QString::number(km, 'f', 1) + QStringLiteral(" km");
    return formats::wholeKronor(km * 1000) + QStringLiteral(" m");
}

// The order must match the list returned by candidateValues, entry by entry. A role added, removed
// or moved here needs the same change there, or the values after it land under the wrong names.
const QList<QByteArray> &candidateRoles()
{
    static const QList<QByteArray> roles{"candidateId",
                                         "number",
                                         "title",
                                         "verdict",
                                         "location",
                                         "summary",
                                         "estimate",
                                         "confidence",
                                         "closeupNeeded",
                                         "closeups",
                                         "canReanalyze",
                                         "investigateOn",
                                         "investigateLabel",
                                         "investigateTarget",
                                         "leftOn",
                                         "leftLabel",
                                         "leftTarget",
                                         "promoteLabel",
                                         "promoteEnabled",
                                         "statusLine"};
    return roles;
}

// Builds one row in the order of candidateRoles. For example, decision "investigate" with 2
// close-ups and no derived find gives "2 kopplade närbilder", canReanalyze true, investigateTarget
// "undecided" and the status "Status: undersök närmare".
QVariantList candidateValues(const QJsonObject &candidate, int closeups)
{
    // Going through text accepts the number as a JSON number or as a string; missing or
    // non-numeric text gives 0. The local name hides the function number(), which is why the calls
    // below are qualified.
    const qint64 number = jsonread::textForm(candidate.value(QStringLiteral("object_number"))).toLongLong();
    QString title = shownText(optionalText(candidate, QStringLiteral("label")));
    if (title.isEmpty())
        title = QStringLiteral("Objekt %1").arg(number);
    QString decision = text(candidate, QStringLiteral("decision"));
    if (decision.isEmpty())
        decision = QStringLiteral("undecided");
    const bool investigate = decision == QLatin1String("investigate");
    const bool left = decision == QLatin1String("left");
    // A missing member and a null one are different QJsonValue types, so both are tested; any
    // other value means a find was already made from this candidate.
    const QJsonValue derived = candidate.value(QStringLiteral("derived_find_id"));
    const bool promoted = !derived.isUndefined() && !derived.isNull();
    const std::optional<double> confidence = finddetailtexts::number(candidate, QStringLiteral("confidence"));
    const QString location = optionalText(candidate, QStringLiteral("location_hint"));

    // The status line stays empty while undecided and also once promoted, where the promote label
    // already tells the outcome. An unknown decision is shown as it came.
    QString status;
    if (decision != QLatin1String("undecided") && !promoted) {
        status = QStringLiteral("Status: ")
            + (left              ? fromUtf8("lämnades kvar")
                   : investigate ? fromUtf8("undersök närmare")
                                 : decision);
    }
    // Each target is the decision that a press would lead to: a choice that is on points back to
    // "undecided", so the same button sets and unsets it. canReanalyze needs both a linked
    // close-up and the "investigate" decision.
    return {
        candidate.value(QStringLiteral("id")).toVariant(),
        QString::number(number),
        title,
        labels::verdictUpper(verdictOf(candidate)),
        location.isEmpty() ? QString() : QStringLiteral("I bilden: ") + location,
        optionalText(candidate, QStringLiteral("summary")),
        estimateLine(finddetailtexts::number(candidate, QStringLiteral("estimated_value_low")),
                     finddetailtexts::number(candidate, QStringLiteral("estimated_value_high"))),
        confidence ? fromUtf8("AI-säkerhet: ") + percent(*confidence) : QString(),
        candidate.value(QStringLiteral("needs_closeup")).toBool(),
        closeups >= 1 ? closeupLine(closeups) : QString(),
        closeups >= 1 && investigate,
        investigate,
        investigate ? fromUtf8("Undersök närmare ✓") : fromUtf8("Undersök närmare"),
        investigate ? QStringLiteral("undecided") : QStringLiteral("investigate"),
        left,
        left ? fromUtf8("Lämnades kvar ✓") : fromUtf8("Lämnades kvar"),
        left ? QStringLiteral("undecided") : QStringLiteral("left"),
        promoted ? fromUtf8("Eget fynd skapat") : fromUtf8("Följde med hem"),
        !promoted,
        status,
    };
}

// Decides in order of rank: a multi-object find first, then a stored analysis, then the job's
// state. The order matters, because a multi-object find ignores both its analysis and its job
// here.
DeepSection deepSection(const FindItem &find, const QList<QJsonObject> &candidates,
                        const std::optional<QJsonObject> &deepJob)
{
    DeepSection section;
    if (find.isMultiObject) {
        int investigated = 0;
        // The comparison binds tighter than +=, so each matching candidate adds 1 and the others
        // 0.
        for (const QJsonObject &candidate : candidates)
            investigated += text(candidate, QStringLiteral("decision")) == QLatin1String("investigate");
        section.mode = QStringLiteral("multi");
        section.line = investigatedLine(investigated);
        return section;
    }
    const bool hasJob = deepJob.has_value();
    const QString status = hasJob ? text(*deepJob, QStringLiteral("status")) : QString();
    const bool queued = status == QLatin1String("queued");
    const bool running = status == QLatin1String("running");
    const bool active = queued || running;
    // Set before the branches below, so it holds for the finished as well as the pending mode.
    section.active = active;

    // A stored analysis outranks the job, so the old text stays readable while a re-run waits,
    // runs or has failed. Only a queued or running job disables the button and fills activeText.
    if (find.fullAnalysis && !find.fullAnalysis->isEmpty()) {
        section.mode = QStringLiteral("finished");
        section.analysis = shownText(*find.fullAnalysis);
        section.buttonLabel = active ? fromUtf8("Analys pågår") : fromUtf8("Analysera om");
        section.buttonEnabled = !active;
        section.buttonForce = true;
        if (active)
            section.activeText = queued
                ? fromUtf8("Ny fördjupad analys väntar i serverkön. Den fortsätter även om du lämnar vyn.")
                : fromUtf8("Ny fördjupad analys körs på servern. Den fortsätter även om du lämnar vyn.");
        return section;
    }

    section.mode = QStringLiteral("pending");
    const QString idle = fromUtf8("Körs bara när du själv väljer det.");
    // Only a "failed" job gets here with a status that needs its error text; the non-empty status
    // also proves that deepJob holds a value. The retry sets buttonForce as a re-run does, while a
    // first request leaves it false.
    if (status == QLatin1String("failed")) {
        section.line = fromUtf8("Analysen misslyckades: ") + text(*deepJob, QStringLiteral("error"));
        section.buttonLabel = fromUtf8("Försök igen");
        section.buttonEnabled = true;
        section.buttonForce = true;
    } else if (queued) {
        // While queued or running the button members keep their defaults: an empty label and not
        // enabled.
        section.line = fromUtf8("Väntar i serverkön. Du kan lämna vyn och fortsätta med andra fynd.");
    } else if (running) {
        section.line = fromUtf8("Analyserar alla bilder på servern. Du kan lämna vyn.");
    } else if (!hasJob) {
        section.line = idle;
        section.buttonLabel = fromUtf8("Gör fördjupad analys");
        section.buttonEnabled = true;
    } else {
        // Reached by a job in another state, such as "done", while the find holds no analysis: the
        // idle line appears without a button.
        section.line = idle;
    }
    return section;
}

// The set marks each kind at its first run and skips that run, so the history's order decides what
// counts as older. With quick, deep, quick, quick the result holds the runs at index 2 and 3.
QList<OlderRun> olderRuns(const QList<QJsonObject> &history)
{
    QList<OlderRun> runs;
    QSet<QString> seen;
    for (int i = 0; i < history.size(); ++i) {
        const QJsonObject &run = history.at(i);
        const QString kind = runKind(run);
        if (!seen.contains(kind)) {
            seen.insert(kind);
            continue;
        }
        // The model that reported itself wins over the requested one, which is only the fallback.
        QString model = text(run, QStringLiteral("model_reported"));
        if (model.isEmpty())
            model = text(run, QStringLiteral("model_requested"));
        if (model.isEmpty())
            model = fromUtf8("Modell ej registrerad");
        const std::optional<double> cost = number(run, QStringLiteral("estimated_cost_sek"));
        QString body;
        const QJsonValue snapshot = run.value(QStringLiteral("analysis_snapshot"));
        // Without a snapshot object the body stays empty; the "Ingen analysbeskrivning sparad"
        // text is for a snapshot that lacks both descriptions.
        if (snapshot.isObject()) {
            body = text(snapshot.toObject(), QStringLiteral("full_analysis"));
            if (body.isEmpty())
                body = text(snapshot.toObject(), QStringLiteral("quick_summary"));
            if (body.isEmpty())
                body = fromUtf8("Ingen analysbeskrivning sparad");
        }
        // The key is the run's index in the full history, not in this result. It is unique within
        // one call, but a run inserted earlier in the history shifts it.
        runs.append(OlderRun{
            QString::number(i),
            (kind == QLatin1String("quick") ? fromUtf8("Snabbkoll") : fromUtf8("Fördjupad analys")) + fromUtf8(" · ")
                + model,
            aiRunTime(run.value(QStringLiteral("completed_at"))) + fromUtf8(" · ")
                + (cost ? formats::aiRunCost(*cost) : fromUtf8("Kostnad saknas")),
            body,
        });
    }
    return runs;
}

// Pairs by position with the list returned by componentValues, so both must change together.
const QList<QByteArray> &componentRoles()
{
    static const QList<QByteArray> roles{"title", "maker", "why", "facts", "datasheet"};
    return roles;
}

QVariantList componentValues(const QJsonObject &component)
{
    const QString part = text(component, QStringLiteral("part_number"));
    const QString title
        = shownText(text(component, QStringLiteral("name")) + (part.isEmpty() ? QString() : fromUtf8(" · ") + part));
    // Trimming after the join removes the separating blank when one side is missing: no
    // manufacturer and "SOT-23" gives just "SOT-23".
    const QString maker = (text(component, QStringLiteral("manufacturer")) + QLatin1Char(' ')
                           + text(component, QStringLiteral("package")))
                              .trimmed();
    // Facts that are absent are left out before the join, so no stray separators appear. A price
    // of 0 still gets its fact, since the conditions test the optional and not its number.
    QStringList facts;
    if (const auto confidence = number(component, QStringLiteral("confidence")))
        facts << fromUtf8("Säkerhet ") + percent(*confidence);
    if (const auto used = number(component, QStringLiteral("estimated_used_price")))
        facts << fromUtf8("Begagnat ~") + formats::wholeKronor(*used) + fromUtf8(" kr");
    if (const auto fresh = number(component, QStringLiteral("estimated_new_price")))
        facts << fromUtf8("Nytt ~") + formats::wholeKronor(*fresh) + fromUtf8(" kr");
    if (component.value(QStringLiteral("pinout_verified")).toBool())
        facts << fromUtf8("Pinout verifierad");
    const QString datasheet = text(component, QStringLiteral("datasheet_url"));
    return {title, maker, text(component, QStringLiteral("why_interesting")), facts.join(fromUtf8(" · ")),
            datasheet.isEmpty() ? QString() : fromUtf8("Datablad: ") + datasheet};
}

// saving only locks controls and changes no text. Any state other than "bought" or "left" reads as
// "inte registrerat".
PlaceSection placeSection(const FindItem &find, bool saving)
{
    const QString state = find.purchaseState;
    QString stateText = fromUtf8("inte registrerat");
    if (state == QLatin1String("bought"))
        stateText = fromUtf8("följde med hem");
    else if (state == QLatin1String("left"))
        stateText = fromUtf8("lämnades kvar");
    const QString name = find.sourcePlaceName.value_or(QString());
    const bool sold = find.soldAt.has_value();

    PlaceSection section;
    section.placeName = name.isEmpty() ? fromUtf8("Ingen inköpsplats vald") : shownText(name);
    section.address = shownText(find.sourcePlaceAddress.value_or(QString()));
    // Both coordinates are needed; one alone doesn't make a position.
    section.canSuggest = find.capturedLatitude.has_value() && find.capturedLongitude.has_value();
    section.statusLine = fromUtf8("Status: ") + stateText;
    section.controls = !find.isMultiObject;
    // Copies only the two known states, so an unknown one reaches the page as empty and matches
    // neither choice.
    if (state == QLatin1String("left") || state == QLatin1String("bought"))
        section.purchaseState = state;
    section.keepChecked = find.disposition == QLatin1String("keep");
    section.keepSubtitle = find.disposition == QLatin1String("sell")
        ? fromUtf8("Objektet ligger just nu i säljspåret.")
        : fromUtf8("Behållna objekt räknas inte som säljlager eller i säljstatistiken.");
    // A sold find keeps its keep choice locked even when nothing is being saved, while editing is
    // blocked only during a save.
    section.keepEnabled = !saving && !sold;
    section.editEnabled = !saving;
    if (find.purchasePrice)
        section.purchaseLine = fromUtf8("Inköp: ") + formats::money(find.purchasePrice);
    if (find.salePrice)
        section.saleLine = fromUtf8("Sålt: ") + formats::money(find.salePrice);
    // Needs both prices, as a missing purchase price is not taken as 0. Bought for 50 and sold for
    // 120 gives 70; a loss comes out negative.
    if (find.purchasePrice && find.salePrice)
        section.resultLine = fromUtf8("Realiserat resultat: ") + formats::money(*find.salePrice - *find.purchasePrice);
    return section;
}

} // namespace finddetailtexts
