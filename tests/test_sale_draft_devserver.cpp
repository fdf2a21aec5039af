/*
 * Takes one find through a whole sale against a running reference server, running the screen's
 * tasks to their end and reading the stored result back through ApiService. The server starts once
 * for the run, and its address goes into the harness settings before the login. The steps build on
 * one another: the draft made from the find gives the screen its id, the added photo is moved
 * first and saved, and the saved title and images are what the sharing checks expect. Clipboard,
 * file sharing, image picking and dialogs are recorded or scripted.
 */
#include "RecordingClipboard.h"
#include "RecordingFileSharer.h"
#include "ReferenceServer.h"
#include "SaleFinds.h"
#include "ScreenHarness.h"

#include "screens/SaleDraftScreen.h"
#include "services/ApiService.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

// The sale draft editor against the reference server: a find moves into the sales track,
// gets an AI advertisement, edited text and ordered photos, is shared and marked sold.
class TestSaleDraftDevserver : public QObject {
    Q_OBJECT
    ReferenceServer devserver;
    QString baseUrl;

private Q_SLOTS:
    void initTestCase()
    {
        // An empty address means the server did not start. The check then fails here with the
        // server's own error text, before a test tries to log in.
        baseUrl = devserver.start();
        QVERIFY2(!baseUrl.isEmpty(), devserver.errorText().constData());
    }
    void cleanupTestCase() { devserver.stop(); }

    void aFindIsSoldThroughTheEditor()
    {
        QTemporaryDir temp;
        const QByteArray formerTemp = qgetenv("TMPDIR");
        // Set before the harness exists, so that code asking Qt for the temporary folder on Unix
        // gets this test's own directory. The former value is put back at the end.
        qputenv("TMPDIR", temp.path().toLocal8Bit());
        ScreenHarness h;
        h.settings.serverUrl = baseUrl;
        h.env.secrets.values.clear();
        ApiService &api = h.workspace()->api();
        const UserProfile owner = runTask(api.login(QStringLiteral("agneta-losen-1"), QStringLiteral("agneta")));
        const std::optional<FindItem> chosen = findForSale(api, owner.id);
        QVERIFY(chosen);
        const QJsonObject created = runTask(api.createSaleDraft(chosen->publicId));
        const qint64 saleId = created.value("id").toInteger();
        QCOMPARE(runTask(api.createSaleDraft(chosen->publicId)).value("id").toInteger(), saleId); // the same draft

        RecordingClipboard clipboard;
        RecordingFileSharer sharer;
        auto *screen = h.open<SaleDraftScreen>(h.workspace(), saleId, SaleDraftPlatform{&clipboard, &sharer});
        runTask(screen->loaded());
        QCOMPARE(screen->status(), LoadStatus::Ready);
        QCOMPARE(screen->_publicId(), chosen->publicId);
        QVERIFY(!screen->findImages().isEmpty());

        runTask(screen->_generate());
        QCOMPARE(h.ui.messages.messages.last(),
                 QStringLiteral("Nytt annonsutkast skapat från fyndets bilder och analyser."));
        QVERIFY(!screen->fields().description.isEmpty());

        // A photo for the sale only joins as the last ad image.
        QImage image(64, 48, QImage::Format_RGB32);
        // A new QImage has undefined pixels, so it is filled before it is written as a JPEG.
        image.fill(Qt::darkCyan);
        const QString photo = temp.filePath(QStringLiteral("extra.jpg"));
        QVERIFY(image.save(photo, "JPEG"));
        // The picker's answer has to be queued before _addSaleImage() runs, since the task is run
        // to its end in one call.
        h.ui.images.answers.enqueue({photo});
        const qsizetype before = screen->selectedImageIds().size();
        runTask(screen->_addSaleImage());
        QCOMPARE(screen->selectedImageIds().size(), before + 1);
        const qint64 added = screen->selectedImageIds().last();

        // Edited text, the new photo first, saved as ready: the server keeps all of it.
        screen->setField(QStringLiteral("title"), QStringLiteral("  Bakelittelefon, svart  "));
        // A decimal comma, as typed in Swedish: the server must end up with the number 349.5.
        screen->setField(QStringLiteral("suggested_price"), QStringLiteral("349,50"));
        screen->setField(QStringLiteral("tradera_package_weight_g"), QStringLiteral("850"));
        // A move of -1 shifts the photo one place towards the front. With three images already
        // chosen the new one is fourth, and three moves bring it first.
        while (screen->selectedImageIds().first() != added)
            screen->_moveImage(added, -1);
        QVERIFY(runTask(screen->_save(true, QStringLiteral("ready"))));
        const QJsonObject stored = runTask(api.getSaleDraft(saleId));
        QCOMPARE(stored.value("status").toString(), QStringLiteral("ready"));
        QCOMPARE(stored.value("title").toString(), QStringLiteral("Bakelittelefon, svart"));
        QCOMPARE(stored.value("suggested_price").toDouble(), 349.5);
        QCOMPARE(stored.value("images").toArray().first().toObject().value("id").toInteger(), added);
        // The field shows whole kronor after the save, 349.5 as 350, while the stored price
        // checked above keeps its half.
        QCOMPARE(screen->fields().suggestedPrice, QStringLiteral("350"));
        QCOMPARE(screen->fields().packageWeight, QStringLiteral("850"));

        // The package, and the images, handed over from the share folder.
        runTask(screen->_sharePackage());
        QCOMPARE(sharer.shares.size(), 1);
        // A ZIP archive begins with the bytes PK, so this tells a real package from an empty or
        // failed download.
        QVERIFY(sharer.shares[0].contents.first().startsWith("PK"));
        runTask(screen->_shareImages());
        QCOMPARE(sharer.shares.size(), 2);
        QCOMPARE(sharer.shares[1].paths.size(), screen->selectedImageIds().size());
        QCOMPARE(sharer.shares[1].text, QStringLiteral("Bakelittelefon, svart"));

        // Queued before _markSold() opens the dialog. The answer fills in the dialog's own
        // controller, and the empty map still counts as an answer, unlike std::nullopt.
        h.ui.dialogs.answer([](const ScriptedDialogService::Request &request) -> std::optional<QVariantMap> {
            auto *form = qobject_cast<SaleSoldForm *>(request.args.value("controller").value<QObject *>());
            form->setSalePrice(QStringLiteral("400"));
            form->setPlatformFee(QStringLiteral("32,5"));
            return QVariantMap();
        });
        runTask(screen->_markSold());
        QVERIFY(screen->sold());
        QVERIFY2(screen->soldText().startsWith(QStringLiteral("Sålt för 400 kr")), qPrintable(screen->soldText()));
        const FindItem sold = runTask(api.getFind(chosen->publicId));
        QCOMPARE(sold.salePrice, std::optional<double>(400));
        qputenv("TMPDIR", formerTemp);
    }
};

// No window is shown here, so a core application is enough; QImage works without a GUI one.
QTEST_GUILESS_MAIN(TestSaleDraftDevserver)
#include "test_sale_draft_devserver.moc"
