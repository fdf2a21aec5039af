// The deep analysis, the older AI runs, the place and economy card and the hand-offs to the sale
// draft and the workshop.
#include "screens/FindDetailScreen.h"

#include "models/Errors.h"
#include "models/Formats.h"
#include "models/JsonRead.h"
#include "models/MapPlace.h"
#include "models/ShownText.h"
#include "models/Utf8.h"
#include "screens/FindDetailTexts.h"
#include "screens/SaleDraftScreen.h"
#include "services/ApiService.h"

#include <QJsonArray>

#include <cmath>

// ---- Deep analysis and history ------------------------------------------------------------

DeepSection FindDetailScreen::deep() const
{
    // Until a load has stored the find, the page gets a default section instead of one built from
    // missing data.
    if (!m_find)
        return {};
    return finddetailtexts::deepSection(*m_find, m_candidates, m_deepJob);
}

AiRunInfo FindDetailScreen::deepRun() const
{
    return finddetailtexts::aiRunInfo(m_aiHistory, QStringLiteral("deep"));
}

QString FindDetailScreen::historySubtitle() const
{
    return fromUtf8("%1 äldre registrerade körningar").arg(m_historyRows.count());
}

QCoro::Task<> FindDetailScreen::_ensureDeep(bool force)
{
    if (m_deepRequestRunning)
        co_return;
    ScreenGuard guard(this);
    const WorkspacePtr workspace = m_workspace;
    m_deepRequestRunning = true;
    try {
        QJsonObject job = co_await workspace->api().queueDeepAnalysis(m_publicId, force);
        if (guard) {
            m_request.amend([&job](Reads &reads) { reads.deepJob = std::move(job); });
            ui().messages->show(fromUtf8(
                "Fördjupad analys är köad på servern. Du kan lämna den här vyn och fortsätta med andra fynd."));
        }
    } catch (...) {
        if (guard)
            showError(fromUtf8("Fördjupad analys: "));
    }
    if (guard)
        m_deepRequestRunning = false;
}

// ---- Place and economy ----------------------------------------------------------------------

PlaceSection FindDetailScreen::place() const
{
    if (!m_find)
        return {};
    return finddetailtexts::placeSection(*m_find, m_saving);
}

QCoro::Task<> FindDetailScreen::_setPurchaseState(QString state)
{
    Json changes = Json::object({{QStringLiteral("purchase_state"), state}});
    co_await _saveFind(std::move(changes));
}

QCoro::Task<> FindDetailScreen::_setKeep(bool keep)
{
    if (!m_find)
        co_return;
    if (keep && m_find->purchaseState == QLatin1String("left")) {
        ui().messages->show(fromUtf8("Objektet är markerat som Lämnades kvar. Ändra den statusen först."));
        co_return;
    }
    if (keep && m_find->disposition == QLatin1String("sell")) {
        ScreenGuard guard(this);
        const bool confirmed = co_await ui().dialogs->confirm(
            fromUtf8("Ta bort från säljspåret?"),
            fromUtf8("Objektet finns i säljspåret. Om du markerar Behålls försvinner det från Säljkö/Lager och slutar "
                     "påverka "
                     "säljstatistiken. Ett befintligt utkast sparas om du skulle vilja sälja senare."),
            fromUtf8("Behåll objektet"));
        if (guard.gone() || !confirmed)
            co_return;
    }
    Json changes
        = Json::object({{QStringLiteral("disposition"), keep ? QStringLiteral("keep") : QStringLiteral("undecided")}});
    co_await _saveFind(std::move(changes));
}

QCoro::Task<> FindDetailScreen::_suggestPlace()
{
    if (!m_find || !m_find->capturedLatitude || !m_find->capturedLongitude) {
        ui().messages->show(fromUtf8("Det här fyndet saknar sparad fotoplats. Du kan skriva in butiken manuellt."));
        co_return;
    }
    ScreenGuard guard(this);
    const WorkspacePtr workspace = m_workspace;
    const double latitude = *m_find->capturedLatitude;
    const double longitude = *m_find->capturedLongitude;
    std::optional<MapPlace> chosen;
    try {
        const QJsonObject answer = co_await workspace->api().mapPlaceSuggestions(latitude, longitude);
        QList<MapPlace> places;
        const QJsonValue list = answer.value(QStringLiteral("places"));
        if (!list.isUndefined() && !list.isNull()) {
            for (const QJsonValue &place : jsonread::asArray(list, QStringLiteral("platsförslagen")))
                places.append(MapPlace::fromJson(jsonread::asObject(place, QStringLiteral("ett platsförslag"))));
        }
        if (guard.gone())
            co_return;
        if (places.isEmpty()) {
            ui().messages->show(fromUtf8("Ingen fyndplats hittades nära platsen där bilden togs."));
            co_return;
        }
        QVariantList rows;
        for (const MapPlace &place : places) {
            QStringList parts;
            if (place.distanceFromUserKm)
                parts << finddetailtexts::distance(*place.distanceFromUserKm);
            if (!place.address.trimmed().isEmpty())
                parts << place.address;
            rows.append(QVariantMap{{QStringLiteral("title"), shownText(place.name)},
                                    {QStringLiteral("subtitle"), shownText(parts.join(fromUtf8(" · ")))}});
        }
        const QVariantMap args{{QStringLiteral("title"), fromUtf8("Var togs fyndet?")}, {QStringLiteral("rows"), rows}};
        const std::optional<QVariantMap> picked
            = co_await ui().dialogs->open(QStringLiteral("DetailPlaceDialog"), args);
        if (guard.gone() || !picked)
            co_return;
        bool ok = false;
        const int index = picked->value(QStringLiteral("index")).toInt(&ok);
        if (!ok || index < 0 || index >= places.size())
            co_return;
        chosen = places.at(index);
    } catch (...) {
        if (guard)
            showError(fromUtf8("Kunde inte föreslå butik: "));
        co_return;
    }
    Json changes = Json::object({{QStringLiteral("source_place_id"), chosen->placeId},
                                 {QStringLiteral("source_place_name"), chosen->name},
                                 {QStringLiteral("source_place_address"), chosen->address}});
    co_await _saveFind(std::move(changes));
}

QCoro::Task<> FindDetailScreen::_editFindData()
{
    if (!m_find)
        co_return;
    ScreenGuard guard(this);
    const DialogState<FindDataForm> form(new FindDataForm(ui().messages));
    form->fill(*m_find);
    const bool accepted
        = co_await DialogController::show(*ui().dialogs, QStringLiteral("DetailEditDialog"), form.get());
    if (guard.gone() || !accepted)
        co_return;
    // The dialog closes only once both prices read; a form accepted otherwise is not sent.
    const QString problem = form->problem();
    if (!problem.isEmpty()) {
        ui().messages->show(problem);
        co_return;
    }
    Json changes = form->changes();
    co_await _saveFind(std::move(changes));
}

// ---- Sale ------------------------------------------------------------------------------------

QCoro::Task<> FindDetailScreen::_openSaleDraft()
{
    if (m_openingSale || !m_find || m_find->isMultiObject)
        co_return;
    ScreenGuard guard(this);
    const WorkspacePtr workspace = m_workspace;
    if (m_find->disposition == QLatin1String("keep")) {
        // The server's draft creation moves the find into the sales track; nothing is saved here.
        const bool confirmed = co_await ui().dialogs->confirm(
            fromUtf8("Objektet är markerat Behålls"),
            fromUtf8("Vill du flytta objektet till säljspåret? Det börjar då räknas som säljlager och tas med i "
                     "säljstatistiken."),
            fromUtf8("Flytta till Sälj"));
        if (guard.gone() || !confirmed || m_openingSale)
            co_return;
    }
    BusyScope busy(this, m_openingSale, &FindDetailScreen::changed);
    try {
        const QJsonObject draft = co_await workspace->api().createSaleDraft(m_publicId);
        if (guard.gone())
            co_return;
        const qint64 saleId = jsonread::requiredInteger(draft, QStringLiteral("id"));
        Screen *editor = m_openSale ? m_openSale(saleId)
                                    : new SaleDraftScreen(workspace, saleId, SaleDraftPlatform::system(), ui());
        co_await ui().navigator->open(editor);
        if (guard.gone())
            co_return;
        co_await _load(true);
    } catch (...) {
        if (guard)
            showError(fromUtf8("Kunde inte öppna säljutkastet: "));
    }
}

// ---- Workshop ---------------------------------------------------------------------------------

bool FindDetailScreen::workshopVisible() const
{
    // There must be something to hand over: a full analysis with content or at least one
    // component. An analysis that is present but empty doesn't count by itself.
    return m_find && ((m_find->fullAnalysis && !m_find->fullAnalysis->isEmpty()) || !m_components.isEmpty());
}

QCoro::Task<> FindDetailScreen::_sendToWorkshop()
{
    if (m_sendingToWorkshop || !m_find)
        co_return;
    ScreenGuard guard(this);
    const WorkspacePtr workspace = m_workspace;
    const QVariantMap args{
        {QStringLiteral("title"), fromUtf8("Skicka fyndet till Skruvbo?")},
        {QStringLiteral("text"),
         fromUtf8(
             "Bilderna ligger kvar i Plocktorn, men Skruvbo får tillgång till fyndets Snabbkoll, fördjupade analys och "
             "intressanta komponenter. Du väljer sedan i Skruvbo om fyndet ska bli reparation, projekt, donorobjekt "
             "eller referens.")},
        {QStringLiteral("acceptLabel"), fromUtf8("Skicka till Skruvbo")},
        {QStringLiteral("rejectLabel"), fromUtf8("Avbryt")},
        {QStringLiteral("icon"), QStringLiteral("send")},
    };
    const std::optional<QVariantMap> confirmed = co_await ui().dialogs->open(QStringLiteral("ConfirmDialog"), args);
    if (guard.gone() || !confirmed || m_sendingToWorkshop)
        co_return;
    BusyScope busy(this, m_sendingToWorkshop, &FindDetailScreen::changed);
    try {
        const QJsonObject answer = co_await workspace->api().sendFindToWorkshop(m_publicId);
        if (guard.gone())
            co_return;
        const qint64 count = jsonread::optionalNumberAsInteger(answer, QStringLiteral("component_count")).value_or(0);
        ui().messages->show(count != 0 ? fromUtf8("Fyndet och %1 komponentförslag skickades till Skruvbo.").arg(count)
                                       : fromUtf8("Fyndet skickades till Skruvbo."));
    } catch (...) {
        if (guard)
            showError(fromUtf8("Kunde inte skicka till Skruvbo: "));
    }
}

// ---- The edit dialog ----------------------------------------------------------------------------

const QStringList &FindDataForm::stateValues()
{
    // The position in this list is the form's state index, and stateOptions must list its labels
    // in the same order. "left" is index 2 and shows as "Lämnades kvar"; reordering one list alone
    // would save a different state than the user sees.
    static const QStringList values{QStringLiteral("unknown"), QStringLiteral("bought"), QStringLiteral("left")};
    return values;
}

QStringList FindDataForm::stateOptions() const
{
    return {fromUtf8("Inte registrerat"), fromUtf8("Följde med hem"), fromUtf8("Lämnades kvar")};
}

void FindDataForm::fill(const FindItem &find)
{
    setPlaceName(find.sourcePlaceName.value_or(QString()));
    setPlaceAddress(find.sourcePlaceAddress.value_or(QString()));
    // indexOf gives -1 for a state that isn't in the list, and the max turns that into 0, the
    // entry for "unknown".
    setStateIndex(std::max(0, int(stateValues().indexOf(find.purchaseState))));
    // With every decimal: saving without a change must not round the stored prices.
    setPurchasePrice(formats::decimalInput(find.purchasePrice));
    setSalePrice(formats::decimalInput(find.salePrice));
}

QString FindDataForm::problem() const
{
    if (!formats::isBlankOrDecimal(m_purchasePrice))
        return formats::notANumber(fromUtf8("Inköpspris"));
    if (!formats::isBlankOrDecimal(m_salePrice))
        return formats::notANumber(fromUtf8("Försäljningspris"));
    return {};
}

bool FindDataForm::submit()
{
    return passes(m_messages, problem());
}

// Builds the update from all five fields, whether or not the user touched them. That is why fill()
// has to put in values that read back unchanged.
Json FindDataForm::changes() const
{
    // The counterpart of fill(), which shows a missing name or address as empty text: text that is
    // blank after trimming is sent as an empty Json value instead of "". Other text is sent
    // without its outer spaces.
    const auto trimmedOrNone = [](const QString &text) -> Json {
        const QString trimmed = text.trimmed();
        return trimmed.isEmpty() ? Json() : Json(trimmed);
    };
    // An index outside the list, such as -1 when nothing is selected, falls back to "unknown".
    const QString state = stateValues().value(m_stateIndex, QStringLiteral("unknown"));
    return Json::object({
        {QStringLiteral("source_place_name"), trimmedOrNone(m_placeName)},
        {QStringLiteral("source_place_address"), trimmedOrNone(m_placeAddress)},
        {QStringLiteral("purchase_state"), state},
        {QStringLiteral("purchase_price"), Json(formats::readDecimal(m_purchasePrice))},
        {QStringLiteral("sale_price"), Json(formats::readDecimal(m_salePrice))},
    });
}
