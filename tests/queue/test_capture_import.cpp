// Captures added from image files on this computer: copied into the app's capture
// folder, one pending find of the stored form, originals never touched, anything
// that is not an image refused before anything is added.

#include "FakeServer.h"
#include "TestEnv.h"

#include "platform/Preferences.h"
#include "services/ApiService.h"
#include "services/CaptureImportService.h"
#include "services/SettingsService.h"
#include "services/SyncService.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTest>
#include <QUuid>

namespace {

// Imports image files as pending finds and checks the stored entry, the copies, the untouched
// originals, the refusals, the removal of stray copies and the reading of typed prices. makeImage
// and makeText put source files in the originals folder, CaptureImportService copies them to the
// captures folder and queues an entry, and LocalQueueService or the preferences show what was
// stored. Files are compared by a SHA-256 digest of their whole content. Every test starts from a
// new environment with user 42 saved in the settings, which an import needs.
QByteArray digestOf(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

} // namespace

class TestCaptureImport : public QObject {
    Q_OBJECT
    TestEnv *env = nullptr;
    QString originals;
    // Only a path at first: init makes the originals folder but not this one. Listing a folder
    // that does not exist gives an empty list, so the checks for no files hold either way.
    QString captures;

    // The format decides the bytes and the name is free, so a file can have an upper-case suffix
    // or one that differs from its content.
    QString makeImage(const QString &name, const char *format)
    {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(200, 120, 40));
        const QString path = QDir(originals).filePath(name);
        image.save(path, format);
        return path;
    }

    // Writes plain text whatever the name says. Called anteckning.jpg, it can be told from a photo
    // only by its content.
    QString makeText(const QString &name)
    {
        const QString path = QDir(originals).filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("Inköpslista: lampa, stol\n");
        return path;
    }

private Q_SLOTS:
    void init()
    {
        env = new TestEnv;
        originals = env->dir.filePath(QStringLiteral("Kamera"));
        captures = env->dir.filePath(QStringLiteral("captures"));
        QDir().mkpath(originals);
        // Saves the signed-in user. The 42 comes back as ownerId in the finds that are added.
        runTask(SettingsService().save(QStringLiteral("Agneta"), QStringLiteral("owner"),
                                       QStringLiteral("http://127.0.0.1:9"), 42, QStringLiteral("agneta")));
    }
    void cleanup() { delete env; }

    void addsOneEntryOfCopiesAndSyncsWithoutTouchingTheOriginals()
    {
        const QStringList sources{makeImage(QStringLiteral("IMG_0001.JPG"), "JPG"),
                                  makeImage(QStringLiteral("skiss.png"), "PNG")};
        QFile::setPermissions(sources[0], QFile::ReadOwner); // a read-only original
        // Digest and time are taken after the permissions are set and before the import, so a
        // later difference can only come from the import or the sync.
        const QByteArray firstDigest = digestOf(sources[0]);
        const QDateTime firstModified = QFileInfo(sources[0]).lastModified();

        CaptureImportService import(captures);
        // The price is passed as typed, with spaces and a decimal comma, and is stored as the
        // number 12.5.
        const PendingFind added = runTask(import.addCapture(sources, QStringLiteral("second_hand"),
                                                            QStringLiteral("bought"), QStringLiteral(" 12,5 ")));
        // fromString gives a null UUID for text it cannot read, so this checks that the id has the
        // form of a UUID.
        QVERIFY(!QUuid::fromString(added.localId).isNull());
        QCOMPARE(added.ownerId, 42);
        QCOMPARE(added.kind, QStringLiteral("second_hand"));
        QCOMPARE(added.purchaseState, QStringLiteral("bought"));
        QCOMPARE(added.askingPrice, std::optional<double>(12.5));
        QCOMPARE(added.state, QStringLiteral("waiting"));
        QVERIFY(added.readyToSync && added.uploadedImageCount == 0 && !added.serverPublicId && !added.error);
        QVERIFY(!added.capturedLatitude && !added.capturedLongitude);
        QCOMPARE(added.imagePaths.size(), 2);
        // The copies keep the order of the sources: copy i has the same bytes as source i.
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(QFileInfo(added.imagePaths[i]).absolutePath(), QFileInfo(captures).absoluteFilePath());
            QCOMPARE(digestOf(added.imagePaths[i]), digestOf(sources[i]));
        }
        const QList<PendingFind> stored = runTask(LocalQueueService().load());
        QCOMPARE(stored.size(), 1);
        // The returned find and the stored one must agree as a whole, not only in the fields
        // checked above.
        QVERIFY(stored[0] == added);

        FakeServer server;
        // The public_id in this reply, F1, is what the sync puts in the paths of the image and
        // analyze requests below.
        server.onJson(QStringLiteral("POST /api/finds"), 200,
                      R"({"public_id":"F1","kind":"second_hand","status":"new"})");
        server.onJson(QStringLiteral("POST /api/finds/F1/images"), 200, "{}");
        server.onJson(QStringLiteral("POST /api/finds/F1/analyze"), 200, "{}");
        ApiService api(server.baseUrl(), env->session());
        // The result counts finds, not photos: one entry with two images gives 1.
        QCOMPARE(runTask(SyncService(&api).syncPending()), 1);

        QVERIFY(runTask(LocalQueueService().load()).isEmpty());
        QCOMPARE(QDir(captures).entryList(QDir::Files), QStringList()); // the copies went
        QCOMPARE(digestOf(sources[0]), firstDigest);
        QCOMPARE(QFileInfo(sources[0]).lastModified(), firstModified);
        QVERIFY(QFile::exists(sources[1]));
    }

    void defaultsToAutoUnknownAndNoPrice()
    {
        // Only the list of files is given, so kind, purchase state and price take their default
        // values.
        const PendingFind added
            = runTask(CaptureImportService(captures).addCapture({makeImage(QStringLiteral("a.jpg"), "JPG")}));
        QCOMPARE(added.kind, QStringLiteral("auto"));
        QCOMPARE(added.purchaseState, QStringLiteral("unknown"));
        QVERIFY(!added.askingPrice);
    }

    void refusedCapturesAddNothing_data()
    {
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QString>("message");
        QTest::newRow("a text named like a photo") << "text"
                                                   << "Filen anteckning.jpg är ingen bild. Inga bilder lades till.";
        QTest::newRow("a missing file") << "missing"
                                        << "Filen borta.jpg finns inte.";
        QTest::newRow("no files") << "none"
                                  << "Välj minst en bild.";
        QTest::newRow("nobody signed in") << "signed out"
                                          << "Ingen användare är inloggad.";
    }
    void refusedCapturesAddNothing()
    {
        QFETCH(QString, problem);
        // A good image comes first in the list, so a service that copied files before checking all
        // of them would leave a copy behind and fail the checks below.
        QStringList sources{makeImage(QStringLiteral("ok.jpg"), "JPG")};
        if (problem == QLatin1String("text"))
            sources.append(makeText(QStringLiteral("anteckning.jpg")));
        else if (problem == QLatin1String("missing"))
            sources.append(QDir(originals).filePath(QStringLiteral("borta.jpg")));
        else if (problem == QLatin1String("none"))
            sources.clear();
        else
            env->clearPreferences();
        const QStringList before = QDir(originals).entryList(QDir::Files);

        QFETCH(QString, message);
        VERIFY_THROWS_TEXT(CaptureImportService(captures).addCapture(sources), message);
        // The queue key must be absent altogether; an empty list written under it would fail too.
        QVERIFY(!openPreferences()->contains(LocalQueueService::queueKey));
        QCOMPARE(QDir(captures).entryList(QDir::Files), QStringList());
        QCOMPARE(QDir(originals).entryList(QDir::Files), before);
    }

    // Copies that no queue entry names go; nothing else in the capture folder, nothing
    // outside it, nor what a queue set aside still names.
    void strayCopiesGoAndNothingElse()
    {
        const QString image = makeImage(QStringLiteral("IMG_0001.JPG"), "JPG");
        CaptureImportService import(captures);
        const PendingFind queued = runTask(import.addCapture({image, image}));
        // A second entry whose path lies outside the capture folder. It shows that being named in
        // the queue does not make the user's own file a removable copy.
        PendingFind original = queued; // a capture that names the user's own file
        original.localId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        original.imagePaths = {image};
        runTask(LocalQueueService().add(original));

        // Builds a name of the form that marks a file as an imported copy: a UUID, a hyphen and
        // the photo number, with or without a suffix, such as "<uuid>-1.jpg". IMG_0002.JPG lacks
        // that form and is kept even though no entry names it.
        const auto copyName = [](int photo, const QString &suffix = QStringLiteral(".jpg")) {
            return QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char('-') + QString::number(photo)
                + suffix;
        };
        // QFile::copy does not overwrite, so stray can be placed a second time further down only
        // because the first removal took it away.
        const auto place = [&image](const QString &path) { QVERIFY(QFile::copy(image, path)); };
        const QString stray = QDir(captures).filePath(copyName(1));
        const QString strayWithoutSuffix = QDir(captures).filePath(copyName(2, QString()));
        const QString setAsideCopy = QDir(captures).filePath(copyName(1));
        const QString usersFile = QDir(captures).filePath(QStringLiteral("IMG_0002.JPG"));
        const QString outside = QDir(originals).filePath(copyName(1));
        for (const QString &path : {stray, strayWithoutSuffix, setAsideCopy, usersFile, outside})
            place(path);
        // A link and a folder with names of the copy form: the name alone is not enough, only
        // regular files may be removed.
        const QString linked = QDir(captures).filePath(copyName(1));
        QVERIFY(QFile::link(image, linked));
        const QString folder = QDir(captures).filePath(copyName(3, QString()));
        QVERIFY(QDir().mkpath(folder));
        QFile setAside(
            env->dir.filePath(LocalQueueService::setAsidePrefix + QStringLiteral("2027-01-02_10-00-00.txt")));
        QVERIFY(setAside.open(QIODevice::WriteOnly));
        // The first 36 characters of the copy's name are its UUID, 32 digits and 4 hyphens. The
        // text breaks off and is not valid JSON, so the id has to be found without parsing the
        // file.
        setAside.write("[{\"local_id\": \"" + QFileInfo(setAsideCopy).fileName().left(36).toUtf8() + "\", trasig");
        setAside.close();

        // The two are stray and strayWithoutSuffix.
        QCOMPARE(runTask(import.removeStrayCopies(env->dir.path())), 2);
        QVERIFY(!QFileInfo::exists(stray) && !QFileInfo::exists(strayWithoutSuffix));
        for (const QString &path : queued.imagePaths + QStringList{image, setAsideCopy, usersFile, outside, folder})
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        // Asks about the link itself, while exists() would follow it and answer for the image it
        // points to.
        QVERIFY(QFileInfo(linked).isSymLink());

        // While the queue does not read, nothing is known to be stray.
        place(stray);
        const auto preferences = openPreferences();
        // Broken JSON in place of the queue: the entries cannot be read, so the call must fail
        // before it removes anything.
        preferences->setValue(LocalQueueService::queueKey, QStringLiteral("[{trasig"));
        commitPreferences(*preferences);
        QVERIFY(!failureOf(import.removeStrayCopies(env->dir.path())).isEmpty());
        QVERIFY(QFileInfo::exists(stray));
        runTask(CaptureImportService::removeStrayCopiesAtStart()); // and at the start it is no failure
    }

    void decimalInput_data()
    {
        QTest::addColumn<QString>("text");
        // An optional keeps "no price" apart from a price of 0.
        QTest::addColumn<std::optional<double>>("value");
        QTest::newRow("comma") << " 12,5 " << std::optional<double>(12.5);
        QTest::newRow("point") << "99.90" << std::optional<double>(99.9);
        QTest::newRow("whole") << "300" << std::optional<double>(300);
        QTest::newRow("empty") << "" << std::optional<double>();
        // Spaces inside the number are dropped and the comma becomes the decimal point: "1 250,50"
        // gives 1250.5.
        QTest::newRow("thousands") << "1 250,50" << std::optional<double>(1250.5);
        QTest::newRow("words") << "gratis" << std::optional<double>();
        QTest::newRow("two separators") << "1,2.5" << std::optional<double>();
        // Qt's own conversion accepts "inf" as a number, so the parser has to turn it down
        // separately.
        QTest::newRow("not finite") << "inf" << std::optional<double>();
    }
    void decimalInput()
    {
        QFETCH(QString, text);
        QTEST(CaptureImportService::parseDecimal(text), "value");
    }
};

// No window is needed, since QImage works without a GUI application, so the test runs without a
// display.
QTEST_GUILESS_MAIN(TestCaptureImport)
#include "test_capture_import.moc"
