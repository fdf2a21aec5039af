// The app composed as the launcher composes it, in a real window on a virtual X
// server: every UI service a screen is given is set and answers through its QML half,
// and photos picked in the real file dialog reach the reference server.
#include "LaunchedApp.h"
#include "ReferenceServer.h"
#include "TestEnv.h"

#include "AppMain.h"
#include "Bootstrap.h"
#include "PlocktornApp.h"
#include "models/Errors.h"
#include "platform/QmlUi.h"
#include "screens/FindDetailScreen.h"
#include "screens/FindsScreen.h"
#include "screens/HomeScreen.h"
#include "screens/PlaceholderScreen.h"
#include "screens/QueueScreen.h"
#include "screens/StackNavigator.h"
#include "services/ApiService.h"
#include "services/LocalQueueService.h"
#include "services/SettingsService.h"

#include <QDate>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace {

// Qt's own file dialog is loaded and compiled when first shown in a window: slow in a
// sanitizer build.
constexpr int dialogWaitMs = 30000;

// A task started now whose result is kept once it completes, while the test plays the
// user in the window.
template<typename T>
class Started {
public:
    explicit Started(QCoro::Task<T> task) : m_state(std::make_shared<State>()), m_runner(run(std::move(task), m_state))
    {
    }
    bool done() const { return m_state->done; }
    T value() const { return m_state->value.value_or(T()); }
    QString failure() const { return m_state->failure; }

private:
    struct State {
        bool done = false;
        std::optional<T> value;
        QString failure;
    };
    static QCoro::Task<> run(QCoro::Task<T> task, std::shared_ptr<State> state)
    {
        try {
            state->value = co_await std::move(task);
        } catch (...) {
            state->failure = errorText(std::current_exception());
        }
        state->done = true;
    }
    std::shared_ptr<State> m_state;
    QCoro::Task<> m_runner;
};

void collect(QObject *object, const char *className, QList<QObject *> &found)
{
    if (object->inherits(className))
        found.append(object);
    for (QObject *child : object->children())
        collect(child, className, found);
}

// The file dialog the window shows: the request's FileDialog and Qt's own dialog
// drawn for it (there is no system dialog on a bare X server).
struct ShownFileDialog {
    QObject *request = nullptr;
    QObject *drawn = nullptr;
    explicit operator bool() const { return request && drawn && drawn->property("visible").toBool(); }
};

QObject *firstVisible(QObject *root, const char *className)
{
    QList<QObject *> found;
    collect(root, className, found);
    for (QObject *object : found) {
        if (object->property("visible").toBool())
            return object;
    }
    return nullptr;
}

ShownFileDialog shownFileDialog(QQuickWindow *window)
{
    return {firstVisible(window, "QQuickFileDialog"), firstVisible(window, "QQuickFileDialogImpl")};
}

// How many of Qt's dialogs are drawn or kept for later.
int drawnDialogs(QQuickWindow *window)
{
    QList<QObject *> found;
    collect(window, "QQuickFileDialogImpl", found);
    return int(found.size());
}

QString localFolder(const QVariant &url)
{
    return QDir::cleanPath(url.toUrl().toLocalFile());
}

void click(QQuickWindow *window, QQuickItem *item)
{
    QVERIFY(item);
    QTest::mouseClick(window, Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

// Types a path into the shown file dialog and confirms it, as a user does who knows
// where the photo is: Ctrl+L opens the path field.
void typePath(QQuickWindow *window, const QString &path)
{
    QTest::keyClick(window, Qt::Key_L, Qt::ControlModifier);
    QTRY_VERIFY(window->activeFocusItem() && window->activeFocusItem()->inherits("QQuickTextField"));
    for (const QChar c : path)
        QTest::keyClick(window, c.toLatin1());
    QTest::keyClick(window, Qt::Key_Return);
}

// Types a name over the one the save dialog suggests, as a user naming the file does.
void typeFileName(QQuickWindow *window, const QString &name)
{
    QQuickItem *field = findNamedInWindow(window, QStringLiteral("fileNameTextField"));
    QVERIFY(field);
    click(window, field);
    QTRY_VERIFY(field->hasActiveFocus());
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    for (const QChar c : name)
        QTest::keyClick(window, c.toLatin1());
}

QCoro::Task<int> openScreen(Navigator *navigator, Screen *screen)
{
    co_await navigator->open(screen);
    co_return 1;
}

QString writePhoto(const QString &path, const QColor &colour)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage photo(640, 480, QImage::Format_RGB32);
    photo.fill(colour);
    return photo.save(path, "JPG") ? path : QString();
}

} // namespace

class TestAppServices : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<PlocktornApp> app;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;

    bool showApp()
    {
        window = launchApp(env->secrets, app, engine);
        return window != nullptr;
    }

    QQuickItem *shown(const QString &text) const { return findInWindow(window, text); }

private Q_SLOTS:
    void initTestCase() { collectWarnings(); }

    void init()
    {
        env = std::make_unique<TestEnv>();
        takeWarnings();
    }

    void cleanup()
    {
        QStringList warnings = closeApp(app, engine);
        env.reset();
        warnings += takeWarnings();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    // What the window is asked, one request at a time, and what comes back.
    void fileRequestsWaitTheirTurnAndFailLoudly()
    {
        QmlFileDialogs files;
        QList<QPair<int, QVariantMap>> asked;
        connect(&files, &QmlFileDialogs::requested, this, [&asked](int id, const QVariantMap &request) {
            asked.append({id, request});
        });
        Started<QStringList> first(files.pickImages(false));
        Started<QString> second(files.pickSavePath(QStringLiteral("Exportera CSV"), QStringLiteral("/tmp/a/b.csv"),
                                                   {QStringLiteral("CSV-filer (*.csv)")}));
        QTRY_COMPARE(asked.size(), 1);
        QTest::qWait(50);
        QCOMPARE(asked.size(), 1); // the second dialog waits for the first
        QCOMPARE(asked.at(0).second.value("mode").toString(), QStringLiteral("open"));
        // One file only, however many come back; addresses that are no local file are dropped.
        files.finish(asked.at(0).first,
                     {QUrl(QStringLiteral("https://example.invalid/x.jpg")), QUrl::fromLocalFile("/tmp/a.jpg"),
                      QUrl::fromLocalFile("/tmp/b.jpg")});
        QTRY_VERIFY(first.done());
        QCOMPARE(first.value(), QStringList{QStringLiteral("/tmp/a.jpg")});

        QTRY_COMPARE(asked.size(), 2);
        const QVariantMap save = asked.at(1).second;
        QCOMPARE(save.value("mode").toString(), QStringLiteral("save"));
        QCOMPARE(save.value("folder").toUrl(), QUrl::fromLocalFile(QStringLiteral("/tmp/a")));
        QCOMPARE(save.value("file").toUrl(), QUrl::fromLocalFile(QStringLiteral("/tmp/a/b.csv")));
        files.finish(asked.at(1).first, {});
        QTRY_VERIFY(second.done());
        QCOMPARE(second.value(), QString());
        // A place chosen that is no file of this computer is said, not taken for a cancel.
        Started<QString> remote(files.pickSavePath(QStringLiteral("Exportera CSV"), QStringLiteral("/tmp/a/b.csv"),
                                                   {QStringLiteral("CSV-filer (*.csv)")}));
        QTRY_COMPARE(asked.size(), 3);
        files.finish(asked.at(2).first, {QUrl(QStringLiteral("smb://nas.invalid/delad/b.csv"))});
        QTRY_VERIFY(remote.done());
        QCOMPARE(remote.failure(), QStringLiteral("smb://nas.invalid/delad/b.csv är ingen fil på den här datorn."));

        Started<QStringList> broken(files.pickImages(true));
        QTRY_COMPARE(asked.size(), 4);
        files.fail(asked.at(3).first, QStringLiteral("module \"QtQuick.Dialogs\" is not installed"));
        QTRY_VERIFY(broken.done());
        QCOMPARE(broken.failure(),
                 QStringLiteral("Filväljaren kunde inte visas: module \"QtQuick.Dialogs\" is not installed"));
        QCOMPARE(files.pendingCount(), 0);
    }

    void everyServiceIsSetAndAnswersInTheWindow()
    {
        static_assert(sizeof(UiServices) == 6 * sizeof(void *),
                      "a new member of UiServices: set it in PlocktornApp and use it below");
        QVERIFY(showApp());
        const UiServices ui = app->services();
        QVERIFY(ui.dialogs);
        QVERIFY(ui.messages);
        QVERIFY(ui.navigator);
        QVERIFY(ui.images);
        QVERIFY(ui.saveFiles);
        QVERIFY(ui.urls);
        QCOMPARE(ui.navigator, app->bootstrap()->navigator());

        Started<bool> confirmed(ui.dialogs->confirm(QStringLiteral("Rensa listan?"), QStringLiteral("Allt försvinner."),
                                                    QStringLiteral("Rensa")));
        QTRY_VERIFY(shown(QStringLiteral("Allt försvinner.")));
        click(window, shown(QStringLiteral("Rensa")));
        QTRY_VERIFY(confirmed.done());
        QVERIFY(confirmed.value());

        ui.messages->show(QStringLiteral("Sparat i molnet."));
        QTRY_VERIFY(shown(QStringLiteral("Sparat i molnet.")));

        auto *placeholder
            = new PlaceholderScreen(QStringLiteral("Försäljning"), QStringLiteral("SalesScreen"), QString(), ui);
        Started<int> opened(openScreen(ui.navigator, placeholder));
        QTRY_VERIFY(shown(placeholder->text()));
        ui.navigator->close(placeholder);
        QTRY_VERIFY(opened.done());

        // Photos: in the pictures folder, photo files only, several where asked for.
        const QString pictures = QDir::home().filePath(QStringLiteral("Pictures"));
        const QString photo = writePhoto(QDir(pictures).filePath(QStringLiteral("lampa.jpg")), Qt::darkYellow);
        QVERIFY(!photo.isEmpty());
        QFile other(QDir(pictures).filePath(QStringLiteral("kvitto.txt")));
        QVERIFY(other.open(QIODevice::WriteOnly) && other.write("42 kr") > 0);
        other.close();
        Started<QStringList> several(ui.images->pickImages(true));
        QTRY_VERIFY_WITH_TIMEOUT(shownFileDialog(window), dialogWaitMs);
        ShownFileDialog dialog = shownFileDialog(window);
        QCOMPARE(dialog.request->property("title").toString(), QStringLiteral("Välj bilder"));
        QCOMPARE(dialog.request->property("fileMode").toInt(), 1); // OpenFiles
        QCOMPARE(localFolder(dialog.drawn->property("currentFolder")), QDir::cleanPath(pictures));
        const QStringList filters = dialog.request->property("nameFilters").toStringList();
        QCOMPARE(filters.size(), 2);
        QVERIFY2(filters.first().startsWith(QStringLiteral("Bilder (*.jpg *.jpeg *.png")), qPrintable(filters.first()));
        QTRY_VERIFY(shown(QStringLiteral("lampa.jpg")));
        // Qt's dialog may list the folder once before its filter is applied.
        QTRY_VERIFY(!shown(QStringLiteral("kvitto.txt")));
        QVERIFY(saveScreenshot(window, QStringLiteral("image-picker")));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(several.done());
        QCOMPARE(several.failure(), QString());
        QCOMPARE(several.value(), QStringList());
        QTRY_VERIFY(!shownFileDialog(window));

        Started<QStringList> one(ui.images->pickImages(false));
        QTRY_VERIFY_WITH_TIMEOUT(shownFileDialog(window), dialogWaitMs);
        QCOMPARE(shownFileDialog(window).request->property("title").toString(), QStringLiteral("Välj bild"));
        QCOMPARE(shownFileDialog(window).request->property("fileMode").toInt(), 0); // OpenFile
        typePath(window, photo);
        QTRY_VERIFY(one.done());
        QCOMPARE(one.value(), QStringList{photo});

        // Saving: the suggested folder and name, kept when the user just confirms.
        const QString documents = QDir::home().filePath(QStringLiteral("Dokument"));
        QVERIFY(QDir().mkpath(documents));
        const QString suggested = QDir(documents).filePath(QStringLiteral("fynd.csv"));
        Started<QString> saved(ui.saveFiles->pickSavePath(QStringLiteral("Exportera CSV"), suggested,
                                                          {QStringLiteral("CSV-filer (*.csv)")}));
        QTRY_VERIFY_WITH_TIMEOUT(shownFileDialog(window), dialogWaitMs);
        dialog = shownFileDialog(window);
        QCOMPARE(dialog.request->property("fileMode").toInt(), 2); // SaveFile
        QCOMPARE(localFolder(dialog.drawn->property("currentFolder")), QDir::cleanPath(documents));
        QTRY_VERIFY(shown(QStringLiteral("fynd.csv")));
        QVERIFY(shown(QStringLiteral("Spara")));
        QVERIFY(saveScreenshot(window, QStringLiteral("save-dialog")));
        click(window, shown(QStringLiteral("Spara")));
        QTRY_VERIFY(saved.done());
        QCOMPARE(saved.value(), suggested);
        QCOMPARE(drawnDialogs(window), 1); // one dialog serves every request
    }

    // Qt's own dialog gives a typed name as a bare path; other addresses name no file here.
    void localFilePathOfAChosenAddress_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("path");
        QTest::newRow("file address") << QUrl::fromLocalFile("/tmp/a b/fynd.csv") << "/tmp/a b/fynd.csv";
        QTest::newRow("bare path") << QUrl("/tmp/Dokument/min-export") << "/tmp/Dokument/min-export";
        QTest::newRow("bare path, # and ? in the name")
            << QUrl("/tmp/Dokument/fynd #2?.csv") << "/tmp/Dokument/fynd #2?.csv";
        QTest::newRow("bare path, percent") << QUrl("/tmp/Dokument/100%.csv") << "/tmp/Dokument/100%.csv";
        QTest::newRow("bare path, doubled slash") << QUrl("/tmp/Dokument//fynd.csv") << "/tmp/Dokument/fynd.csv";
        QTest::newRow("web address") << QUrl("https://example.invalid/fynd.csv") << "";
        QTest::newRow("another computer") << QUrl("//example.invalid/delad/fynd.csv") << "";
        QTest::newRow("relative") << QUrl("fynd.csv") << "";
        QTest::newRow("empty") << QUrl() << "";
    }
    void localFilePathOfAChosenAddress()
    {
        QFETCH(QUrl, url);
        QTEST(localFilePath(url), "path");
    }

    // A name typed in the save dialog is the file the user gets, through the dialog the
    // window shows.
    void aTypedFileNameIsTheOneSaved_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enter");
        QTest::newRow("no suffix") << "min-export" << false;
        QTest::newRow("suffix, Enter") << "fynd-mars.csv" << true;
        QTest::newRow("space and hash") << "fynd #2 mars.csv" << false;
    }
    void aTypedFileNameIsTheOneSaved()
    {
        QFETCH(QString, typed);
        QFETCH(bool, enter);
        QVERIFY(showApp());
        const UiServices ui = app->services();
        const QString documents = QDir::home().filePath(QStringLiteral("Dokument"));
        QVERIFY(QDir().mkpath(documents));
        Started<QString> saved(ui.saveFiles->pickSavePath(QStringLiteral("Exportera CSV"),
                                                          QDir(documents).filePath(QStringLiteral("fynd.csv")),
                                                          {QStringLiteral("CSV-filer (*.csv)")}));
        QTRY_VERIFY_WITH_TIMEOUT(shownFileDialog(window), dialogWaitMs);
        typeFileName(window, typed);
        if (enter) {
            // Qt's own dialog takes the name on Enter and stays for "Spara".
            QTest::keyClick(window, Qt::Key_Return);
            QTest::qWait(100);
            QVERIFY(!saved.done());
        }
        click(window, shown(QStringLiteral("Spara")));
        QTRY_VERIFY(saved.done());
        QCOMPARE(saved.failure(), QString());
        QCOMPARE(saved.value(), QDir(documents).filePath(typed));
        QTRY_VERIFY(!shownFileDialog(window));
    }

    // A user adds a photo to a find, queues a capture and exports the list, each time
    // through the real dialog, against the reference server.
    void pickedPhotosReachTheServerAndTheExportItsFolder()
    {
        ReferenceServer devserver;
        const QString base = devserver.start();
        QVERIFY(base.startsWith(QStringLiteral("http://127.0.0.1:")));
        ApiService api(base, env->session());
        const UserProfile agneta = runTask(api.login(QStringLiteral("agneta-losen-1"), QStringLiteral("agneta")));
        runTask(SettingsService().save(agneta.displayName, agneta.role, base, agneta.id, agneta.username));
        const QList<FindItem> findsBefore = runTask(api.listFinds(agneta.id));
        std::optional<FindItem> single, multi;
        for (const FindItem &find : findsBefore) {
            // Asking prices ending in 13 make the quick check fail on purpose.
            const bool failsOnPurpose = find.askingPrice && qint64(*find.askingPrice) % 100 == 13;
            if (!find.isMultiObject && !failsOnPurpose && !single)
                single = find;
            if (find.isMultiObject && !multi)
                multi = find;
        }
        QVERIFY(single);
        const QString pictures = QDir::home().filePath(QStringLiteral("Pictures"));
        const QString photo = writePhoto(QDir(pictures).filePath(QStringLiteral("byra.jpg")), QColor(0x8d6e63));
        QVERIFY(!photo.isEmpty());

        QVERIFY(showApp());
        StackNavigator *navigator = app->bootstrap()->navigator();
        auto *home = qobject_cast<HomeScreen *>(navigator->top());
        QVERIFY(home);

        // The find detail's "Lägg till bild" uploads the one photo picked.
        const qsizetype imagesBefore = runTask(api.listImages(single->publicId)).size();
        auto *detail = new FindDetailScreen(home->workspace(), single->publicId, home->ui());
        Started<int> detailShown(openScreen(navigator, detail));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("Lägg till bild")), 10000);
        // Pressed through the button itself: the detail's cards may still be moving it.
        QQuickItem *addPhoto = shown(QStringLiteral("Lägg till bild"));
        QTRY_VERIFY(addPhoto->isEnabled());
        QMetaObject::invokeMethod(addPhoto, "clicked");
        QTRY_VERIFY_WITH_TIMEOUT(shownFileDialog(window), dialogWaitMs);
        QCOMPARE(shownFileDialog(window).request->property("fileMode").toInt(), 0); // OpenFile
        QCOMPARE(localFolder(shownFileDialog(window).drawn->property("currentFolder")), QDir::cleanPath(pictures));
        typePath(window, photo);
        QTRY_VERIFY_WITH_TIMEOUT(
            shown(QStringLiteral("Bilden är tillagd till samma fynd. Snabbkollen körs i bakgrunden.")), 15000);
        QCOMPARE(runTask(api.listImages(single->publicId)).size(), imagesBefore + 1);
        navigator->back();
        QTRY_VERIFY(detailShown.done());

        // "Ta närbild" on an object of an overview photo links the picked photo to it.
        QVERIFY(multi);
        auto *overview = new FindDetailScreen(home->workspace(), multi->publicId, home->ui());
        Started<int> overviewShown(openScreen(navigator, overview));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("Ta närbild")), 10000);
        const qsizetype overviewImages = runTask(api.listImages(multi->publicId)).size();
        QQuickItem *closeup = shown(QStringLiteral("Ta närbild"));
        closeup->forceActiveFocus(); // the card may lie below the fold: by keyboard
        QTest::keyClick(window, Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(shownFileDialog(window), dialogWaitMs);
        typePath(window, photo);
        QTRY_VERIFY_WITH_TIMEOUT(overview->images()->count() == overviewImages + 1, 15000);
        QCOMPARE(runTask(api.listImages(multi->publicId)).size(), overviewImages + 1);
        navigator->back();
        QTRY_VERIFY(overviewShown.done());

        // The queue screen's "Lägg till fynd från bilder…" queues a capture of the photo,
        // which "Synka nu" (or the home's own tick, whichever comes first) uploads.
        auto *queue = new QueueScreen(home->workspace(), home->ui());
        Started<int> queueShown(openScreen(navigator, queue));
        QTRY_VERIFY(shown(QStringLiteral("Kön är tom.")));
        QSignalSpy queued(queue->rows(), &QAbstractItemModel::rowsInserted);
        click(window, shown(QStringLiteral("Lägg till fynd från bilder…")));
        QTRY_VERIFY_WITH_TIMEOUT(shownFileDialog(window), dialogWaitMs);
        QCOMPARE(shownFileDialog(window).request->property("fileMode").toInt(), 1); // OpenFiles
        typePath(window, photo);
        QTRY_VERIFY(shown(QStringLiteral("Lägg till fynd")));
        click(window, shown(QStringLiteral("Lägg till")));
        QTRY_VERIFY(queued.count() > 0);
        if (QQuickItem *sync = shown(QStringLiteral("Synka nu")))
            click(window, sync);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("Kön är tom.")) && !queue->syncing(), 30000);
        const QList<FindItem> findsAfter = runTask(api.listFinds(agneta.id));
        QCOMPARE(findsAfter.size(), findsBefore.size() + 1);
        QSet<QString> known;
        for (const FindItem &find : findsBefore)
            known.insert(find.publicId);
        QString created;
        for (const FindItem &find : findsAfter) {
            if (!known.contains(find.publicId))
                created = find.publicId;
        }
        QCOMPARE(runTask(api.listImages(created)).size(), 1);
        QVERIFY(QFileInfo::exists(photo)); // the queue uploads its own copy
        navigator->back();
        QTRY_VERIFY(queueShown.done());

        // "Exportera CSV…" on a fresh account: the documents folder is made and offered.
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QVERIFY(!QFileInfo::exists(documents));
        auto *finds = new FindsScreen(home->workspace(), agneta.id, FindsScreen::DetailFactory(), home->ui());
        Started<int> findsShown(openScreen(navigator, finds));
        runTask(finds->loaded());
        finds->handleMenu(QStringLiteral("export"));
        QTRY_VERIFY_WITH_TIMEOUT(shownFileDialog(window), dialogWaitMs);
        QCOMPARE(shownFileDialog(window).request->property("fileMode").toInt(), 2); // SaveFile
        QCOMPARE(localFolder(shownFileDialog(window).drawn->property("currentFolder")), QDir::cleanPath(documents));
        const QString name = QStringLiteral("plocktornet-fynd-%1.csv").arg(QDate::currentDate().toString(Qt::ISODate));
        QTRY_VERIFY(shown(name));
        click(window, shown(QStringLiteral("Spara")));
        const QString exported = QDir(documents).filePath(name);
        QTRY_VERIFY(shown(QStringLiteral("%1 fynd exporterades till %2.")
                              .arg(findsAfter.size())
                              .arg(QDir::toNativeSeparators(exported))));
        QFile file(exported);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().startsWith("\xEF\xBB\xBFId;Titel;"));
        // A name of the user's own, typed without the suffix: that file, with ".csv".
        finds->handleMenu(QStringLiteral("export"));
        QTRY_VERIFY_WITH_TIMEOUT(shownFileDialog(window), dialogWaitMs);
        typeFileName(window, QStringLiteral("fynd till Bertil"));
        click(window, shown(QStringLiteral("Spara")));
        const QString typed = QDir(documents).filePath(QStringLiteral("fynd till Bertil.csv"));
        QTRY_VERIFY(shown(QStringLiteral("%1 fynd exporterades till %2.")
                              .arg(findsAfter.size())
                              .arg(QDir::toNativeSeparators(typed))));
        QFile typedFile(typed);
        QVERIFY(typedFile.open(QIODevice::ReadOnly));
        QVERIFY(typedFile.readAll().startsWith("\xEF\xBB\xBFId;Titel;"));
        navigator->back();
        QTRY_VERIFY(findsShown.done());

        engine.reset();
        app.reset();
        devserver.stop();
    }
};

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    configureApplication();
    TestAppServices test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_app_services.moc"
