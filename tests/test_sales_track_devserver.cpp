/*
 * Runs one long end-to-end test in which the screens and the API service work against a reference
 * server started for it, while dialogs, photo picking, clipboard, file sharing and link opening
 * are played by doubles that give scripted answers or record what they received. State runs
 * through the whole test: the same sale id, editor and detail screen carry over from step to step,
 * so its sections depend on their order. Figures read before the first change are compared with
 * the statistics cards at the end. The helpers in the anonymous namespace unpack a shared archive,
 * list the share folder, capture what a dialog showed and look up a card.
 */
#include "RecordingClipboard.h"
#include "RecordingFileSharer.h"
#include "RecordingUrlOpener.h"
#include "ReferenceServer.h"
#include "ScreenHarness.h"

#include "models/Formats.h"
#include "platform/AppActivity.h"
#include "screens/FindDetailScreen.h"
#include "screens/SaleDraftScreen.h"
#include "screens/SalesQueueScreen.h"
#include "screens/SalesStatisticsScreen.h"
#include "screens/TraderaScreen.h"
#include "services/ApiService.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtEndian>

namespace {

using Request = ScriptedDialogService::Request;

// Gets the form behind a dialog from the request's "controller" argument. The cast gives null when
// the argument is absent or holds another class, so Form must be the type that this dialog really
// passes; the callers use the pointer directly.
template<typename Form>
Form *formOf(const Request &request)
{
    return qobject_cast<Form *>(request.args.value(QStringLiteral("controller")).value<QObject *>());
}

// The entries of a stored (uncompressed) ZIP archive by name, in archive order; what a
// buyer's unpacking program would list. Stops at the first entry it cannot read.
QList<QPair<QString, QByteArray>> zipEntries(const QByteArray &zip)
{
    QList<QPair<QString, QByteArray>> entries;
    qsizetype at = 0;
    // ZIP numbers are little-endian. These readers check no bounds themselves and rely on the loop
    // condition: the last header field read, two bytes at offset 28, ends exactly at byte 30.
    const auto u16 = [&zip](qsizetype pos) { return qFromLittleEndian<quint16>(zip.constData() + pos); };
    const auto u32 = [&zip](qsizetype pos) { return qFromLittleEndian<quint32>(zip.constData() + pos); };
    // A local file header has 30 fixed bytes and opens with this signature. The size test must
    // stand first, or the signature could be read past the end. The central directory after the
    // last entry has another signature, which is the normal way out; empty input gives an empty
    // list.
    while (at + 30 <= zip.size() && u32(at) == 0x04034b50u) {
        if (u16(at + 8) != 0) // compressed: not what the package holds
            break;
        // Offset 18 holds the compressed size, which for a stored entry is also the length of its
        // content.
        const qsizetype size = u32(at + 18);
        const qsizetype nameLength = u16(at + 26);
        const qsizetype extraLength = u16(at + 28);
        // The name and the extra field lie between the fixed header and the content. For
        // "annons.txt", 10 bytes long, and no extra field, the content starts 40 bytes after the
        // entry does.
        const qsizetype data = at + 30 + nameLength + extraLength;
        // mid() would quietly return a shorter array for a cut-off archive, so such an entry is
        // left out instead of being listed with part of its content.
        if (data + size > zip.size())
            break;
        entries.append({QString::fromUtf8(zip.mid(at + 30, nameLength)), zip.mid(data, size)});
        at = data + size;
    }
    return entries;
}

// Hidden files and subfolders count too, so that a leftover shows up when the result is compared
// with an exact list. Sorting by name makes that comparison independent of the file system's
// order; a folder that does not exist gives an empty list.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// Closes a dialog that only tells, keeping what it was given to show.
ScriptedDialogService::Answer closedAfterReading(QVariantMap &shown)
{
    // The answer holds a reference, so the caller's map must live until the dialog has been shown.
    // It is filled only then; if the dialog never opens, the map stays empty and the caller's
    // comparison of the title fails.
    return [&shown](const Request &request) -> std::optional<QVariantMap> {
        shown = request.args;
        return QVariantMap();
    };
}

// The toolkit telling that the app's state changed, as when the user comes back from
// the browser.
void appBecomes(Qt::ApplicationState state)
{
    // Only the signal is sent: QGuiApplication::applicationState() keeps its real value, so this
    // reaches code that listens for the change but not code that asks for the state.
    Q_EMIT qGuiApp->applicationStateChanged(state);
}

// Finds the first card whose title matches exactly, or null. The pointer goes into the list passed
// in, so the caller must keep that list in a variable for as long as it uses the card.
const SalesStatCard *cardTitled(const QList<SalesStatCard> &cards, const QString &title)
{
    for (const SalesStatCard &card : cards) {
        if (card.title == title)
            return &card;
    }
    return nullptr;
}

} // namespace

// The whole sales track against the reference server, step by step as a user presses
// it: from a kept find's detail into the sales track, the ad written and edited, photos
// chosen and ordered, the marketplace settings, the account linked through the browser,
// the listing test, the package shared, the sale recorded, and the sold find in the sales
// list and the statistics.
class TestSalesTrackDevserver : public QObject {
    Q_OBJECT
    ReferenceServer devserver;
    QString baseUrl;

private Q_SLOTS:
    // QtTest runs this before the test functions and skips them if it fails, so a server that does
    // not start is reported once with its own error text instead of through failing requests.
    void initTestCase()
    {
        baseUrl = devserver.start();
        QVERIFY2(!baseUrl.isEmpty(), devserver.errorText().constData());
    }
    void cleanupTestCase() { devserver.stop(); }

    void aKeptFindIsSoldFromStartToFinish()
    {
        // Declared before the guard below, and therefore destroyed after it: TMPDIR is put back
        // first, and only then is the folder removed.
        QTemporaryDir temp;
        // The share folder goes into a temporary folder of this test's own.
        const std::optional<QByteArray> formerTemp
            = qEnvironmentVariableIsSet("TMPDIR") ? std::optional(qgetenv("TMPDIR")) : std::nullopt;
        // On Unix, QDir::tempPath() follows TMPDIR, so this must be set before anything builds a
        // path from it.
        qputenv("TMPDIR", temp.path().toLocal8Bit());
        // A failed QVERIFY or QCOMPARE returns from the function at once, so the variable is
        // restored by a guard and not by a last statement. The optional tells a variable that was
        // unset from one that was set but empty.
        auto restoreTemp = qScopeGuard([&formerTemp] {
            if (formerTemp)
                qputenv("TMPDIR", *formerTemp);
            else
                qunsetenv("TMPDIR");
        });
        ScreenHarness h;
        h.settings.serverUrl = baseUrl;
        h.env.secrets.values.clear();
        const WorkspacePtr workspace = h.workspace();
        ApiService &api = workspace->api();
        const UserProfile owner = runTask(api.login(QStringLiteral("agneta-losen-1"), QStringLiteral("agneta")));
        std::optional<FindItem> kept;
        for (const FindItem &find : runTask(api.listFinds(owner.id))) {
            // The find must be marked as kept and not yet sold, because opening its sale has to
            // raise the question about moving it, and the kept count has to fall by one at the
            // end. The first that fits is taken.
            if (!find.isMultiObject && !find.soldAt && find.disposition == QLatin1String("keep")
                && find.purchaseState != QLatin1String("left")) {
                kept = find;
                break;
            }
        }
        QVERIFY(kept);

        // The figures before anything is sold.
        auto *before = h.open<SalesStatisticsScreen>(workspace);
        runTask(before->loaded());
        QCOMPARE(before->status(), LoadStatus::Ready);
        // The server may already hold other sales, so the end of the test checks differences from
        // these figures and not fixed totals. They must be read before the purchase price or the
        // sale changes anything.
        const qint64 soldBefore = before->_i(QStringLiteral("sold_count"));
        const qint64 keptBefore = before->_i(QStringLiteral("kept_count"));
        const qint64 stockBefore = before->_i(QStringLiteral("inventory_count"));
        const qint64 basisBefore = before->_i(QStringLiteral("profit_basis_count"));
        const qint64 monthBefore = before->_i(QStringLiteral("month_sold_count"));
        const double revenueBefore = before->_d(QStringLiteral("revenue_total"));
        const double profitBefore = before->_d(QStringLiteral("net_profit_known"));
        const double monthRevenueBefore = before->_d(QStringLiteral("month_revenue"));
        h.ui.navigator.close(before);

        // ---- The find detail: a purchase price, then "Öppna" on the sale card.
        RecordingClipboard clipboard;
        RecordingFileSharer sharer;
        SaleDraftScreen *editor = nullptr;
        const UiServices services = h.services();
        // Called by the detail screen when it opens the sale, not by the test, which gets hold of
        // the editor through the captured pointer. Everything is captured by reference, so the
        // clipboard, the sharer and the services must outlive the detail screen's use of this
        // opener.
        auto openSale = [&](qint64 saleId) -> Screen * {
            editor = new SaleDraftScreen(workspace, saleId, SaleDraftPlatform{&clipboard, &sharer}, services);
            return editor;
        };
        auto *detail = h.open<FindDetailScreen>(workspace, kept->publicId, FindDetailScreen::SaleOpener(openSale));
        // Loading goes on after the screen is opened. QTRY_VERIFY keeps events running while it
        // polls; a plain QVERIFY would look too early.
        QTRY_VERIFY(!detail->loading());
        QVERIFY(detail->saleVisible());
        QVERIFY(detail->place().keepChecked);
        // An answer is registered before the step that opens its dialog, because the dialog is
        // answered while that step is still running.
        h.ui.dialogs.answer([](const Request &request) -> std::optional<QVariantMap> {
            formOf<FindDataForm>(request)->setPurchasePrice(QStringLiteral("120"));
            return QVariantMap();
        });
        runTask(detail->_editFindData());
        QCOMPARE(detail->place().purchaseLine, QStringLiteral("Inköp: 120 kr"));

        QVariantMap moveQuestion;
        h.ui.dialogs.answer([&moveQuestion](const Request &request) -> std::optional<QVariantMap> {
            moveQuestion = request.args;
            return QVariantMap();
        });
        detail->openSaleDraft();
        // openSaleDraft() is not waited for as a task here, so the test polls until the opener has
        // run and set the pointer.
        QTRY_VERIFY(editor);
        QCOMPARE(moveQuestion.value("title").toString(), QStringLiteral("Objektet är markerat Behålls"));
        QCOMPARE(moveQuestion.value("acceptLabel").toString(), QStringLiteral("Flytta till Sälj"));
        QVERIFY(detail->openingSale());
        runTask(editor->loaded());
        QCOMPARE(editor->status(), LoadStatus::Ready);
        QCOMPARE(editor->_publicId(), kept->publicId);
        QCOMPARE(editor->statusChip(), QStringLiteral("Status: Utkast"));
        const qint64 saleId = editor->saleId();
        // Taken before a photo is added, so that later counts and the choice of photos can be
        // worked out from the find's own images.
        const QList<QJsonObject> originals = editor->findImages();
        QVERIFY(!originals.isEmpty());

        // ---- The ad: written by the AI, then edited.
        runTask(editor->_generate());
        QCOMPARE(h.ui.messages.messages.last(),
                 QStringLiteral("Nytt annonsutkast skapat från fyndets bilder och analyser."));
        QVERIFY(!editor->fields().description.trimmed().isEmpty());
        const QString title = QStringLiteral("Berså-kopp med fat, Rörstrand");
        const QString description = QStringLiteral("Kaffekopp med fat ur serien Berså. Inga nagg eller sprickor.");
        // The two leading spaces are deliberate: the copied ad and the saved draft must both begin
        // with the bare title.
        editor->setField(QStringLiteral("title"), QStringLiteral("  ") + title);
        editor->setField(QStringLiteral("description"), description);
        editor->setField(QStringLiteral("condition_text"), QStringLiteral("Mycket gott skick"));
        editor->setField(QStringLiteral("category_hint"), QStringLiteral("Berså kopp"));
        // A price with decimals, to be followed all the way: it is copied as typed, stored as
        // 1195.5, shown as 1196 and still tested as a start price of 1195.5.
        editor->setField(QStringLiteral("suggested_price"), QStringLiteral("1195,50"));
        // The edits have not been saved by _save() yet, so the copied text has to come from the
        // fields as they now stand.
        editor->copy(QStringLiteral("full"));
        QVERIFY2(clipboard.text.startsWith(title + QStringLiteral("\n\n") + description), qPrintable(clipboard.text));
        QVERIFY2(clipboard.text.endsWith(QStringLiteral("Prisförslag: 1195,50 kr")), qPrintable(clipboard.text));
        QCOMPARE(h.ui.messages.messages.last(), QStringLiteral("Annonsen kopierad."));
        QVERIFY(runTask(editor->_save()));
        QCOMPARE(h.ui.messages.messages.last(), QStringLiteral("Säljutkastet är sparat."));
        // Stored with its decimals, shown as whole kronor from now on.
        QCOMPARE(runTask(api.getSaleDraft(saleId)).value("suggested_price").toDouble(), 1195.5);
        QCOMPARE(editor->fields().suggestedPrice, QStringLiteral("1196"));

        // ---- The photos: a new one for the sale, all shared once, then two chosen and ordered.
        QImage image(80, 60, QImage::Format_RGB32);
        image.fill(Qt::darkMagenta);
        const QString photo = temp.filePath(QStringLiteral("fat-undersida.jpg"));
        QVERIFY(image.save(photo, "JPEG"));
        h.ui.images.answers.enqueue({photo});
        editor->addSaleImage();
        QTRY_COMPARE(editor->findImages().size(), originals.size() + 1);
        QCOMPARE(h.ui.messages.messages.last(),
                 QStringLiteral("Säljbilden är tillagd utan att starta om Snabbkollen."));
        // A new photo is selected straight away and placed last, so the last selected id belongs
        // to it.
        const qint64 added = editor->selectedImageIds().last();
        QCOMPARE(editor->fields().title, title); // saved before, so the server's draft keeps it

        // The folder the editor is expected to share from, inside the temporary folder set above
        // and named by the sale. This first share fills it with every photo, which gives the later
        // shares something to clear away.
        const QString folder = QDir(QDir::tempPath()).filePath(QStringLiteral("plocktorn_sale_%1").arg(saleId));
        runTask(editor->_shareImages());
        QCOMPARE(sharer.shares.size(), 1);
        QCOMPARE(filesIn(folder).size(), originals.size() + 1);

        const qint64 first = originals.first().value("id").toInteger();
        // Leaves only the first original and the new photo selected. With a single original the
        // loop does nothing, and the result is the same.
        for (const QJsonObject &original : originals.mid(1))
            editor->toggleImage(original.value("id").toInteger(), false);
        // One step towards the front turns {first, added} into {added, first}. The order now
        // differs from the one the photos came in, so the package can only match if it follows the
        // ad.
        editor->moveImage(added, -1);
        QCOMPARE(editor->selectedImageIds(), (QList<qint64>{added, first}));
        // A photo without a card gives an empty label, which fails the comparison instead of
        // reading row −1.
        const auto labelOf = [editor](qint64 id) {
            const int row = editor->imageCards()->indexOfKey(QString::number(id));
            return row < 0 ? QString() : editor->imageCards()->rowAt(row).values.at(2).toString();
        };
        QCOMPARE(labelOf(added), QStringLiteral("Annonsbild 1"));
        QCOMPARE(labelOf(first), QStringLiteral("Annonsbild 2"));
        for (const QJsonObject &original : originals.mid(1))
            QCOMPARE(labelOf(original.value("id").toInteger()), QStringLiteral("Inte vald"));

        // ---- The marketplace: a longer auction, a category found by the seller's words, its condition.
        editor->chooseDuration(int(editor->durationOptions().indexOf(QStringLiteral("10 dagar"))));
        QCOMPARE(editor->market().priceLine, QStringLiteral("Startpris: 1196 kr"));
        QString startQuery;
        QStringList found;
        // Works the search form while its dialog is open. The first query must be the category
        // hint typed in the ad, and the search is run before choosing because choose(0) needs a
        // result to take. If the choice is refused, the answer is empty and the category checks
        // below fail.
        h.ui.dialogs.answer([&](const Request &request) -> std::optional<QVariantMap> {
            auto *search = formOf<TraderaCategorySearch>(request);
            startQuery = search->query();
            runTask(search->_runSearch());
            for (int i = 0; i < search->results()->count(); ++i)
                found << search->results()->rowAt(i).values.at(0).toString();
            return search->choose(0) ? std::optional<QVariantMap>(QVariantMap()) : std::nullopt;
        });
        runTask(editor->_searchTraderaCategory());
        QCOMPARE(startQuery, QStringLiteral("Berså kopp"));
        QCOMPARE(found, QStringList{QStringLiteral("Koppar & muggar")});
        QCOMPARE(editor->fields().categoryName,
                 QStringLiteral("Antikt & Design > Porslin & Keramik > Koppar & muggar"));
        QCOMPARE(editor->market().categoryButton, QStringLiteral("Byt kategori"));

        QStringList conditions;
        // The dialog is answered with a position in the options it offered. If the wanted
        // condition is missing, indexOf() gives −1, and the check after the call prints what was
        // offered.
        h.ui.dialogs.answer([&conditions](const Request &request) -> std::optional<QVariantMap> {
            conditions = request.args.value("options").toStringList();
            return QVariantMap{{"index", int(conditions.indexOf(QStringLiteral("Mycket gott skick")))}};
        });
        runTask(editor->_chooseTraderaCondition());
        QVERIFY2(conditions.contains(QStringLiteral("Mycket gott skick")), qPrintable(conditions.join(", ")));
        QCOMPARE(editor->fields().conditionTerm, QStringLiteral("Mycket gott skick"));

        // ---- Shipping: the measures, then the recommended suggestion.
        editor->setField(QStringLiteral("tradera_package_weight_g"), QStringLiteral("850"));
        editor->setField(QStringLiteral("tradera_package_length_cm"), QStringLiteral("20"));
        editor->setField(QStringLiteral("tradera_package_width_cm"), QStringLiteral("15"));
        // The decimal comma is part of the test: the server's draft must later hold 11.5.
        editor->setField(QStringLiteral("tradera_package_height_cm"), QStringLiteral("11,5"));
        QStringList offered;
        // The recommended suggestion is found by its flag and not by its place. The loop runs to
        // the end even after finding it, so that a failure can print every title offered.
        h.ui.dialogs.answer([&offered](const Request &request) -> std::optional<QVariantMap> {
            auto *choice = formOf<ShippingChoiceForm>(request);
            int recommended = -1;
            for (int i = 0; i < choice->suggestions().size(); ++i) {
                offered << choice->suggestions().at(i).title;
                if (choice->suggestions().at(i).recommended)
                    recommended = i;
            }
            choice->choose(recommended);
            return QVariantMap();
        });
        runTask(editor->_pickShippingSuggestion());
        QCOMPARE(h.ui.dialogs.requests.last().dialog, QStringLiteral("SaleShippingChoiceDialog"));
        QVERIFY2(offered.contains(QStringLiteral("Budbee – Box")), qPrintable(offered.join(", ")));
        QCOMPARE(editor->shippingLine(), QStringLiteral("Vald frakt: Budbee Box – 59 kr"));

        // ---- The listing test before the account is linked: stopped, and why.
        QVariantMap stopped;
        // Price, category, condition and shipping are filled in by now, which leaves the missing
        // account as the reason for the stop. value(0) on an empty list gives an empty string, so
        // a dialog without lines fails the check and does not crash.
        h.ui.dialogs.answer(closedAfterReading(stopped));
        runTask(editor->_testAgainstTradera());
        QCOMPARE(stopped.value("title").toString(), QStringLiteral("Tradera-testet stoppades"));
        QVERIFY2(stopped.value("lines").toStringList().value(0).startsWith(
                     QStringLiteral("Exception: Inget Tradera-konto är kopplat")),
                 qPrintable(stopped.value("lines").toStringList().join('\n')));
        QVERIFY(!editor->market().tested);

        // ---- The account link: the sign-in opens in the browser, the user comes back.
        RecordingUrlOpener urls;
        // The screen is given pointers to this and to the link opener, so both are declared before
        // it and it is closed while they still exist.
        GuiAppActivity activity;
        auto *tradera = h.open<TraderaScreen>(workspace, &urls, &activity);
        runTask(tradera->loaded());
        QCOMPARE(tradera->accountTitle(), QStringLiteral("Inget Tradera-konto kopplat"));
        QVERIFY(tradera->canConnect());
        runTask(tradera->_connect());
        QCOMPARE(urls.opened.size(), 1);
        // Checked before the page is fetched: the sign-in must lead to the local server and not to
        // the real marketplace.
        QCOMPARE(urls.opened.first().host(), QStringLiteral("127.0.0.1"));
        // The order matters: the app goes inactive, the sign-in page links the account on the
        // server, and only then does the app become active. Becoming active is what makes the
        // screen look again; before the page was fetched it would still have found no account.
        appBecomes(Qt::ApplicationInactive); // the browser has the focus
        QByteArray page;
        QCOMPARE(browse(urls.opened.first(), &page), 200);
        QVERIFY(QString::fromUtf8(page).contains(QStringLiteral("Tradera-kontot är kopplat")));
        appBecomes(Qt::ApplicationActive);
        // Checked straight after the signal, before QTRY_VERIFY lets further events run, so a
        // switch to a loading state made on the signal would be caught.
        QCOMPARE(tradera->status(), LoadStatus::Ready); // quietly: no progress circle in between
        QTRY_VERIFY(tradera->connected());
        QCOMPARE(tradera->accountTitle(), QStringLiteral("Tradera-konto kopplat"));
        QCOMPARE(tradera->accountSubtitle(), QStringLiteral("agneta_loppis"));
        h.ui.navigator.close(tradera);

        // ---- The listing test passes; the draft was saved first.
        QVariantMap passed;
        h.ui.dialogs.answer(closedAfterReading(passed));
        runTask(editor->_testAgainstTradera());
        QCOMPARE(passed.value("title").toString(), QStringLiteral("Tradera-test godkänt"));
        const QStringList lines = passed.value("lines").toStringList();
        // These lines come from the stored draft, so the start price has its decimals and a point,
        // unlike the rounded 1196 in the editor. Two pictures are the two selected ones, and the
        // item id follows from the sale id: sale 7 would give 600000007.
        for (const QString &expected :
             {QStringLiteral("Rubrik: ") + title,
              QStringLiteral("Kategori: Antikt & Design > Porslin & Keramik > Koppar & muggar"),
              QStringLiteral("Typ: Auktion"), QStringLiteral("Startpris: 1195.5 kr"),
              QStringLiteral("Frakt: Budbee Box – 59 kr"), QStringLiteral("Bilder accepterade: 2"),
              QStringLiteral("Reserverat item-ID: %1").arg(600000000 + saleId)})
            QVERIFY2(lines.contains(expected), qPrintable(expected + QStringLiteral(" in ") + lines.join(" / ")));
        // The mark may reach the editor only after the dialog has closed, so it is polled for.
        QTRY_VERIFY(editor->market().tested);
        QVERIFY2(editor->market().lastTest.startsWith(QStringLiteral("Senaste test: ")),
                 qPrintable(editor->market().lastTest));
        QVERIFY2(editor->market().lastTest.endsWith(QStringLiteral(" · INTE publicerad")),
                 qPrintable(editor->market().lastTest));
        // Read from the server and not from the editor. _save() has not been called here since the
        // duration, the measures and the shipping were set, so finding them shows that the editor
        // stored them on its own.
        const QJsonObject saved = runTask(api.getSaleDraft(saleId));
        QCOMPARE(saved.value("title").toString(), title);
        // The price shown rounded and left alone keeps its decimals through later saves.
        QCOMPARE(saved.value("suggested_price").toDouble(), 1195.5);
        QCOMPARE(saved.value("tradera_duration").toInteger(), 10);
        QCOMPARE(saved.value("tradera_package_height_cm").toDouble(), 11.5);
        QCOMPARE(saved.value("tradera_shipping_cost").toDouble(), 59.0);
        QCOMPARE(editor->fields().suggestedPrice, QStringLiteral("1196"));

        // ---- Ready, and in the sales queue.
        runTask(editor->_save(true, QStringLiteral("ready")));
        QCOMPARE(h.ui.messages.messages.last(), QStringLiteral("Annonsen är markerad som redo."));
        QCOMPARE(editor->statusChip(), QStringLiteral("Status: Redo"));

        // ---- The package: exactly the chosen photos in the ad's order and the ad text; the
        // earlier share's files are gone from the folder.
        runTask(editor->_sharePackage());
        QCOMPARE(sharer.shares.size(), 2);
        // A reference into the recorder's list, which may stop being valid when another share is
        // added. Its last use must come before the next share.
        const RecordingFileSharer::Share &package = sharer.shares.last();
        const QString zipName = QStringLiteral("Plocktorn_annonspaket_%1.zip").arg(saleId);
        QCOMPARE(package.paths, QStringList{QDir(folder).filePath(zipName)});
        QCOMPARE(package.text, QStringLiteral("Plocktorn annonspaket"));
        QCOMPARE(filesIn(folder), QStringList{zipName});
        const QList<QPair<QString, QByteArray>> entries = zipEntries(package.contents.first());
        QStringList names;
        for (const auto &entry : entries)
            names << entry.first;
        // Proves that there are exactly three entries, which the at() calls below rely on. The
        // numbers in the names follow the ad's order, so 01 is the added photo and 02 the first
        // original.
        QCOMPARE(names, (QStringList{"annons.txt", "01_annonsbild.jpg", "02_annonsbild.jpg"}));
        const QString adText = QString::fromUtf8(entries.at(0).second);
        QVERIFY2(adText.startsWith(title + QStringLiteral("\n\n") + description), qPrintable(adText));
        QVERIFY2(adText.contains(QStringLiteral("Skick: Mycket gott skick")), qPrintable(adText));
        const QByteArray addedBytes = runTask(api.imageBytes(kept->publicId, added));
        const QByteArray firstBytes = runTask(api.imageBytes(kept->publicId, first));
        // If the two photos had the same bytes, the comparisons below would pass in either order
        // and prove nothing about it.
        QVERIFY(!addedBytes.isEmpty() && addedBytes != firstBytes);
        QCOMPARE(entries.at(1).second, addedBytes);
        QCOMPARE(entries.at(2).second, firstBytes);

        // The photos alone, with the title: the same two, and nothing else left in the folder.
        runTask(editor->_shareImages());
        QCOMPARE(sharer.shares.size(), 3);
        QCOMPARE(sharer.shares.last().text, title);
        QCOMPARE(sharer.shares.last().contents, (QList<QByteArray>{addedBytes, firstBytes}));
        QCOMPARE(filesIn(folder), (QStringList{"01_annonsbild.jpg", "02_annonsbild.jpg"}));

        // ---- Sold: a price with grouped digits and a decimal comma is taken as it reads.
        QString offeredPrice;
        // Emptied so that the comparison with an empty list below covers just the sale and the
        // share after it; the message of a refused save would show up there.
        h.ui.messages.messages.clear();
        // The price already in the form is read before it is overwritten, since the form must
        // propose the draft's price, 1196. If submit() refuses the figures, the answer is empty
        // and the sold check fails.
        h.ui.dialogs.answer([&](const Request &request) -> std::optional<QVariantMap> {
            auto *form = formOf<SaleSoldForm>(request);
            offeredPrice = form->salePrice();
            form->setSalePrice(QStringLiteral("1 250,50"));
            form->setPlatformFee(QStringLiteral("62,50"));
            form->setShippingCost(QStringLiteral("49"));
            return form->submit() ? std::optional<QVariantMap>(QVariantMap()) : std::nullopt;
        });
        runTask(editor->_markSold());
        QCOMPARE(offeredPrice, QStringLiteral("1196"));
        QVERIFY(editor->sold());
        QVERIFY(!editor->editable());
        // What was sold can still be shared; nothing is saved first, which the server refuses.
        runTask(editor->_sharePackage());
        QCOMPARE(sharer.shares.size(), 4);
        // A ZIP entry header begins with these two letters, which is enough here because the
        // content was checked in full above.
        QVERIFY(sharer.shares.last().contents.first().startsWith("PK"));
        QCOMPARE(h.ui.messages.messages, QStringList());
        QCOMPARE(editor->statusChip(), QStringLiteral("Status: Såld"));
        // 1250.50 is shown as 1251, while the find on the server keeps the exact 1250.5.
        QCOMPARE(editor->soldText(), QStringLiteral("Sålt för 1251 kr · inköp 120 kr"));
        QCOMPARE(runTask(api.getFind(kept->publicId)).salePrice, std::optional<double>(1250.5));

        // Back on the find detail: sold, its result, and "Behålls" no longer to be changed.
        h.ui.navigator.close(editor);
        // The checks after this one do not wait, so they rest on this flag falling only when the
        // detail screen has the sold find's figures.
        QTRY_VERIFY(!detail->openingSale());
        QCOMPARE(detail->place().saleLine, QStringLiteral("Sålt: 1251 kr"));
        // Here only the purchase price is taken off: 1250.50 − 120 = 1130.50, shown as 1131. The
        // fee and the shipping cost come off only in the sales list's net.
        QCOMPARE(detail->place().resultLine, QStringLiteral("Realiserat resultat: 1131 kr"));
        QVERIFY(!detail->place().keepChecked);
        QVERIFY(!detail->place().keepEnabled);

        // ---- "Sålda": the row with its sale and net (1250.50 − 120 − 62.50 − 49).
        auto *soldList = h.open<SalesQueueScreen>(workspace, QStringLiteral("sold"), SalesQueueScreen::DraftOpener());
        runTask(soldList->loaded());
        QCOMPARE(soldList->title(), QStringLiteral("Sålda"));
        const int row = soldList->rows()->indexOfKey(QString::number(saleId));
        QVERIFY(row >= 0);
        QCOMPARE(soldList->rows()->rowAt(row).values,
                 (QVariantList{kept->publicId, title, QStringLiteral("Sålt 1251 kr · Netto 1019 kr")}));
        auto *queue = h.open<SalesQueueScreen>(workspace, QStringLiteral("inventory"), SalesQueueScreen::DraftOpener());
        runTask(queue->loaded());
        // A sold sale must have left the inventory list; indexOfKey() gives −1 for a key without a
        // row.
        QCOMPARE(queue->rows()->indexOfKey(QString::number(saleId)), -1);

        // ---- The statistics follow: one more sold, one fewer kept, the stock as before.
        auto *after = h.open<SalesStatisticsScreen>(workspace);
        runTask(after->loaded());
        // Kept in a variable because the pointers from cardTitled() go into this list.
        const QList<SalesStatCard> cards = after->cards();
        const SalesStatCard *sold = cardTitled(cards, QStringLiteral("Sålda"));
        QVERIFY(sold);
        QCOMPARE(sold->value, QStringLiteral("%1 objekt").arg(soldBefore + 1));
        // The exact amounts are added first and formatted afterwards, as rounding each one could
        // miss by a krona: 100.50 + 1250.50 is 1351, but 101 + 1251 is 1352.
        QCOMPARE(sold->subtitle, QStringLiteral("Omsättning ") + formats::money(revenueBefore + 1250.5));
        const SalesStatCard *profit = cardTitled(cards, QStringLiteral("Känd nettovinst"));
        QVERIFY(profit);
        QCOMPARE(profit->value, formats::money(profitBefore + 1019));
        QVERIFY2(profit->subtitle.startsWith(QStringLiteral("Beräknad på %1 sålda objekt").arg(basisBefore + 1)),
                 qPrintable(profit->subtitle));
        const SalesStatCard *month = cardTitled(cards, QStringLiteral("Försäljning denna månad"));
        QVERIFY(month);
        QCOMPARE(month->value, QStringLiteral("%1 objekt").arg(monthBefore + 1));
        QVERIFY2(
            month->subtitle.startsWith(QStringLiteral("Omsättning ") + formats::money(monthRevenueBefore + 1250.5)),
            qPrintable(month->subtitle));
        const SalesStatCard *keptCard = cardTitled(cards, QStringLiteral("Behålls"));
        const SalesStatCard *stock = cardTitled(cards, QStringLiteral("Säljlager"));
        QVERIFY(keptCard && stock);
        QCOMPARE(keptCard->value, QStringLiteral("%1 objekt").arg(keptBefore - 1));
        // The move from kept to selling added one to the stock and the sale took one away, so the
        // count ends where it began.
        QCOMPARE(stock->value, QStringLiteral("%1 objekt").arg(stockBefore));
        // The account link lives on the server, which runs until cleanupTestCase(), so it is
        // undone here.
        runTask(api.disconnectTradera());
    }
};

// Creates the application object that the screens and qGuiApp need. The generated moc file is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestSalesTrackDevserver)
#include "test_sales_track_devserver.moc"
