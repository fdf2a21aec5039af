/*
 * Exercises the trash and book list screens against scripted HTTP answers, and once against a
 * running reference server. A typical test scripts the server routes, opens a screen, waits for
 * its first load, queues the dialog's answer, runs the screen's action to completion and then
 * checks rows, messages and request counts. Order matters: a route or dialog answer has to be in
 * place before the action that uses it, and loaded() has to be run again after an action that
 * reloads. The request counts show whether an action reloaded the list or sent anything at all.
 */
#include "ReferenceServer.h"
#include "ScreenHarness.h"

#include "screens/BookListsScreen.h"
#include "screens/FindsScreen.h"
#include "screens/TrashScreen.h"

#include <QProcess>

#include <QJsonDocument>
#include <QTest>

namespace {

// Collects the keys in row order, so a comparison with the result checks both which rows exist and
// how they are sorted.
QStringList keysOf(RowModel *rows)
{
    QStringList keys;
    for (int i = 0; i < rows->count(); ++i)
        keys.append(rows->keyAt(i));
    return keys;
}

// Looks the role number up by name in the model itself, so the tests depend on role names and not
// on their numeric values.
QVariant roleAt(RowModel *rows, int row, const QByteArray &role)
{
    return rows->data(rows->index(row), rows->role(role));
}

} // namespace

// Runs in Europe/Stockholm (see the registration).
class TestTrashBookLists : public QObject {
    Q_OBJECT

    TrashScreen *openTrash(ScreenHarness &h)
    {
        // Returns once the first load has ended, whether it succeeded or not: trashStates opens
        // the screen on a 503 and reads the error text afterwards.
        auto *screen = h.open<TrashScreen>(h.workspace());
        runTask(screen->loaded());
        return screen;
    }

    BookListsScreen *openBooks(ScreenHarness &h)
    {
        // The 3 is the user whose lists are shown. It comes back as user_id=3 in the query that
        // bookRows checks and as user_id in the body that addBook checks.
        auto *screen = h.open<BookListsScreen>(h.workspace(), qint64(3));
        runTask(screen->loaded());
        return screen;
    }

private Q_SLOTS:
    // Qt Test runs deletedTime() once per row. Expected times are Stockholm local time, one hour
    // ahead of UTC in December and two in July, so 09:05:07Z becomes 10:05:07 or 11:05:07.
    void deletedTime_data()
    {
        QTest::addColumn<QJsonValue>("deletedAt");
        QTest::addColumn<QString>("line");
        QTest::newRow("missing") << QJsonValue(QJsonValue::Null) << QStringLiteral("Borttaget fynd");
        QTest::newRow("whole seconds, local time")
            << QJsonValue("2026-12-01T09:05:07Z") << QStringLiteral("Borttaget 2026-12-01 10:05:07.000");
        // Milliseconds are padded to three digits: .04 is shown as .040, just as whole seconds are
        // shown as .000.
        QTest::newRow("milliseconds") << QJsonValue("2026-07-01T09:05:07.04Z")
                                      << QStringLiteral("Borttaget 2026-07-01 11:05:07.040");
        QTest::newRow("microseconds follow")
            << QJsonValue("2026-12-01T09:05:07.123456Z") << QStringLiteral("Borttaget 2026-12-01 10:05:07.123456");
        // Seven decimals are cut to six, not rounded. Rounding .9999999 up would carry through the
        // second, minute, hour and day, turning 2026-12-31 23:59:59 into midnight on New Year's
        // Day.
        QTest::newRow("microseconds never round up the second")
            << QJsonValue("2026-12-31T22:59:59.9999999+00:00")
            << QStringLiteral("Borttaget 2026-12-31 23:59:59.999999");
        QTest::newRow("zero microseconds are left out")
            << QJsonValue("2026-12-01T09:05:07.120000Z") << QStringLiteral("Borttaget 2026-12-01 10:05:07.120");
        // The offset in the text is applied before the change to local time: 12:00 at +03:00 is
        // 09:00 UTC, which is 10:00 in Stockholm in December.
        QTest::newRow("offset of the server")
            << QJsonValue("2026-12-01T12:00:00.5+03:00") << QStringLiteral("Borttaget 2026-12-01 10:00:00.500");
    }

    void deletedTime()
    {
        QFETCH(QJsonValue, deletedAt);
        QFETCH(QString, line);
        const FindItem find = FindItem::fromJson(ScreenHarness::find("T1", {{"deleted_at", deletedAt}}));
        QCOMPARE(TrashScreen::deletedLine(find), line);
    }

    // Takes the screen from a failed load to a good one. The second load has to clear the error
    // text, and a find whose title is null shows its id instead.
    void trashStates()
    {
        ScreenHarness h;
        h.server.onJson("GET /api/finds/trash", 503, R"({"detail":"Nere"})");
        TrashScreen *screen = openTrash(h);
        QCOMPARE(screen->errorText(), QStringLiteral("Kunde inte läsa papperskorgen: Exception: Nere"));

        h.server.onJson("GET /api/finds/trash", 200,
                        ScreenHarness::json(QList<QJsonObject>{ScreenHarness::find("T1", {{"title", QJsonValue::Null}}),
                                                               ScreenHarness::find("T2")}));
        screen->_refresh();
        // Checked before the task is run, because _refresh() has to switch to Loading at once and
        // not when the answer arrives.
        QCOMPARE(screen->status(), LoadStatus::Loading);
        runTask(screen->loaded());
        QCOMPARE(screen->errorText(), QString());
        QCOMPARE(keysOf(screen->rows()), (QStringList{"T1", "T2"}));
        QCOMPARE(roleAt(screen->rows(), 0, "title").toString(), QStringLiteral("T1"));
        QCOMPARE(roleAt(screen->rows(), 0, "deletedLine").toString(), QStringLiteral("Borttaget fynd"));
        QCOMPARE(roleAt(screen->rows(), 1, "title").toString(), QStringLiteral("Fynd T2"));
    }

    // Follows one find through restore and permanent deletion. Success reloads the trash, while a
    // refusal or a declined dialog leaves the list as it is, which the count of GET requests tells
    // apart.
    void restoreAndDelete()
    {
        ScreenHarness h;
        h.server.onJson("GET /api/finds/trash", 200,
                        ScreenHarness::json(QList<QJsonObject>{ScreenHarness::find("T1")}));
        h.server.onJson("POST /api/finds/T1/restore", 200, "{}");
        TrashScreen *screen = openTrash(h);
        runTask(screen->_restore(screen->finds().first()));
        QCOMPARE(h.ui.messages.messages, QStringList{"Fyndet återställdes."});
        runTask(screen->loaded());
        // One request from opening the screen and one from the reload after the restore. The trash
        // route still answers with T1, so finds().first() remains valid for the steps below.
        QCOMPARE(h.server.count("GET /api/finds/trash"), 2);

        h.server.onJson("POST /api/finds/T1/restore", 404, R"({"detail":"Finns inte"})");
        runTask(screen->_restore(screen->finds().first()));
        QCOMPARE(h.ui.messages.messages.last(), QStringLiteral("Exception: Finns inte"));
        QCOMPARE(h.server.count("GET /api/finds/trash"), 2);

        // An empty optional stands for a declined dialog, while an empty QVariantMap, used further
        // down, accepts it without any values.
        h.ui.dialogs.answer(std::nullopt);
        runTask(screen->_delete(screen->finds().first()));
        const QVariantMap asked = h.ui.dialogs.requests.last().args;
        QCOMPARE(asked.value("title").toString(), QStringLiteral("Radera permanent?"));
        QCOMPARE(asked.value("text").toString(),
                 QStringLiteral("Fynd T1\n\nBilder och analyser tas bort från servern. Detta går inte att ångra."));
        QCOMPARE(asked.value("acceptLabel").toString(), QStringLiteral("Radera permanent"));
        QCOMPARE(h.server.count("DELETE /api/finds/T1/permanent"), 0);

        h.server.onJson("DELETE /api/finds/T1/permanent", 409, R"({"detail":"Används i Skruvbo"})");
        h.ui.dialogs.answer(QVariantMap());
        runTask(screen->_delete(screen->finds().first()));
        QCOMPARE(h.ui.messages.messages.last(), QStringLiteral("Exception: Används i Skruvbo"));
        // Still two: neither the failed restore, the declined dialog nor the 409 caused a reload.
        // Only the successful deletion below brings the count to three.
        QCOMPARE(h.server.count("GET /api/finds/trash"), 2);

        h.server.onJson("DELETE /api/finds/T1/permanent", 200, "{}");
        h.ui.dialogs.answer(QVariantMap());
        runTask(screen->_delete(screen->finds().first()));
        runTask(screen->loaded());
        QCOMPARE(h.server.count("GET /api/finds/trash"), 3);
    }

    // One refused deletion must not stop the rest: T2 answers 409, yet T3 is still requested. The
    // refusals are counted and reported in a single message at the end.
    void emptyingCountsRefusals()
    {
        ScreenHarness h;
        const QList<QJsonObject> three{ScreenHarness::find("T1"), ScreenHarness::find("T2"), ScreenHarness::find("T3")};
        h.server.onJson("GET /api/finds/trash", 200, ScreenHarness::json(three));
        h.server.onJson("DELETE /api/finds/T1/permanent", 200, "{}");
        h.server.onJson("DELETE /api/finds/T2/permanent", 409, R"({"detail":"Används i Skruvbo"})");
        h.server.onJson("DELETE /api/finds/T3/permanent", 200, "{}");
        TrashScreen *screen = openTrash(h);
        h.ui.dialogs.answer(QVariantMap());
        // Replaced only after the screen has loaded, so the screen starts with three finds and the
        // reload after emptying gets just the refused one.
        h.server.onJson("GET /api/finds/trash", 200,
                        ScreenHarness::json(QList<QJsonObject>{ScreenHarness::find("T2")}));
        runTask(screen->_empty(screen->finds()));
        QCOMPARE(h.ui.dialogs.requests.last().args.value("title").toString(), QStringLiteral("Töm papperskorgen?"));
        QCOMPARE(h.ui.dialogs.requests.last().args.value("text").toString(),
                 QStringLiteral("3 fynd kommer att raderas permanent. Fynd som används i skruvboen hoppas över."));
        QCOMPARE(h.ui.dialogs.requests.last().args.value("acceptLabel").toString(), QStringLiteral("Töm"));
        QStringList deleted;
        for (const auto &request : h.server.requests) {
            if (request.method == "DELETE")
                deleted.append(request.path.section(QLatin1Char('/'), 3, 3));
        }
        QCOMPARE(deleted, (QStringList{"T1", "T2", "T3"}));
        QCOMPARE(h.ui.messages.messages, QStringList{"1 fynd kunde inte raderas, t.ex. på grund av skruvbokoppling."});
        runTask(screen->loaded());
        QCOMPARE(keysOf(screen->rows()), QStringList{"T2"});

        // Declined, and an empty list: nothing is deleted.
        h.ui.dialogs.answer(std::nullopt);
        runTask(screen->_empty(screen->finds()));
        // Taken after the declined dialog so that it includes that request. An empty list must
        // then leave the number unchanged, since no question is asked when there is nothing to
        // delete.
        const int asked = int(h.ui.dialogs.requests.size());
        runTask(screen->_empty({}));
        QCOMPARE(int(h.ui.dialogs.requests.size()), asked);
        QCOMPARE(h.server.count("DELETE /api/finds/T2/permanent"), 1);
    }

    // Confirmed is confirmed: closing (and freeing) the trash during the first deletion
    // stops only the message.
    void emptyingGoesOnAfterTheScreenCloses()
    {
        ScreenHarness h;
        const QList<QJsonObject> three{ScreenHarness::find("T1"), ScreenHarness::find("T2"), ScreenHarness::find("T3")};
        h.server.onJson("GET /api/finds/trash", 200, ScreenHarness::json(three));
        h.server.onJson("DELETE /api/finds/T2/permanent", 409, R"({"detail":"Används i Skruvbo"})");
        h.server.onJson("DELETE /api/finds/T3/permanent", 200, "{}");
        TrashScreen *screen = openTrash(h);
        // The screen is destroyed while its own first deletion is being answered. From here on the
        // pointer dangles, so the checks below read only the server and the harness's services.
        h.server.handle("DELETE /api/finds/T1/permanent", [&h, screen](const FakeServer::HttpRequest &) {
            h.ui.navigator.close(screen);
            delete screen;
            return FakeServer::Script{FakeServer::json(200, "{}")};
        });
        h.ui.dialogs.answer(QVariantMap());
        // Read before emptying starts, so the last check can show that no reload follows once the
        // screen is gone.
        const int loads = h.server.count("GET /api/finds/trash");
        runTask(screen->_empty(screen->finds()));
        for (const char *id : {"T1", "T2", "T3"})
            QCOMPARE(h.server.count(QStringLiteral("DELETE /api/finds/%1/permanent").arg(QLatin1String(id))), 1);
        // T2 was refused, which would normally give the message about one find that could not be
        // deleted. An empty list therefore shows that the message was held back, not that there
        // was nothing to report.
        QVERIFY(h.ui.messages.messages.isEmpty());
        QCOMPARE(h.server.count("GET /api/finds/trash"), loads);
    }

    // Covers how the detail line is put together: a null or absent author drops the separator too,
    // and a list type other than "owned", even an unknown one, is shown as the wish list.
    void bookRows()
    {
        ScreenHarness h;
        h.server.onJson("GET /api/booklists", 200,
                        R"([{"title":"Röda rummet","author":"August Strindberg","list_type":"owned"},
                            {"title":"Doktor Glas","author":null,"list_type":"wishlist"},
                            {"title":"Gösta Berling","list_type":"lånad"}])");
        BookListsScreen *screen = openBooks(h);
        QCOMPARE(h.server.requestsTo("GET /api/booklists").first().queryValue("user_id"), QStringLiteral("3"));
        RowModel *rows = screen->rows();
        QCOMPARE(rows->count(), 3);
        QCOMPARE(roleAt(rows, 0, "title").toString(), QStringLiteral("Röda rummet"));
        QCOMPARE(roleAt(rows, 0, "detail").toString(), QStringLiteral("August Strindberg · Min samling"));
        QCOMPARE(roleAt(rows, 0, "owned").toBool(), true);
        QCOMPARE(roleAt(rows, 1, "detail").toString(), QStringLiteral("Önskelista"));
        QCOMPARE(roleAt(rows, 2, "detail").toString(), QStringLiteral("Önskelista"));
        QCOMPARE(roleAt(rows, 2, "owned").toBool(), false);

        h.server.onJson("GET /api/booklists", 500, R"({"detail":"Trasig"})");
        screen->_refresh();
        runTask(screen->loaded());
        QCOMPARE(screen->errorText(), QStringLiteral("Kunde inte läsa boklistan: Exception: Trasig"));
        // The text for an empty list stays the same after a failed load; the failure is reported
        // through errorText() alone.
        QCOMPARE(screen->emptyText(), QStringLiteral("Ingen boklista ännu."));
    }

    // Walks the add dialog through a blank title, a good book, a refusal by the server and a
    // cancel, checking what is sent and when the list reloads.
    void addBook()
    {
        ScreenHarness h;
        h.server.onJson("GET /api/booklists", 200, "[]");
        h.server.onJson("POST /api/booklists", 200, "{}");
        BookListsScreen *screen = openBooks(h);
        QStringList presets; // what each form showed first
        // Builds a dialog answer that fills in the form when the dialog is requested. Title,
        // author and index are copied into the inner lambda because it outlives this call; presets
        // stays a reference, so the forms append to the same list.
        const auto fill = [&presets](const QString &title, const QString &author, int list) {
            return [=, &presets](const ScriptedDialogService::Request &request) -> std::optional<QVariantMap> {
                auto *form = qobject_cast<BookForm *>(request.args.value("controller").value<QObject *>());
                presets.append(form->listType() + QLatin1Char('|') + form->listOptions().join(QLatin1Char(',')));
                form->setBookTitle(title);
                form->setAuthor(author);
                form->setListIndex(list);
                return QVariantMap();
            };
        };
        h.ui.dialogs.answer(fill(QStringLiteral("   "), QStringLiteral("Någon"), 0));
        runTask(screen->_add());
        QCOMPARE(h.ui.dialogs.requests.last().dialog, QStringLiteral("AddBookDialog"));
        // A title of only spaces counts as empty after trimming: nothing is sent, and no message
        // appears either.
        QCOMPARE(h.server.count("POST /api/booklists"), 0);
        QVERIFY(h.ui.messages.messages.isEmpty());

        h.ui.dialogs.answer(fill(QStringLiteral(" Hemsöborna "), QStringLiteral("  "), 1));
        runTask(screen->_add());
        runTask(screen->loaded());
        // Shows the clean-up before sending: the title is trimmed, a blank author becomes null,
        // and list index 1 becomes "owned".
        QCOMPARE(QJsonDocument::fromJson(h.server.requestsTo("POST /api/booklists").last().body).object(),
                 QJsonObject(
                     {{"user_id", 3}, {"title", "Hemsöborna"}, {"author", QJsonValue::Null}, {"list_type", "owned"}}));
        QCOMPARE(h.server.count("GET /api/booklists"), 2);

        h.ui.dialogs.answer(fill(QStringLiteral("Kallocain"), QStringLiteral(" Karin Boye "), 0));
        h.server.onJson("POST /api/booklists", 422, R"({"detail":"Titeln är för lång"})");
        runTask(screen->_add());
        QCOMPARE(QJsonDocument::fromJson(h.server.requestsTo("POST /api/booklists").last().body)
                     .object()
                     .value("author")
                     .toString(),
                 QStringLiteral("Karin Boye"));
        QCOMPARE(h.ui.messages.messages, QStringList{"Exception: Titeln är för lång"});
        // The opening load plus the reload after the first book. The 422 gives a message but no
        // reload.
        QCOMPARE(h.server.count("GET /api/booklists"), 2);

        h.ui.dialogs.answer(std::nullopt); // "Avbryt"
        runTask(screen->_add());
        // The two filled-in books were posted; the blank title and the cancelled dialog sent
        // nothing.
        QCOMPARE(h.server.count("POST /api/booklists"), 2);
        // Three entries, since the cancelled dialog never touches its form. Each form starts on
        // the wish list, even the third, which follows one where index 1 was chosen.
        QCOMPARE(presets, QStringList(3, QStringLiteral("wishlist|Önskelista,Min samling")));
    }

    // Against the reference server: select and trash two finds, one of them sent to the
    // workshop; emptying keeps that one, it is restored, and a book is added.
    void againstTheReferenceServer()
    {
        // Declared before the harness and so destroyed after it, also when a failed check returns
        // early from the test.
        ReferenceServer devserver;
        const QString baseUrl = devserver.start();
        QVERIFY(!baseUrl.isEmpty());
        ScreenHarness h(QStringLiteral("member"));
        // Has to be set before the login below, which is the first call that needs the server's
        // address.
        h.settings.serverUrl = baseUrl;
        ApiService &api = h.workspace()->api();
        const qint64 cilla = runTask(api.login(QStringLiteral("cilla-losen-1"), QStringLiteral("cilla"))).id;

        auto *finds = h.open<FindsScreen>(h.workspace(), cilla, FindsScreen::DetailFactory());
        runTask(finds->loaded());
        QVERIFY2(finds->rows()->count() >= 2, qPrintable(finds->errorText()));
        // Both ids are copied out now, because the rows disappear from this list once the finds
        // are trashed.
        const QString kept = finds->rows()->keyAt(0);
        const QString gone = finds->rows()->keyAt(1);
        // Being in the workshop is what makes the server refuse permanent deletion of this find
        // later, giving the one refusal expected after emptying.
        runTask(api.sendFindToWorkshop(kept));
        finds->toggleSelected(gone);
        finds->toggleSelected(kept);
        h.ui.dialogs.answer(QVariantMap());
        runTask(finds->_trashSelected());
        QCOMPARE(h.ui.messages.messages.last(), QStringLiteral("2 fynd flyttades till papperskorgen."));
        runTask(finds->loaded());
        QCOMPARE(finds->rows()->indexOfKey(kept), -1);
        QCOMPARE(finds->rows()->indexOfKey(gone), -1);

        auto *trash = h.open<TrashScreen>(h.workspace());
        runTask(trash->loaded());
        const int trashed = trash->rows()->count();
        QVERIFY(trash->rows()->indexOfKey(kept) >= 0);
        h.ui.dialogs.answer(QVariantMap());
        runTask(trash->_empty(trash->finds()));
        QCOMPARE(h.ui.messages.messages.last(),
                 QStringLiteral("1 fynd kunde inte raderas, t.ex. på grund av skruvbokoppling."));
        runTask(trash->loaded());
        QCOMPARE(keysOf(trash->rows()), QStringList{kept});
        // With only the kept find left above, more than one find before emptying proves that at
        // least one was really deleted.
        QVERIFY(trashed > 1);
        // The time differs from run to run, so only the first ten characters, the trailing space
        // included, are compared.
        QCOMPARE(roleAt(trash->rows(), 0, "deletedLine").toString().left(10), QStringLiteral("Borttaget "));

        runTask(trash->_restore(trash->finds().first()));
        QCOMPARE(h.ui.messages.messages.last(), QStringLiteral("Fyndet återställdes."));
        runTask(trash->loaded());
        QCOMPARE(trash->rows()->count(), 0);
        // This screen loaded its rows before the restore, so it is refreshed explicitly before the
        // find is looked for again.
        finds->refresh();
        runTask(finds->loaded());
        QVERIFY(finds->rows()->indexOfKey(kept) >= 0);

        auto *books = h.open<BookListsScreen>(h.workspace(), cilla);
        runTask(books->loaded());
        // The account may already have books, so the check is on growth by one and not on a fixed
        // number.
        const int before = books->rows()->count();
        h.ui.dialogs.answer([](const ScriptedDialogService::Request &request) -> std::optional<QVariantMap> {
            auto *form = qobject_cast<BookForm *>(request.args.value("controller").value<QObject *>());
            form->setBookTitle(QStringLiteral(" Kallocain "));
            form->setListIndex(1);
            return QVariantMap();
        });
        runTask(books->_add());
        runTask(books->loaded());
        QCOMPARE(books->rows()->count(), before + 1);
        QStringList titles;
        for (int i = 0; i < books->rows()->count(); ++i)
            titles.append(roleAt(books->rows(), i, "title").toString());
        QVERIFY(titles.contains(QStringLiteral("Kallocain")));
        devserver.stop();
    }
};

// Runs the test slots under a QCoreApplication, so no display is needed. The class is declared in
// a .cpp file with Q_OBJECT, which is why the generated .moc has to be included after it.
QTEST_GUILESS_MAIN(TestTrashBookLists)
#include "test_trash_booklists.moc"
