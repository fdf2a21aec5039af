// The scouting candidates of a photo with many objects, and the single-object choice.
#include "screens/FindDetailScreen.h"

#include "models/Errors.h"
#include "models/Formats.h"
#include "models/Utf8.h"
#include "screens/FindDetailTexts.h"
#include "services/ApiService.h"

namespace {

// A missing or non-integer id becomes 0 here, while candidate() reads it as -1 when it matches
// ids.
qint64 idOf(const QJsonObject &candidate)
{
    return candidate.value(QStringLiteral("id")).toInteger();
}

// Parsing and printing again normalises the number: "007" shows as 7, and text that is no whole
// number shows as 0.
QString numberOf(const QJsonObject &candidate)
{
    return QString::number(finddetailtexts::text(candidate, QStringLiteral("object_number")).toLongLong());
}

bool investigated(const QJsonObject &candidate)
{
    return finddetailtexts::text(candidate, QStringLiteral("decision")) == QLatin1String("investigate");
}

} // namespace

bool FindDetailScreen::scoutingVisible() const
{
    // Candidates keep the section visible even when the find itself is not flagged as holding
    // several objects.
    return m_find && (m_find->isMultiObject || !m_candidates.isEmpty());
}

QString FindDetailScreen::scoutingChip() const
{
    // The find's own count wins once it is at least 1; otherwise the held rows are counted. With a
    // count of 0 and three candidates the chip says 3, and before a find is loaded it also counts
    // the rows.
    const int count = m_find && m_find->multiObjectCount >= 1 ? m_find->multiObjectCount : int(m_candidates.size());
    return fromUtf8("%1 upptäckta").arg(count);
}

QString FindDetailScreen::scoutingNote() const
{
    return fromUtf8(
        "Översiktsanalysen är en gallring. Nya objekt har ingen status och kostar inga fler AI-anrop. Markera "
        "bara intressanta objekt som Undersök närmare; närbilder på dem får då en riktad Snabbkoll.");
}

bool FindDetailScreen::singleObjectVisible() const
{
    // The override alone is enough to keep the choice on the page, so it can be switched off again
    // after the find has stopped counting as multi-object.
    return m_find && (m_find->isMultiObject || m_find->singleObjectOverride);
}

QString FindDetailScreen::singleObjectSubtitle() const
{
    return singleObject()
        ? fromUtf8("Fyndet behandlas som ett fysiskt objekt. Snabbkollen analyserar fortfarande synliga "
                   "delkomponenter.")
        : fromUtf8("Använd bara detta när Snabbkollen ser flera delar men de faktiskt tillhör samma sak. "
                   "En ny Snabbkoll körs direkt.");
}

void FindDetailScreen::candidateDecision(qint64 candidateId, const QString &decision)
{
    // The id is looked up in the held list and an unknown one does nothing. The coroutine takes
    // its candidate by value, so a reload that replaces m_candidates meanwhile does not change
    // what it works on.
    if (const auto found = candidate(candidateId))
        launch(_candidateDecision(*found, decision));
}

void FindDetailScreen::analyzeCandidate(qint64 candidateId)
{
    if (const auto found = candidate(candidateId))
        launch(_analyzeCandidate(*found));
}

void FindDetailScreen::candidateCloseup(qint64 candidateId)
{
    if (const auto found = candidate(candidateId))
        launch(_candidateCloseup(*found));
}

void FindDetailScreen::candidateBought(qint64 candidateId)
{
    if (const auto found = candidate(candidateId))
        launch(_candidateBought(*found));
}

QCoro::Task<> FindDetailScreen::_candidateDecision(QJsonObject candidate, QString decision)
{
    // The screen can go away during any of the awaits below, so the guard is asked after each
    // request before members or ui() are used again.
    ScreenGuard guard(this);
    // Held in the coroutine's own frame, because the api reference below is used across several
    // awaits and should not hang on a member of the screen.
    const WorkspacePtr workspace = m_workspace;
    ApiService &api = workspace->api();
    const QString id = m_publicId;
    try {
        // The decision is stored before any analysis is requested, so a failure here skips the
        // analysis and goes straight to the message.
        co_await api.updateFindCandidate(id, idOf(candidate), decision);
        if (guard.gone())
            co_return;
        // The close-ups held right now decide whether the targeted check runs.
        if (decision == QLatin1String("investigate") && closeupsOf(candidate) >= 1) {
            ui().messages->show(
                fromUtf8("Objekt #%1 markerat för undersökning. Uppdaterar Snabbkollen…").arg(numberOf(candidate)));
            co_await api.analyzeFindCandidate(id, idOf(candidate));
            if (guard.gone())
                co_return;
        }
        // The local candidate is not edited; the new decision reaches the rows through this quiet
        // reload.
        co_await _load(true);
    } catch (...) {
        // showError() reads the exception being handled, so it has to be called inside the catch
        // block, and it needs a living screen for ui().
        if (guard)
            showError();
    }
}

QCoro::Task<> FindDetailScreen::_analyzeCandidate(QJsonObject candidate)
{
    // An analysis is requested just for objects marked for investigation. The others get a hint
    // and no request is sent.
    if (!investigated(candidate)) {
        ui().messages->show(fromUtf8("Markera först objektet som Undersök närmare."));
        co_return;
    }
    ScreenGuard guard(this);
    const WorkspacePtr workspace = m_workspace;
    try {
        ui().messages->show(fromUtf8("Analyserar objekt #%1…").arg(numberOf(candidate)));
        co_await workspace->api().analyzeFindCandidate(m_publicId, idOf(candidate));
        if (guard.gone())
            co_return;
        co_await _load(true);
    } catch (...) {
        if (guard)
            showError();
    }
}

QCoro::Task<> FindDetailScreen::_candidateCloseup(QJsonObject candidate)
{
    ScreenGuard guard(this);
    const WorkspacePtr workspace = m_workspace;
    ApiService &api = workspace->api();
    const QString id = m_publicId;
    try {
        const QStringList picked = co_await ui().images->pickImages(false);
        // An empty list means that nothing was picked, and the operation ends without a message.
        if (guard.gone() || picked.isEmpty())
            co_return;
        // The candidate's id links the photo to that object; _addFindImage() uploads without one.
        // The upload is awaited before the analysis below, so the new close-up is with the server
        // when the check is requested.
        co_await api.uploadImage(id, picked.first(), idOf(candidate));
        if (guard.gone())
            co_return;
        // A photo by itself does not trigger an analysis: for an object not marked for
        // investigation it is stored and the message says so.
        if (investigated(candidate)) {
            ui().messages->show(
                fromUtf8("Närbild kopplad till objekt #%1. Uppdaterar Snabbkollen…").arg(numberOf(candidate)));
            co_await api.analyzeFindCandidate(id, idOf(candidate));
            if (guard.gone())
                co_return;
        } else {
            ui().messages->show(
                fromUtf8("Närbild kopplad till objekt #%1. Ingen AI körs förrän du väljer Undersök närmare.")
                    .arg(numberOf(candidate)));
        }
        // Both branches need the reload, since closeupsOf() counts the photos held in m_images and
        // the new one is not among them yet.
        co_await _load(true);
    } catch (...) {
        if (guard)
            showError();
    }
}

QCoro::Task<> FindDetailScreen::_candidateBought(QJsonObject candidate)
{
    ScreenGuard guard(this);
    const WorkspacePtr workspace = m_workspace;
    // The parsed price just decides whether the field starts filled in; what is shown there is the
    // candidate's own text.
    const std::optional<double> price = finddetailtexts::number(candidate, QStringLiteral("purchase_price"));
    const QVariantMap args{
        {QStringLiteral("title"), fromUtf8("Objekt #%1 följde med hem").arg(numberOf(candidate))},
        {QStringLiteral("label"), fromUtf8("Inköpspris (frivilligt)")},
        {QStringLiteral("suffix"), fromUtf8("kr")},
        {QStringLiteral("text"),
         price ? finddetailtexts::text(candidate, QStringLiteral("purchase_price")) : QString()},
        {QStringLiteral("acceptLabel"), fromUtf8("Skapa eget fynd")},
    };
    try {
        const std::optional<QVariantMap> answer
            = co_await ui().dialogs->open(QStringLiteral("DetailPriceDialog"), args);
        // No answer means the dialog was left without accepting, so nothing is created.
        if (guard.gone() || !answer)
            co_return;
        const QString text = answer->value(QStringLiteral("text")).toString();
        // Text that is no price is said; the object is not made without the price typed.
        if (!formats::isBlankOrDecimal(text)) {
            ui().messages->show(formats::notANumber(fromUtf8("Inköpspris")));
            co_return;
        }
        // A price below zero is dropped rather than refused: -5 creates the object without a
        // price, while 0 is sent as 0.
        std::optional<double> typed = formats::readDecimal(text);
        if (typed && *typed < 0)
            typed.reset();
        const FindItem created = co_await workspace->api().promoteFindCandidate(m_publicId, idOf(candidate), typed);
        if (guard.gone())
            co_return;
        // A missing title and an empty one are treated alike, so the message has a subject either
        // way.
        const QString title = created.title && !created.title->isEmpty() ? *created.title : fromUtf8("Objektet");
        ui().messages->show(fromUtf8("%1 skapades som eget fynd.").arg(title));
        co_await _load(true);
    } catch (...) {
        if (guard)
            showError();
    }
}

QCoro::Task<> FindDetailScreen::_setSingleObjectOverride(bool enabled)
{
    // The flag is shared with _saveFind(), so a second change to the find is ignored while one is
    // under way.
    if (m_saving)
        co_return;
    ScreenGuard guard(this);
    const WorkspacePtr workspace = m_workspace;
    // Saving stays set through the full reload that follows switching it on.
    BusyScope busy(this, m_saving, &FindDetailScreen::changed);
    auto request = workspace->api().setSingleObjectOverride(m_publicId, enabled);
    const bool stored = co_await _storeFind(std::move(request));
    // _storeFind() has already shown a failure. Switching the choice off ends here, as the stored
    // answer is all the page needs; switching it on goes on to reload, which picks up the newly
    // queued quick check and lets the polling start.
    if (!stored || guard.gone() || !enabled)
        co_return;
    ui().messages->show(fromUtf8("Markerat som ett objekt. En ny Snabbkoll har köats automatiskt."));
    co_await _load(false);
}
