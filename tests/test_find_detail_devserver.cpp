/*
 * Walks one user through the find detail screen with live requests instead of canned answers. The
 * server runs for the whole class, and a single long test logs in, picks finds from the owner's
 * list and drives the screen through its tasks. Each section builds on the state left by the one
 * before: deep analysis, edit and workshop on a single find, then a new find's quick check, then
 * an overview find. Waiting is done by polling the screen's flags.
 */
#include "ReferenceServer.h"
#include "ScreenHarness.h"

#include "screens/FindDetailScreen.h"
#include "services/ApiService.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

// The find detail against the reference server: a deep analysis followed live, an edit,
// a candidate decision and the workshop hand-off.
class TestFindDetailDevserver : public QObject {
    Q_OBJECT
    ReferenceServer devserver;
    // Empty when the server did not start; initTestCase() then fails with the server's own error
    // text.
    QString baseUrl;

private Q_SLOTS:
    void initTestCase()
    {
        baseUrl = devserver.start();
        QVERIFY2(!baseUrl.isEmpty(), devserver.errorText().constData());
    }
    void cleanupTestCase() { devserver.stop(); }

    void aUserFollowsTheAnalysesOfFinds()
    {
        ScreenHarness h;
        h.settings.serverUrl = baseUrl;
        // The address and the emptied secrets are both in place before the first workspace() call
        // below.
        h.env.secrets.values.clear();
        const UserProfile owner
            = runTask(h.workspace()->api().login(QStringLiteral("agneta-losen-1"), QStringLiteral("agneta")));
        const QList<FindItem> finds = runTask(h.workspace()->api().listFinds(owner.id));
        std::optional<FindItem> single, multi;
        for (const FindItem &find : finds) {
            // Tests the whole part of the price: 113.50 becomes 113, and 113 % 100 is 13, so that
            // find is passed over. A find without a price is accepted.
            const bool failsOnPurpose = find.askingPrice && qint64(*find.askingPrice) % 100 == 13;
            if (!find.isMultiObject && !single && !failsOnPurpose)
                single = find;
            if (find.isMultiObject && !multi)
                multi = find;
        }
        // Only the single find is required here. A missing overview find is dealt with near the
        // end, after the other checks have run.
        QVERIFY(single);

        auto *screen = h.open<FindDetailScreen>(h.workspace(), single->publicId);
        QTRY_VERIFY(!screen->loading());
        QCOMPARE(screen->errorText(), QString());
        QVERIFY(screen->hasFind());

        // "Analysera om" / "Gör fördjupad analys": queued, running, then the analysis, without user action.
        runTask(screen->_ensureDeep(true));
        QVERIFY2(screen->polling(), qPrintable(h.ui.messages.messages.join(QLatin1Char('\n'))));
        // The analysis gets 20 seconds, more than the default wait of the QTRY macros.
        QTRY_VERIFY_WITH_TIMEOUT(!screen->polling(), 20000);
        QCOMPARE(screen->errorText(), QString());
        QCOMPARE(screen->deep().mode, QStringLiteral("finished"));
        QVERIFY(!screen->deep().analysis.isEmpty());
        QCOMPARE(screen->deepRun().heading, QStringLiteral("Fördjupad analys"));

        // Place and prices through the edit dialog.
        h.ui.dialogs.answer([](const ScriptedDialogService::Request &request) -> std::optional<QVariantMap> {
            // The callback plays the user: it takes the form object out of the request, types into
            // it and returns a map to accept the dialog.
            auto *form
                = qobject_cast<FindDataForm *>(request.args.value(QStringLiteral("controller")).value<QObject *>());
            form->setPlaceName(QStringLiteral("Loppis i Årsta"));
            // Typed with a decimal comma; the find must come back with 12.5.
            form->setPurchasePrice(QStringLiteral("12,50"));
            return QVariantMap();
        });
        runTask(screen->_editFindData());
        QCOMPARE(screen->find()->sourcePlaceName, std::optional<QString>(QStringLiteral("Loppis i Årsta")));
        QCOMPARE(screen->find()->purchasePrice, std::optional<double>(12.5));

        h.ui.dialogs.answer(QVariantMap());
        runTask(screen->_sendToWorkshop());
        QVERIFY2(h.ui.messages.messages.last().startsWith(QStringLiteral("Fyndet ")),
                 qPrintable(h.ui.messages.messages.last()));

        // A fresh find: its quick check is followed live until the verdict.
        QTemporaryDir dir;
        QImage photo(320, 240, QImage::Format_RGB32);
        photo.fill(Qt::darkCyan);
        const QString path = dir.filePath(QStringLiteral("radio.jpg"));
        QVERIFY(photo.save(path));
        const FindItem fresh = runTask(h.workspace()->api().createFind(
            owner.id, QStringLiteral("auto"), 120.0, std::nullopt, std::nullopt, QStringLiteral("unknown")));
        // The photo is uploaded before the screen opens, so the quick check is already busy at the
        // first load.
        runTask(h.workspace()->api().uploadImage(fresh.publicId, path));
        auto *live = h.open<FindDetailScreen>(h.workspace(), fresh.publicId);
        QTRY_VERIFY(!live->loading());
        QVERIFY(live->polling());
        QVERIFY(live->quickJob().busy);
        QTRY_VERIFY_WITH_TIMEOUT(!live->polling(), 20000);
        QCOMPARE(live->errorText(), QString());
        QVERIFY2(!live->verdictLine().isEmpty(), qPrintable(live->quickJob().text));
        QCOMPARE(live->images()->count(), 1);

        // Skipping this late still reports the whole function as skipped, though the steps above
        // have passed.
        if (!multi)
            QSKIP("The owner has no overview find");
        auto *overview = h.open<FindDetailScreen>(h.workspace(), multi->publicId);
        QTRY_VERIFY(!overview->loading());
        QCOMPARE(overview->errorText(), QString());
        QVERIFY(overview->candidates()->count() > 0);
        const qint64 first = overview->candidates()->keyAt(0).toLongLong();
        runTask(overview->_candidateDecision(*overview->candidate(first), QStringLiteral("left")));
        RowModel *rows = overview->candidates();
        QCOMPARE(rows->data(rows->index(0), rows->role("leftLabel")).toString(), QStringLiteral("Lämnades kvar ✓"));
        QCOMPARE(overview->deep().mode, QStringLiteral("multi"));
    }
};

// No window is opened, and QImage works without a GUI application.
QTEST_GUILESS_MAIN(TestFindDetailDevserver)
#include "test_find_detail_devserver.moc"
