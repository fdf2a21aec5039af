/*
 * Checks the screen classes through their getters, without a window: the texts, flags and rows
 * they derive from server replies, and the requests, dialogs and messages their actions cause. The
 * tests that open a screen build a ScreenHarness with a scripted server, a workspace and recording
 * navigator, dialog and message services, and Platform adds fakes for the device side. They script
 * replies, open the screen, wait for its load, and then read its state or run one of its
 * underscore methods to the end with runTask(). Dialog answers are queued before the action that
 * asks, in the order of the dialogs.
 */
#include "FixedHostLookup.h"
#include "FixedNetworkInfo.h"
#include "RecordingClipboard.h"
#include "RecordingUrlOpener.h"
#include "ScreenHarness.h"
#include "TestEnv.h"

#include "models/Formats.h"
#include "platform/AppActivity.h"
#include "platform/Clipboard.h"
#include "platform/HostLookup.h"
#include "platform/NetworkInfo.h"
#include "platform/UrlOpener.h"
#include "screens/AdminUsersScreen.h"
#include "screens/AiBudgetScreen.h"
#include "screens/AiCreditScreen.h"
#include "screens/AppSettingsScreen.h"
#include "screens/ServerStatusScreen.h"
#include "screens/TraderaScreen.h"

#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>

namespace {

// The display name differs on purpose from the stored "Cilla Lind", so a test can tell whether a
// text came from the profile or from the stored settings.
QByteArray profileJson(const QString &role)
{
    return ScreenHarness::json(QJsonObject{{QStringLiteral("id"), 3},
                                           {QStringLiteral("username"), QStringLiteral("cilla")},
                                           {QStringLiteral("display_name"), QStringLiteral("Cilla från servern")},
                                           {QStringLiteral("role"), role}});
}

// `active` is a JSON value and not a bool, so that a row can also carry something like the text
// "true". The names follow from the id: id 2 gives "u2" and "användare 2".
QJsonObject user(qint64 id, const QString &role, const QJsonValue &active, const QJsonObject &extra = {})
{
    QJsonObject object{{QStringLiteral("id"), id},
                       {QStringLiteral("username"), QStringLiteral("u%1").arg(id)},
                       {QStringLiteral("display_name"), QStringLiteral("användare %1").arg(id)},
                       {QStringLiteral("role"), role},
                       {QStringLiteral("is_active"), active}};
    // insert() replaces an existing key, so `extra` can override the defaults above as well as add
    // fields.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

// The defaults fit together: 190 minus 50 committed leaves 140. Overrides are put in as they are
// and nothing is recalculated, so a test that sets committed to 500 still gets 140 as the
// remainder.
QJsonObject budget(const QJsonObject &extra = {})
{
    QJsonObject object{
        {QStringLiteral("ai_enabled"), true},          {QStringLiteral("blocked"), false},
        {QStringLiteral("estimated_spent_sek"), 42.5}, {QStringLiteral("reserved_sek"), 0},
        {QStringLiteral("committed_sek"), 50},         {QStringLiteral("monthly_budget_sek"), 200},
        {QStringLiteral("hard_stop_sek"), 190},        {QStringLiteral("remaining_to_hard_stop_sek"), 140},
        {QStringLiteral("quick_count"), 12},           {QStringLiteral("deep_count"), 3},
        {QStringLiteral("web_search_calls"), 7}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

// Owns the fakes for one test and lends out pointers to them, so that the test can read afterwards
// what a screen opened or copied.
struct Platform {
    FixedNetworkInfo network;
    FixedHostLookup lookup;
    RecordingUrlOpener urls;
    RecordingClipboard clipboard;
    AppActivity activity;
    // The values are matched by position, so their order must follow the fields of
    // SettingsPlatform.
    SettingsPlatform services() { return {&network, &lookup, &urls, &clipboard, &activity}; }
};

// Index 0 is the screen the test itself opened first; the ones opened from it follow from 1. Null
// stands both for "not opened yet" and for "another type", so the call can be polled with
// QTRY_VERIFY.
template<typename S>
S *openedAs(ScreenHarness &h, int index)
{
    // Keeps at() within the list, since a test may ask before the screen has been opened.
    if (h.ui.navigator.opened.size() <= index)
        return nullptr;
    return qobject_cast<S *>(h.ui.navigator.opened.at(index).data());
}

} // namespace

// There is no init() or cleanup(): the tests make their fixtures as local variables, so nothing
// carries over from one to the next. A function ending in _data supplies the rows for the test of
// the same name.
class TestSettingsScreens : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void settingsRowsByRole_data();
    void settingsRowsByRole();
    void settingsUnreachableKeepsStoredValues();
    void settingsFailedHealthKeepsEarlierProfile();
    void settingsEntriesOpenTheirScreens();
    void settingsCreditReturnRefreshes();
    void settingsUseTheAppsBrowser();

    void userRows_data();
    void userRows();
    void userListFailure();
    void createMemberShowsActivation();
    void activationExpiryInLocalTime_data();
    void activationExpiryInLocalTime();
    void createMemberNeedsBothNames();
    void blockAndUnblock();
    void refusedBlockKeepsTheList();

    void budgetLimitForm_data();
    void budgetLimitForm();
    void budgetChangeSendsTheTypedValue();
    void budgetDisplay();
    void budgetSilentRefreshStopsWhenClosed();
    void budgetFailureKeepsFigures();
    void budgetOwnerOnly();

    void creditDisplay();
    void creditFailureAndRetry();
};

// ---- Settings ------------------------------------------------------------------------

void TestSettingsScreens::settingsRowsByRole_data()
{
    // Admin and owner both see the administration rows, but only the owner's budget row speaks of
    // changing the limit.
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("admin");
    QTest::addColumn<QString>("budgetSubtitle");
    QTest::addColumn<QString>("userLine");
    QTest::newRow("member") << "member" << false << "Se AI-förbrukning och månadsgräns"
                            << "@cilla · Medlem";
    QTest::newRow("admin") << "admin" << true << "Se AI-förbrukning och månadsgräns"
                           << "@cilla · Admin";
    QTest::newRow("owner") << "owner" << true << "Se förbrukning och ändra månadsgräns"
                           << "@cilla · Ägare";
}

void TestSettingsScreens::settingsRowsByRole()
{
    QFETCH(QString, role);
    QFETCH(bool, admin);
    // The stored role says member: the rows follow the profile read from the server.
    ScreenHarness h(QStringLiteral("member"));
    h.server.onJson(QStringLiteral("GET /health"), 200, R"({"status":"ok"})");
    h.server.onJson(QStringLiteral("GET /api/auth/me"), 200, profileJson(role));
    h.server.onJson(QStringLiteral("GET /api/ai/me"), 200, R"({"limited":true,"remaining_sek":"7.5"})");
    Platform p;
    // The two checks that follow run before the event loop has delivered a reply, so they see the
    // state while checking.
    auto *screen = h.open<AppSettingsScreen>(h.workspace(), SettingsOpeners{}, p.services());
    QCOMPARE(screen->serverStatusText(), QStringLiteral("Kontrollerar…"));
    QCOMPARE(screen->serverIconTone(), Tone::Neutral);
    QTRY_COMPARE(screen->serverStatusText(), QStringLiteral("Nåbar"));
    QCOMPARE(screen->showsAdmin(), admin);
    // QTEST compares with the column of that name in the current row, so these two columns need no
    // QFETCH.
    QTEST(screen->budgetSubtitle(), "budgetSubtitle");
    QTEST(screen->userLine(), "userLine");
    QCOMPARE(screen->userName(), QStringLiteral("Cilla från servern"));
    // The amount was sent as the text "7.5" and must be formatted like a number.
    QCOMPARE(screen->creditText(), QStringLiteral("7.50 kr kvar"));
    QCOMPARE(screen->serverIcon(), QStringLiteral("cloud-done"));
    QCOMPARE(screen->serverIconTone(), Tone::Good);
}

void TestSettingsScreens::settingsUnreachableKeepsStoredValues()
{
    ScreenHarness h(QStringLiteral("owner"));
    h.server.onJson(QStringLiteral("GET /health"), 503, R"({"status":"down"})");
    Platform p;
    auto *screen = h.open<AppSettingsScreen>(h.workspace(), SettingsOpeners{}, p.services());
    QTRY_COMPARE(screen->serverStatusText(), QStringLiteral("Inte nåbar"));
    // Even a stored owner sees no administration without a profile.
    QVERIFY(!screen->showsAdmin());
    // Without a profile the name and the role line fall back to the stored settings, and the
    // credit row shows its general text.
    QCOMPARE(screen->userName(), QStringLiteral("Cilla Lind"));
    QCOMPARE(screen->userLine(), QStringLiteral("@cilla · Ägare"));
    QCOMPARE(screen->creditText(), QStringLiteral("Visa din AI-budget och användning"));
    QCOMPARE(screen->serverIcon(), QStringLiteral("cloud-off"));
    QCOMPARE(screen->serverIconTone(), Tone::Bad);
    // The health check comes first and decides: after a 503 the profile is not even requested.
    QCOMPARE(h.server.count(QStringLiteral("GET /api/auth/me")), 0);
}

void TestSettingsScreens::settingsFailedHealthKeepsEarlierProfile()
{
    ScreenHarness h;
    h.server.onJson(QStringLiteral("GET /health"), 200, R"({"status":"ok"})");
    h.server.onJson(QStringLiteral("GET /api/auth/me"), 200, profileJson(QStringLiteral("admin")));
    // The credit fails: silent, the profile still counts.
    h.server.onJson(QStringLiteral("GET /api/ai/me"), 500, R"({"detail":"trasig"})");
    Platform p;
    auto *screen = h.open<AppSettingsScreen>(h.workspace(), SettingsOpeners{}, p.services());
    QTRY_COMPARE(screen->serverStatusText(), QStringLiteral("Nåbar"));
    QVERIFY(screen->showsAdmin());
    QCOMPARE(screen->creditText(), QStringLiteral("Visa din AI-budget och användning"));
    // The failed credit request must leave no message, only the general text on its row.
    QVERIFY(h.ui.messages.messages.isEmpty());

    // The health check itself fails: not reachable, the earlier profile stays.
    h.server.on(QStringLiteral("GET /health"), FakeServer::Script{{}, 0, true, false, {}});
    // Runs the check to its end, so the results can be compared at once. Waiting for the status
    // alone would not show whether the rest of the round was over.
    runTask(screen->_check());
    QCOMPARE(screen->serverStatusText(), QStringLiteral("Inte nåbar"));
    QVERIFY(screen->showsAdmin());
    QCOMPARE(screen->userName(), QStringLiteral("Cilla från servern"));
}

void TestSettingsScreens::settingsEntriesOpenTheirScreens()
{
    // The stored role is member while the profile says owner, so anything of the owner's that
    // appears below must come from the profile.
    ScreenHarness h(QStringLiteral("member"));
    h.server.onJson(QStringLiteral("GET /health"), 200, R"({"status":"ok"})");
    h.server.onJson(QStringLiteral("GET /api/auth/me"), 200, profileJson(QStringLiteral("owner")));
    h.server.onJson(QStringLiteral("GET /api/ai/me"), 200, R"({"limited":false})");
    h.server.onJson(QStringLiteral("GET /api/admin/users"), 200, "[]");
    h.server.onJson(QStringLiteral("GET /api/ai/budget"), 200, ScreenHarness::json(budget()));
    Platform p;
    // Counts the calls of the factory, which must run once for one opening of the entry.
    int madeUpdates = 0;
    SettingsOpeners openers;
    const WorkspacePtr workspace = h.workspace();
    // The settings screen gets this page from outside, as a function that makes the screen. The
    // workspace is captured by value and so stays alive as long as the function does.
    openers.appUpdate = [&madeUpdates, workspace](const UiServices &ui) -> Screen * {
        ++madeUpdates;
        return new AiCreditScreen(workspace, ui); // stands in for the update screen
    };
    auto *screen = h.open<AppSettingsScreen>(h.workspace(), openers, p.services());
    QTRY_COMPARE(screen->serverStatusText(), QStringLiteral("Nåbar"));
    QCOMPARE(screen->creditText(), QStringLiteral("Ingen personlig gräns · hushållsbudgeten gäller"));

    // The entries are opened one after another and none is closed, so the expected index goes up
    // by one each time.
    screen->openServerStatus();
    QTRY_VERIFY(openedAs<ServerStatusScreen>(h, 1));
    // The profile's role, not the stored one, decides what the server screen offers.
    QCOMPARE(openedAs<ServerStatusScreen>(h, 1)->control().role(), QStringLiteral("owner"));
    screen->openBudget();
    QTRY_VERIFY(openedAs<AiBudgetScreen>(h, 2));
    QVERIFY(openedAs<AiBudgetScreen>(h, 2)->owner());
    screen->openUsers();
    QTRY_VERIFY(openedAs<AdminUsersScreen>(h, 3));
    // Scripted just before they are needed: the status for the screen's first load, the start of
    // the sign-in for _connect().
    h.server.onJson(QStringLiteral("GET /api/tradera/status"), 200, R"({"app_key_configured":true})");
    h.server.onJson(QStringLiteral("POST /api/tradera/auth/start"), 200, "{\"login_url\":\"http://127.0.0.1:9/l\"}");
    screen->openTradera();
    QTRY_VERIFY(openedAs<TraderaScreen>(h, 4));
    // The link screen opens the sign-in through the settings' own browser service.
    runTask(openedAs<TraderaScreen>(h, 4)->_connect());
    // Comparing the whole list shows that exactly one link was opened and that it was the one from
    // the server's reply.
    QCOMPARE(p.urls.opened, QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1:9/l"))});
    QVERIFY(h.ui.messages.messages.isEmpty());
    screen->openAppUpdate();
    // Six screens: the settings page at index 0 and the five opened from it.
    QTRY_COMPARE(h.ui.navigator.opened.size(), 6);
    QCOMPARE(madeUpdates, 1);

    // Returning from the server screen checks again.
    const int healthBefore = h.server.count(QStringLiteral("GET /health"));
    // Closes the server screen at index 1 by pointer, although others were opened after it.
    h.ui.navigator.close(openedAs<Screen>(h, 1));
    QTRY_COMPARE(screen->serverStatusText(), QStringLiteral("Nåbar"));
    // This is the decisive check: the status may still read "Nåbar" from the first round, so only
    // a higher request count proves that a new check was made.
    QTRY_VERIFY(h.server.count(QStringLiteral("GET /health")) > healthBefore);
}

// Shows that the amount on the settings page is read again when the credit screen closes.
void TestSettingsScreens::settingsCreditReturnRefreshes()
{
    ScreenHarness h;
    h.server.onJson(QStringLiteral("GET /health"), 200, R"({"status":"ok"})");
    h.server.onJson(QStringLiteral("GET /api/auth/me"), 200, profileJson(QStringLiteral("member")));
    h.server.onJson(QStringLiteral("GET /api/ai/me"), 200, R"({"limited":true,"remaining_sek":20})");
    Platform p;
    auto *screen = h.open<AppSettingsScreen>(h.workspace(), SettingsOpeners{}, p.services());
    QTRY_COMPARE(screen->creditText(), QStringLiteral("20.00 kr kvar"));
    QVERIFY(!screen->showsAdmin());
    screen->openCredit();
    QTRY_VERIFY(openedAs<AiCreditScreen>(h, 1));
    // The old amount was already on the page, so only a new request can bring this one. 12.345 is
    // shown with two decimals as 12.35.
    h.server.onJson(QStringLiteral("GET /api/ai/me"), 200, R"({"limited":true,"remaining_sek":12.345})");
    h.ui.navigator.close(openedAs<Screen>(h, 1));
    QTRY_COMPARE(screen->creditText(), QStringLiteral("12.35 kr kvar"));
}

// The browser the app was given (the registered one), not one of the settings' own.
void TestSettingsScreens::settingsUseTheAppsBrowser()
{
    // Covers both cases: a browser service given in UiServices is passed on as the same object,
    // and without one system() supplies one that is not null.
    RecordingUrlOpener given;
    UiServices ui;
    ui.urls = &given;
    QCOMPARE(SettingsPlatform::system(ui).urls, &given);
    UrlOpener *own = SettingsPlatform::system(UiServices()).urls;
    QVERIFY(own && own != &given);
    QVERIFY(SettingsPlatform::system(ui).activity);
}

// ---- Users ---------------------------------------------------------------------------

void TestSettingsScreens::userRows_data()
{
    // One column for the JSON entry and five for the values made from it, in the same order as in
    // the row model.
    QTest::addColumn<QJsonObject>("entry");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QStringList>("menu");
    const QStringList activationOnly{AdminUsersScreen::newActivationEntry};
    // Shows how the number of decimals is chosen: 9.999 becomes "10.00", but 10 becomes "10.0" and
    // 19.999 becomes "20.0". The choice follows the value before rounding, with two decimals below
    // 10 and one from there on.
    QTest::newRow("active member") << user(1, QStringLiteral("member"), true,
                                           {{QStringLiteral("ai_plocktorn_spent_sek"), 9.999},
                                            {QStringLiteral("ai_skruvbo_spent_sek"), 10},
                                            {QStringLiteral("ai_total_spent_sek"), 19.999}})
                                   << "A"
                                   << "användare 1  (@u1)"
                                   << "Medlem · aktiv"
                                   << "AI-kostnad · Plocktorn 10.00 kr · Skruvbo 10.0 kr · Totalt 20.0 kr"
                                   << QStringList{AdminUsersScreen::newActivationEntry, AdminUsersScreen::blockEntry};
    // Only the literal true is active; texts for amounts count as 0.
    QTest::newRow("member not activated")
        << user(2, QStringLiteral("member"), QStringLiteral("true"),
                {{QStringLiteral("ai_plocktorn_spent_sek"), QStringLiteral("4.5")}})
        << "A"
        << "användare 2  (@u2)"
        << "Medlem · inte aktiverad/spärrad"
        << "AI-kostnad · Plocktorn 0.00 kr · Skruvbo 0.00 kr · Totalt 0.00 kr"
        << QStringList{AdminUsersScreen::newActivationEntry, AdminUsersScreen::unblockEntry};
    // An admin's menu has the new activation code only, with no entry to block the account.
    QTest::newRow("admin") << user(3, QStringLiteral("admin"), true) << "A"
                           << "användare 3  (@u3)"
                           << "Admin · aktiv"
                           << "AI-kostnad · Plocktorn 0.00 kr · Skruvbo 0.00 kr · Totalt 0.00 kr" << activationOnly;
    // The owner's menu has no entry to unblock either, even though this account is not active.
    QTest::newRow("blocked owner") << user(4, QStringLiteral("owner"), false) << "A"
                                   << "användare 4  (@u4)"
                                   << "Ägare · inte aktiverad/spärrad"
                                   << "AI-kostnad · Plocktorn 0.00 kr · Skruvbo 0.00 kr · Totalt 0.00 kr"
                                   << activationOnly;
    // The fallbacks for missing fields: "?" as the badge, empty names inside an otherwise
    // unchanged title, and member as the role. The member menu with its block entry follows from
    // that role.
    QTest::newRow("no name, no role") << QJsonObject{{QStringLiteral("id"), 5}, {QStringLiteral("is_active"), true}}
                                      << "?"
                                      << "  (@)"
                                      << "Medlem · aktiv"
                                      << "AI-kostnad · Plocktorn 0.00 kr · Skruvbo 0.00 kr · Totalt 0.00 kr"
                                      << QStringList{AdminUsersScreen::newActivationEntry,
                                                     AdminUsersScreen::blockEntry};
}

void TestSettingsScreens::userRows()
{
    QFETCH(QJsonObject, entry);
    // rowOf() is static and works on the JSON alone, so this test needs neither a server nor a
    // screen.
    const RowModel::Row row = AdminUsersScreen::rowOf(entry);
    // Checked before the at() calls below, which must stay inside the list.
    QCOMPARE(row.values.size(), 5);
    QTEST(row.values.at(0).toString(), "badge");
    QTEST(row.values.at(1).toString(), "title");
    QTEST(row.values.at(2).toString(), "subtitle");
    QTEST(row.values.at(3).toString(), "detail");
    QTEST(row.values.at(4).toStringList(), "menu");
}

void TestSettingsScreens::userListFailure()
{
    ScreenHarness h;
    h.server.onJson(QStringLiteral("GET /api/admin/users"), 403, R"({"detail":"Endast administratörer"})");
    Platform p;
    auto *screen = h.open<AdminUsersScreen>(h.workspace(), &p.clipboard);
    // Waits for the end of loading and not for a certain outcome, so a wrong result shows up in
    // the comparisons below instead of as a timeout.
    QTRY_VERIFY(screen->status() != LoadStatus::Loading);
    QCOMPARE(screen->errorText(), QStringLiteral("Kunde inte läsa användare: Exception: Endast administratörer"));
    QCOMPARE(screen->rows()->count(), 0);

    h.server.onJson(QStringLiteral("GET /api/admin/users"), 200,
                    ScreenHarness::json(QList<QJsonObject>{user(1, QStringLiteral("member"), true)}));
    // A later successful load has to clear the error text and fill the list, not only add rows.
    runTask(screen->_load());
    QCOMPARE(screen->errorText(), QString());
    QCOMPARE(screen->rows()->count(), 1);
}

void TestSettingsScreens::activationExpiryInLocalTime_data()
{
    QTest::addColumn<QJsonValue>("expires");
    QTest::addColumn<QString>("shown");
    // Built with the same formatter and converted to the machine's own zone, so the expected text
    // is right wherever the test runs.
    const QString local
        = formats::localDateTime(QDateTime(QDate(2027, 1, 10), QTime(17, 0), QTimeZone::utc()).toLocalTime());
    QTest::newRow("UTC") << QJsonValue("2027-01-10T17:00:00Z") << local;
    // The same moment as the row above: 18:00 at an offset of one hour is 17:00 UTC. The quarter
    // of a second must not show.
    QTest::newRow("offset and fraction") << QJsonValue("2027-01-10T18:00:00.250+01:00") << local;
    QTest::newRow("missing") << QJsonValue() << QString();
    QTest::newRow("not a time: shown as sent") << QJsonValue("om en vecka") << QStringLiteral("om en vecka");
}

void TestSettingsScreens::activationExpiryInLocalTime()
{
    QFETCH(QJsonValue, expires);
    QFETCH(QString, shown);
    QJsonObject answer{{QStringLiteral("username"), QStringLiteral("nisse")},
                       {QStringLiteral("activation_token"), QStringLiteral("KOD-1")}};
    // A null value means that the key is left out. Inserting it would put an explicit null into
    // the answer, which is a different case.
    if (!expires.isUndefined() && !expires.isNull())
        answer.insert(QStringLiteral("activation_expires_at"), expires);
    ActivationCodeView view;
    view.setAnswer(answer, nullptr, nullptr);
    QCOMPARE(view.expiresAt(), shown);
    // The line is kept even without a time: for the missing value the text has "Giltig till: "
    // followed directly by the line break.
    QVERIFY(view.text().contains(QStringLiteral("Giltig till: ") + shown + QLatin1Char('\n')));
}

// Follows one creation through both dialogs: the form, the request built from it, the activation
// code in the second dialog, and the reload of the list.
void TestSettingsScreens::createMemberShowsActivation()
{
    ScreenHarness h;
    h.server.onJson(QStringLiteral("GET /api/admin/users"), 200, "[]");
    // The answer without "user": the person is named from the answer itself.
    h.server.onJson(
        QStringLiteral("POST /api/admin/users"), 200,
        R"({"id":9,"username":"nisse","activation_token":"KOD-123","activation_expires_at":"2027-01-02 10:00"})");
    Platform p;
    auto *screen = h.open<AdminUsersScreen>(h.workspace(), &p.clipboard);
    // Waits for the first load, so that the count of 2 at the end can only come from the reload
    // after the creation.
    QTRY_COMPARE(h.server.count(QStringLiteral("GET /api/admin/users")), 1);

    // Plays the part of the user in the first dialog: it edits the form object passed as
    // "controller". Returning a map accepts the dialog; std::nullopt would cancel it.
    h.ui.dialogs.answer([](const ScriptedDialogService::Request &request) -> std::optional<QVariantMap> {
        auto *form = qobject_cast<NewMemberForm *>(request.args.value(QStringLiteral("controller")).value<QObject *>());
        form->setUsername(QStringLiteral("  nisse "));
        // A blank value followed by a real one: the last one set is the one that counts.
        form->setDisplayName(QStringLiteral(" "));
        form->setDisplayName(QStringLiteral("Nisse "));
        form->setElectronics(true);
        return QVariantMap();
    });
    QString copied;
    QString shownText;
    QString shownHeading;
    // The texts are copied out while the dialog is being answered, since the view is reached
    // through this request. The clipboard is read here too, to show that copy() works while the
    // dialog is open.
    h.ui.dialogs.answer([&](const ScriptedDialogService::Request &request) -> std::optional<QVariantMap> {
        auto *view
            = qobject_cast<ActivationCodeView *>(request.args.value(QStringLiteral("controller")).value<QObject *>());
        shownHeading = view->heading();
        shownText = view->text();
        view->copy();
        copied = p.clipboard.text;
        return QVariantMap();
    });
    runTask(screen->_createMember());

    // value(0) gives an empty string for an empty list, so a missing message fails the comparison
    // instead of stopping the program.
    QCOMPARE(h.ui.messages.messages.value(0), QStringLiteral("Aktiveringskoden kopierad"));
    QCOMPARE(h.ui.dialogs.requests.size(), 2);
    QCOMPARE(h.ui.dialogs.requests.at(0).dialog, QStringLiteral("NewMemberDialog"));
    QCOMPARE(h.ui.dialogs.requests.at(1).dialog, QStringLiteral("ActivationCodeDialog"));
    // Exactly one request, with the spaces around both names removed: "  nisse " is sent as
    // "nisse".
    const auto posts = h.server.requestsTo(QStringLiteral("POST /api/admin/users"));
    QCOMPARE(posts.size(), 1);
    const QJsonObject sent = QJsonDocument::fromJson(posts.first().body).object();
    QCOMPARE(sent.value(QStringLiteral("username")).toString(), QStringLiteral("nisse"));
    QCOMPARE(sent.value(QStringLiteral("display_name")).toString(), QStringLiteral("Nisse"));
    QCOMPARE(shownHeading, QStringLiteral("Aktivering för nisse"));
    QCOMPARE(shownText,
             QStringLiteral("Aktiveringskod:\n\nKOD-123\n\nGiltig till: 2027-01-02 10:00\n\n"
                            "Koden används en gång i Plocktornet under “Aktivera nytt konto”."));
    QCOMPARE(copied, QStringLiteral("KOD-123"));
    QCOMPARE(h.ui.messages.messages, QStringList{QStringLiteral("Aktiveringskoden kopierad")});
    QTRY_COMPARE(h.server.count(QStringLiteral("GET /api/admin/users")), 2);
}

// The dialog is accepted, but a username of spaces is empty once trimmed. The creation then ends
// quietly: no request, no message and, as the single dialog shows, no activation code.
void TestSettingsScreens::createMemberNeedsBothNames()
{
    ScreenHarness h;
    h.server.onJson(QStringLiteral("GET /api/admin/users"), 200, "[]");
    Platform p;
    auto *screen = h.open<AdminUsersScreen>(h.workspace(), &p.clipboard);
    h.ui.dialogs.answer([](const ScriptedDialogService::Request &request) -> std::optional<QVariantMap> {
        auto *form = qobject_cast<NewMemberForm *>(request.args.value(QStringLiteral("controller")).value<QObject *>());
        form->setUsername(QStringLiteral("   "));
        form->setDisplayName(QStringLiteral("Nisse"));
        return QVariantMap();
    });
    runTask(screen->_createMember());
    QCOMPARE(h.server.count(QStringLiteral("POST /api/admin/users")), 0);
    QCOMPARE(h.ui.dialogs.requests.size(), 1);
    QVERIFY(h.ui.messages.messages.isEmpty());
}

void TestSettingsScreens::blockAndUnblock()
{
    ScreenHarness h;
    h.server.onJson(QStringLiteral("GET /api/admin/users"), 200,
                    ScreenHarness::json(QList<QJsonObject>{user(1, QStringLiteral("member"), true),
                                                           user(2, QStringLiteral("admin"), true)}));
    h.server.onJson(QStringLiteral("PATCH /api/admin/users/1"), 200, R"({"ok":true})");
    Platform p;
    auto *screen = h.open<AdminUsersScreen>(h.workspace(), &p.clipboard);
    QTRY_COMPARE(screen->rows()->count(), 2);
    // Chooses the menu entry by user id and entry text, as the page does. The active member must
    // then be sent as is_active false.
    runTask(screen->_choose(QStringLiteral("1"), AdminUsersScreen::blockEntry));
    const auto patches = h.server.requestsTo(QStringLiteral("PATCH /api/admin/users/1"));
    QCOMPARE(patches.size(), 1);
    QCOMPARE(QJsonDocument::fromJson(patches.first().body).object().value(QStringLiteral("is_active")),
             QJsonValue(false));
    // A successful change is followed by a second load of the list.
    QCOMPARE(h.server.count(QStringLiteral("GET /api/admin/users")), 2);
    // An administrator is never blocked from here, whatever the caller asks.
    runTask(screen->_choose(QStringLiteral("2"), AdminUsersScreen::blockEntry));
    QCOMPARE(h.server.count(QStringLiteral("PATCH /api/admin/users/2")), 0);
}

// Both refusals are reported as messages and change nothing else: the list is not loaded again,
// its row stays, and no activation dialog opens.
void TestSettingsScreens::refusedBlockKeepsTheList()
{
    ScreenHarness h;
    h.server.onJson(QStringLiteral("GET /api/admin/users"), 200,
                    ScreenHarness::json(QList<QJsonObject>{user(1, QStringLiteral("member"), false)}));
    h.server.onJson(QStringLiteral("PATCH /api/admin/users/1"), 403, R"({"detail":"Nekad"})");
    h.server.onJson(QStringLiteral("POST /api/admin/users/1/activation"), 404, R"({"detail":"Finns inte"})");
    Platform p;
    auto *screen = h.open<AdminUsersScreen>(h.workspace(), &p.clipboard);
    QTRY_COMPARE(screen->rows()->count(), 1);
    runTask(screen->_choose(QStringLiteral("1"), AdminUsersScreen::unblockEntry));
    runTask(screen->_choose(QStringLiteral("1"), AdminUsersScreen::newActivationEntry));
    QCOMPARE(h.ui.messages.messages,
             (QStringList{QStringLiteral("Exception: Nekad"), QStringLiteral("Exception: Finns inte")}));
    QCOMPARE(h.server.count(QStringLiteral("GET /api/admin/users")), 1);
    QCOMPARE(screen->rows()->count(), 1);
    QVERIFY(h.ui.dialogs.requests.isEmpty());
}

// ---- Budget --------------------------------------------------------------------------

void TestSettingsScreens::budgetLimitForm_data()
{
    // The limit column matters only in accepted rows; the rejected ones carry 0.0, which is not
    // compared.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<double>("limit");
    QTest::addColumn<QString>("said"); // by "Fortsätt"
    // Two different refusals: this text for a number outside 5 to 1000, the next one for input
    // that is not a number, including an empty field.
    const QString range = QStringLiteral("Via appen kan gränsen sättas till 5–1 000 kr.");
    const QString number = QStringLiteral("Månadsgräns: skriv ett tal, till exempel 1 250 eller 99,50.");
    // The rows fix both ends as inclusive: 5 and 1000 pass, 4.99 and 1000.01 do not. A comma is
    // accepted as the decimal sign, and spaces are ignored around the number and inside it.
    QTest::newRow("decimal comma") << "12,5" << true << 12.5 << "";
    QTest::newRow("lowest") << "5" << true << 5.0 << "";
    QTest::newRow("highest, spaces") << " 1000 " << true << 1000.0 << "";
    QTest::newRow("highest as the hint writes it") << "1 000" << true << 1000.0 << "";
    QTest::newRow("just below") << "4.99" << false << 0.0 << range;
    QTest::newRow("above") << "1000.01" << false << 0.0 << range;
    QTest::newRow("not a number") << "tolv" << false << 0.0 << number;
    QTest::newRow("empty") << "" << false << 0.0 << number;
}

void TestSettingsScreens::budgetLimitForm()
{
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QFETCH(QString, said);
    RecordingMessageService messages;
    // The form is tested alone, with a message service that only records.
    BudgetLimitForm form(&messages);
    form.setText(typed);
    // canAccept() only reports and submit() also says why. The comparison at the end therefore
    // expects at most one message, although both were called.
    QCOMPARE(form.canAccept(), accepted);
    // limit() is dereferenced, so it is read only where the text gives a usable number.
    if (accepted)
        QTEST(*form.limit(), "limit");
    QCOMPARE(form.submit(), accepted);
    QCOMPARE(messages.messages, said.isEmpty() ? QStringList() : QStringList{said});
}

// A change needs two accepted dialogs, the form and then the confirmation. The three runs below
// confirm, cancel, and confirm with a refusal from the server.
void TestSettingsScreens::budgetChangeSendsTheTypedValue()
{
    ScreenHarness h;
    h.server.onJson(QStringLiteral("GET /api/ai/budget"), 200, ScreenHarness::json(budget()));
    h.server.onJson(QStringLiteral("PATCH /api/ai/budget"), 200,
                    ScreenHarness::json(budget({{QStringLiteral("monthly_budget_sek"), 12.5}})));
    Platform p;
    auto *screen = h.open<AiBudgetScreen>(h.workspace(), true, &p.urls);
    QTRY_VERIFY(screen->hasStatus());

    QString initial;
    // Notes the text the form opens with, which must be the current limit of 200, and then types
    // the new one.
    h.ui.dialogs.answer([&initial](const ScriptedDialogService::Request &request) -> std::optional<QVariantMap> {
        auto *form
            = qobject_cast<BudgetLimitForm *>(request.args.value(QStringLiteral("controller")).value<QObject *>());
        initial = form->text();
        form->setText(QStringLiteral("12,5"));
        return QVariantMap();
    });
    h.ui.dialogs.answer(QVariantMap()); // "Spara"
    runTask(screen->_changeBudget());

    QCOMPARE(initial, QStringLiteral("200"));
    QCOMPARE(h.ui.dialogs.requests.size(), 2);
    const auto &confirm = h.ui.dialogs.requests.at(1).args;
    QCOMPARE(confirm.value(QStringLiteral("title")).toString(), QStringLiteral("Bekräfta ny gräns"));
    // The question rounds 12.5 to whole kronor, which gives 13. The stop is 95 % of the exact
    // limit, as 190 is of 200: 12.5 × 0.95 = 11.875, shown as 11.88.
    QCOMPARE(
        confirm.value(QStringLiteral("text")).toString(),
        QStringLiteral("Sätta AI-budgeten till 13 kr/månad?\n\nNya AI-anrop stoppas automatiskt vid cirka 11.88 kr."));
    const auto sent = h.server.requestsTo(QStringLiteral("PATCH /api/ai/budget"));
    QCOMPARE(sent.size(), 1);
    // What is sent is the typed 12.5, not the rounded 13 from the question.
    QCOMPARE(QJsonDocument::fromJson(sent.first().body).object().value(QStringLiteral("monthly_budget_sek")).toDouble(),
             12.5);
    QVERIFY(!h.ui.messages.messages.isEmpty());
    QCOMPARE(h.ui.messages.messages.last(), QStringLiteral("AI-budgeten är uppdaterad på servern."));
    // The figures come from the PATCH reply, so the new limit is shown beside the spending of
    // 42.50 that the reply repeats.
    QCOMPARE(screen->spentText(), QStringLiteral("42.50 kr använt av 12.50 kr denna månad"));

    // Cancelling the confirmation sends nothing; a refusal is reported.
    h.ui.dialogs.answer(QVariantMap());
    // The form is accepted and the confirmation is cancelled, so the number of PATCH requests has
    // to stay at 1.
    h.ui.dialogs.answer(std::nullopt);
    runTask(screen->_changeBudget());
    QCOMPARE(h.server.count(QStringLiteral("PATCH /api/ai/budget")), 1);
    h.server.onJson(QStringLiteral("PATCH /api/ai/budget"), 403, R"({"detail":"Endast ägaren"})");
    h.ui.dialogs.answer(QVariantMap());
    h.ui.dialogs.answer(QVariantMap());
    runTask(screen->_changeBudget());
    QVERIFY(!h.ui.messages.messages.isEmpty());
    QCOMPARE(h.ui.messages.messages.last(), QStringLiteral("Kunde inte ändra budgeten: Exception: Endast ägaren"));
    // After the refusal the page still shows the last limit the server accepted.
    QCOMPARE(screen->spentText(), QStringLiteral("42.50 kr använt av 12.50 kr denna månad"));
}

void TestSettingsScreens::budgetDisplay()
{
    ScreenHarness h;
    // Sets both warnings at once: the one for 90 % must win, and in bold. Committed is far above
    // the limit, 500 of 200 or 2.5, and the progress must still stop at 1.0.
    h.server.onJson(QStringLiteral("GET /api/ai/budget"), 200,
                    ScreenHarness::json(budget({{QStringLiteral("warning_75"), true},
                                                {QStringLiteral("warning_90"), true},
                                                {QStringLiteral("blocked"), true},
                                                {QStringLiteral("reserved_sek"), 1.2},
                                                {QStringLiteral("committed_sek"), 500}})));
    Platform p;
    auto *screen = h.open<AiBudgetScreen>(h.workspace(), false, &p.urls);
    QTRY_VERIFY(screen->hasStatus());
    QCOMPARE(screen->warningText(), QStringLiteral("Varning: mer än 90 % av månadsbudgeten är använd."));
    QVERIFY(screen->warningBold());
    QVERIFY(screen->blocked());
    QCOMPARE(screen->progress(), 1.0);
    QCOMPARE(screen->reservedText(), QStringLiteral("1.20 kr är tillfälligt reserverat för pågående analys."));
    QCOMPARE(screen->stopText(), QStringLiteral("Säkerhetsstopp: 190.00 kr · kvar till stopp: 140.00 kr"));
    QCOMPARE(screen->quickCount(), QStringLiteral("12"));

    // The opposite edge: a budget of 0 gives a progress of 0.0 instead of a division by zero. The
    // text "true" does not count as enabled, and a reservation of 0 gives no text at all.
    h.server.onJson(QStringLiteral("GET /api/ai/budget"), 200,
                    ScreenHarness::json(budget({{QStringLiteral("warning_75"), true},
                                                {QStringLiteral("ai_enabled"), QStringLiteral("true")},
                                                {QStringLiteral("monthly_budget_sek"), 0}})));
    runTask(screen->_refresh(false));
    QCOMPARE(screen->warningText(), QStringLiteral("Varning: mer än 75 % av månadsbudgeten är använd."));
    QVERIFY(!screen->warningBold());
    QCOMPARE(screen->progress(), 0.0);
    QCOMPARE(screen->aiStateText(), QStringLiteral("AI är avstängd"));
    QCOMPARE(screen->reservedText(), QString());
}

void TestSettingsScreens::budgetSilentRefreshStopsWhenClosed()
{
    ScreenHarness h;
    h.server.onJson(QStringLiteral("GET /api/ai/budget"), 200, ScreenHarness::json(budget()));
    Platform p;
    // Made by hand and not with h.open(), because the short interval has to be set before the
    // screen is opened and its timer starts.
    auto *screen = new AiBudgetScreen(h.workspace(), true, &p.urls, h.services());
    screen->setRefreshInterval(60);
    // The lambda further down reads the screen through this pointer, which turns null when the
    // screen is destroyed.
    QPointer<AiBudgetScreen> alive(screen);
    auto shown = h.ui.navigator.open(screen);
    Q_UNUSED(shown);
    // The first load does set the flag, which gives the later check for silent refreshes its
    // meaning.
    QVERIFY(screen->loading());
    QTRY_VERIFY(screen->hasStatus());
    QVERIFY(screen->timerActive());

    // Silent refreshes never set the loading flag, yet their answers arrive.
    h.server.on(
        QStringLiteral("GET /api/ai/budget"),
        FakeServer::Script{FakeServer::json(200, ScreenHarness::json(budget({{QStringLiteral("quick_count"), 99}}))),
                           30,
                           false,
                           false,
                           {}});
    bool sawLoading = false;
    // Keeps a loading state seen at any change, because a flag that was set only briefly could be
    // missed by looking now and then.
    connect(screen, &AiBudgetScreen::changed, this, [&] { sawLoading = sawLoading || alive->loading(); });
    QTRY_COMPARE(screen->quickCount(), QStringLiteral("99"));
    QVERIFY(!sawLoading);
    // At least three requests in all: the first load and more than one from the timer, so the
    // timer repeats.
    QTRY_VERIFY(h.server.count(QStringLiteral("GET /api/ai/budget")) >= 3);

    h.ui.navigator.close(screen);
    // Without this pause a request sent just before the closing could still be counted after the
    // number is read.
    QTest::qWait(50); // answers under way finish
    const int after = h.server.count(QStringLiteral("GET /api/ai/budget"));
    // Five times the interval of 60 ms: a timer that was still running would have sent more
    // requests by now.
    QTest::qWait(300);
    QCOMPARE(h.server.count(QStringLiteral("GET /api/ai/budget")), after);
}

void TestSettingsScreens::budgetFailureKeepsFigures()
{
    ScreenHarness h;
    h.server.onJson(QStringLiteral("GET /api/ai/budget"), 200, ScreenHarness::json(budget()));
    Platform p;
    auto *screen = h.open<AiBudgetScreen>(h.workspace(), true, &p.urls);
    QTRY_VERIFY(screen->hasStatus());
    h.server.onJson(QStringLiteral("GET /api/ai/budget"), 500, R"({"detail":"Databasen sover"})");
    // The failure must show its error and leave the figures from the first load in place, so both
    // are compared.
    runTask(screen->_refresh(true));
    QCOMPARE(screen->errorText(), QStringLiteral("Exception: Databasen sover"));
    QCOMPARE(screen->spentText(), QStringLiteral("42.50 kr använt av 200.00 kr denna månad"));
    h.server.onJson(QStringLiteral("GET /api/ai/budget"), 200, ScreenHarness::json(budget()));
    // The next successful refresh removes the error again.
    runTask(screen->_refresh(false));
    QCOMPARE(screen->errorText(), QString());
}

void TestSettingsScreens::budgetOwnerOnly()
{
    ScreenHarness h;
    h.server.onJson(QStringLiteral("GET /api/ai/budget"), 200, ScreenHarness::json(budget()));
    Platform p;
    // Opened with `false` for the owner. The getters work, but opening the billing page and
    // changing the limit must do nothing: no link and no dialog.
    auto *admin = h.open<AiBudgetScreen>(h.workspace(), false, &p.urls);
    QTRY_VERIFY(admin->hasStatus());
    admin->openBilling();
    runTask(admin->_changeBudget());
    QVERIFY(p.urls.opened.isEmpty());
    QVERIFY(h.ui.dialogs.requests.isEmpty());

    // Uses the same recorder as the screen above, which is why that one was checked to be empty
    // first. The links must then appear in the order of the calls.
    auto *owner = h.open<AiBudgetScreen>(h.workspace(), true, &p.urls);
    owner->openBilling();
    owner->openUsage();
    QCOMPARE(p.urls.opened,
             (QList<QUrl>{QUrl(AiBudgetScreen::defaultBillingUrl), QUrl(AiBudgetScreen::defaultUsageUrl)}));
}

// ---- Credit --------------------------------------------------------------------------

void TestSettingsScreens::creditDisplay()
{
    ScreenHarness h;
    // Mixes the forms a value can arrive in: numbers, numbers as text, and null. "7.5" gives 7.50,
    // "1" gives 1.00, null gives 0.00 and 3.456 is rounded to 3.46.
    h.server.onJson(QStringLiteral("GET /api/ai/me"), 200,
                    R"({"limited":true,"remaining_sek":"7.5","blocked":true,"ai_total_spent_sek":3.456,
                        "ai_plocktorn_spent_sek":"1","ai_skruvbo_spent_sek":null,"quick_count":"4","deep_count":2})");
    auto *screen = h.open<AiCreditScreen>(h.workspace());
    // Read before the event loop has handled the reply, so the screen must still be loading.
    QCOMPARE(screen->status(), LoadStatus::Loading);
    QTRY_VERIFY(screen->status() != LoadStatus::Loading);
    QCOMPARE(screen->headline(), QStringLiteral("7.50 kr"));
    QCOMPARE(screen->headlineNote(), QStringLiteral("kvar i din personliga AI-budget"));
    QVERIFY(screen->blocked());
    QCOMPARE(screen->totalText(), QStringLiteral("3.46 kr"));
    QCOMPARE(screen->plocktornText(), QStringLiteral("1.00 kr"));
    QCOMPARE(screen->skruvboText(), QStringLiteral("0.00 kr"));
    QCOMPARE(screen->quickText(), QStringLiteral("4"));
    QCOMPARE(screen->deepText(), QStringLiteral("2"));

    // Only the literal true means a personal limit. The text "true" leads to the household
    // headline, and the missing blocked flag counts as false.
    h.server.onJson(QStringLiteral("GET /api/ai/me"), 200, R"({"limited":"true"})");
    runTask(screen->_refresh());
    QCOMPARE(screen->headline(), QStringLiteral("Hushållsbudget"));
    QVERIFY(!screen->blocked());
}

void TestSettingsScreens::creditFailureAndRetry()
{
    ScreenHarness h;
    h.server.onJson(QStringLiteral("GET /api/ai/me"), 500, R"({"detail":"Nere"})");
    auto *screen = h.open<AiCreditScreen>(h.workspace());
    QTRY_VERIFY(screen->status() != LoadStatus::Loading);
    QCOMPARE(screen->errorText(), QStringLiteral("Exception: Nere"));
    h.server.onJson(QStringLiteral("GET /api/ai/me"), 200, R"({"limited":false})");
    // _refresh() is what a retry has to achieve: the error is gone and the headline is filled from
    // the new reply.
    runTask(screen->_refresh());
    QCOMPARE(screen->errorText(), QString());
    QCOMPARE(screen->headline(), QStringLiteral("Hushållsbudget"));
}

// Runs with a core application and no GUI, which is enough because this program opens no window;
// the screens are used as plain objects.
QTEST_GUILESS_MAIN(TestSettingsScreens)
#include "test_settings_screens.moc"
