// What the server stores when requests repeat or fail, against the real server
// process on a database file.

#include "ServerProcess.h"

#include <QBuffer>
#include <QImage>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

// Runs the server as its own process on an SQLite file in a temporary folder, sends it HTTP
// requests as two signed-in users, and compares its answers with what its lists hold afterwards. A
// second SQLite connection reaches the same file behind the server's back to take locks, edit rows
// or add a trigger, and some tests stop the server and start it again on that file. The tests
// share one server and one database, and rows stay from test to test. Counts of a user's finds are
// therefore compared with a baseline taken in the same test, while image counts are absolute
// because they belong to a find the test has just made.
const QString kFinds = QStringLiteral("/api/finds");

// The smallest body these tests create a find with. The default-constructed QJsonValue is null, so
// both coordinates are sent as explicit JSON nulls rather than left out.
QJsonObject newFind(int ownerId)
{
    return QJsonObject{{"owner_id", ownerId},
                       {"kind", "second_hand"},
                       {"asking_price", 40.0},
                       {"captured_latitude", QJsonValue()},
                       {"captured_longitude", QJsonValue()},
                       {"purchase_state", "unknown"}};
}

// Builds the extra-header argument of send() and upload(). Calls made without it carry no key, so
// the server has nothing to recognise a repeat by.
QList<QPair<QByteArray, QByteArray>> keyed(const QByteArray &key)
{
    return {qMakePair(QByteArray("Idempotency-Key"), key)};
}

// Draws one plain picture and returns it as a file in the named format. The default 64 x 48 is
// what uploadsAreDecodedAndTyped() expects back as width and height, so change both together.
QByteArray encoded(const char *format, int width = 64, int height = 48)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A QImage made from a size starts with uninitialised pixels; filling it makes the picture the
    // same on each call.
    image.fill(Qt::darkYellow);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A small JPEG whose header claims another size, as a hostile upload would.
QByteArray jpegDeclaring(int width, int height)
{
    QByteArray bytes = encoded("JPEG");
    // FF C0 marks the baseline frame header. After these two bytes come a two-byte segment length
    // and one byte of sample precision, so the height starts at offset 5 and the width at offset
    // 7.
    const qsizetype frame = bytes.indexOf("\xff\xc0");
    // Without that marker there is nothing to patch; the empty result makes the calling test stop
    // at its check for empty bytes instead of uploading an unpatched picture.
    if (frame < 0)
        return {};
    // JPEG stores sizes with the high byte first: 7000 is 0x1B58, so 0x1B goes in before 0x58.
    // Only the header changes; the compressed data is still that of the 64 x 48 picture.
    bytes[frame + 5] = char(height >> 8);
    bytes[frame + 6] = char(height & 0xff);
    bytes[frame + 7] = char(width >> 8);
    bytes[frame + 8] = char(width & 0xff);
    return bytes;
}

// A second connection to the server's database file, as another process would hold it.
class OtherConnection {
public:
    // The connection is registered under one fixed name, so only one object of this class may
    // exist at a time. A failed open is not reported here; it makes run() return false later.
    explicit OtherConnection(const QString &path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kName);
        db.setDatabaseName(path);
        m_open = db.open();
    }
    // The handle from database() is a temporary that is gone before removeDatabase() runs; Qt
    // warns about a connection still in use if a handle outlives that call. Closing also rolls
    // back a transaction left open, which releases its lock on the file.
    ~OtherConnection()
    {
        QSqlDatabase::database(kName).close();
        QSqlDatabase::removeDatabase(kName);
    }
    // Executes one statement and tells whether it worked; a refusal is logged with SQLite's own
    // text. The query object ends with the call, but a transaction begun here belongs to the
    // connection and lasts until a later run() ends it or the object is destroyed.
    bool run(const QString &sql)
    {
        QSqlQuery query(QSqlDatabase::database(kName));
        if (!query.exec(sql))
            qWarning() << query.lastError().text();
        return m_open && query.isActive();
    }

private:
    static inline const QString kName = QStringLiteral("other");
    bool m_open = false;
};

} // namespace

class TestDevserverIntegrity : public QObject {
    Q_OBJECT

private:
    // Declared before m_server, so it is destroyed after it: the server object goes first, and
    // then the folder with the database is removed.
    QTemporaryDir m_dir;
    QString m_db;
    ServerProcess m_server;
    QString m_owner, m_member;
    int m_memberId = 0;

    // Used for the first start and again after each m_server.stop(). It opens the same file each
    // time and signs both users in anew, so m_owner and m_member are replaced; a test must not
    // keep a copy of a token across a restart.
    bool startServer()
    {
        // A short wait for locks, so a locked database fails fast.
        if (!m_server.start({QStringLiteral("--db"), m_db, QStringLiteral("--db-busy-ms"), QStringLiteral("150")}))
            return false;
        m_owner = m_server.login(QStringLiteral("agneta"), QStringLiteral("agneta-losen-1"));
        const QString memberToken = m_server.login(QStringLiteral("cilla"), QStringLiteral("cilla-losen-1"));
        m_member = memberToken;
        // toInt() gives 0 when the answer has no id, which is why the return below asks for an id
        // above 0 as well as two non-empty tokens.
        m_memberId = m_server.get(QStringLiteral("/api/auth/me"), m_member).object().value("id").toInt();
        return !m_owner.isEmpty() && !m_member.isEmpty() && m_memberId > 0;
    }

    // Asks as the owner account about any user's list, so the tests can count entries of a user
    // other than the one who sent the request.
    int bookCount(int userId)
    {
        return int(
            m_server.get(QStringLiteral("/api/booklists"), m_owner, QUrlQuery{{"user_id", QString::number(userId)}})
                .array()
                .size());
    }

    // Makes a find for the member without a key, so each call gives a new one. The result is empty
    // if the answer held no public_id.
    QString createdFind()
    {
        return m_server.send("POST", kFinds, m_member, newFind(m_memberId)).object().value("public_id").toString();
    }

    // Counts the finds of ownerId as the holder of token sees them; pass the same token before and
    // after a step, so that both counts are of the same view.
    int findCount(const QString &token, int ownerId)
    {
        return int(m_server.get(kFinds, token, QUrlQuery{{"owner_id", QString::number(ownerId)}}).array().size());
    }

private slots:
    // Qt Test runs this before the other slots and skips them all if it fails, so they can rely on
    // a running server and valid tokens.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_db = m_dir.filePath(QStringLiteral("hushall.sqlite"));
        QVERIFY2(startServer(), m_server.stderrText());
    }

    // The repeat must give back the whole first answer, not just succeed, and the count shows that
    // no second row was stored behind it.
    void repeatedCreateWithKeyMakesOneFind()
    {
        const int before = findCount(m_member, m_memberId);
        const Answer first = m_server.send("POST", kFinds, m_member, newFind(m_memberId), {}, keyed("kö-1"));
        QCOMPARE(first.status, 200);
        const Answer again = m_server.send("POST", kFinds, m_member, newFind(m_memberId), {}, keyed("kö-1"));
        QCOMPARE(again.status, 200);
        QVERIFY(again.isJson());
        QCOMPARE(again.object(), first.object());
        QCOMPARE(findCount(m_member, m_memberId), before + 1);

        // Another key, or none, is another find.
        const Answer other = m_server.send("POST", kFinds, m_member, newFind(m_memberId), {}, keyed("kö-2"));
        QVERIFY(other.object().value("public_id") != first.object().value("public_id"));
        const Answer plain1 = m_server.send("POST", kFinds, m_member, newFind(m_memberId));
        const Answer plain2 = m_server.send("POST", kFinds, m_member, newFind(m_memberId));
        QCOMPARE(plain1.status, 200);
        QVERIFY(plain1.object().value("public_id") != plain2.object().value("public_id"));
        // Four new finds from five requests: one for the first key despite its two uses, one for
        // the second key, and two sent without a key.
        QCOMPARE(findCount(m_member, m_memberId), before + 4);
    }

    // A key belongs to the owner of the find it made, whoever sends it: the same key for
    // another owner is another find, the owner's find is replayed to an administrator
    // creating it for the owner, and a key kept under its sender for another owner's find
    // (as before keys were the owner's) is refused.
    void keysBelongToTheFindsOwner()
    {
        const Answer mine = m_server.send("POST", kFinds, m_member, newFind(m_memberId), {}, keyed("delad-nyckel"));
        const Answer theirs = m_server.send("POST", kFinds, m_owner, newFind(1), {}, keyed("delad-nyckel"));
        QCOMPARE(theirs.status, 200);
        QVERIFY(theirs.object().value("public_id") != mine.object().value("public_id"));
        QCOMPARE(theirs.object().value("owner_id").toInt(), 1);

        // Taken after the member's own find exists. Of the three requests that follow, the first
        // replays that find, the second makes one and the third replays the new one, so the count
        // must end at before + 1.
        const int before = findCount(m_owner, m_memberId);
        const Answer forMember = m_server.send("POST", kFinds, m_owner, newFind(m_memberId), {}, keyed("delad-nyckel"));
        QCOMPARE(forMember.status, 200);
        QCOMPARE(forMember.object(), mine.object());
        const Answer madeForMember
            = m_server.send("POST", kFinds, m_owner, newFind(m_memberId), {}, keyed("åt-medlemmen"));
        QCOMPARE(madeForMember.object().value("owner_id").toInt(), m_memberId);
        const Answer memberAgain
            = m_server.send("POST", kFinds, m_member, newFind(m_memberId), {}, keyed("åt-medlemmen"));
        QCOMPARE(memberAgain.status, 200);
        QCOMPARE(memberAgain.object().value("public_id"), madeForMember.object().value("public_id"));
        QCOMPARE(findCount(m_owner, m_memberId), before + 1);

        OtherConnection other(m_db);
        // Writes straight into the table a key held by user 1 that points at the member's find.
        // The SELECT turns the public id into the internal id that the key row refers to.
        QVERIFY(other.run(QStringLiteral("INSERT INTO idempotency_keys (user_id, key, find_id, created_at)"
                                         " SELECT 1, 'sändarens-nyckel', id, '2026-12-01T10:00:00Z' FROM finds"
                                         " WHERE public_id = '%1'")
                              .arg(mine.object().value("public_id").toString())));
        const int ownersBefore = findCount(m_owner, 1);
        const Answer replay = m_server.send("POST", kFinds, m_owner, newFind(1), {}, keyed("sändarens-nyckel"));
        QCOMPARE(replay.status, 409);
        QVERIFY(!replay.detail().isEmpty());
        // The refusal must not tell the sender which find the key points at.
        QVERIFY(!replay.body.contains(mine.object().value("public_id").toString().toUtf8()));
        QCOMPARE(findCount(m_owner, 1), ownersBefore);
    }

    // A key of 300 characters must be refused outright: the find is not created without its key
    // either, so the count stays the same.
    void overlongKeyIsRefused()
    {
        const int before = findCount(m_member, m_memberId);
        const Answer answer
            = m_server.send("POST", kFinds, m_member, newFind(m_memberId), {}, keyed(QByteArray(300, 'k')));
        QCOMPARE(answer.status, 400);
        QVERIFY(!answer.detail().isEmpty());
        QCOMPARE(findCount(m_member, m_memberId), before);
    }

    void keySurvivesARestart()
    {
        const Answer first = m_server.send("POST", kFinds, m_member, newFind(m_memberId), {}, keyed("före-omstart"));
        QCOMPARE(first.status, 200);
        m_server.stop();
        QVERIFY2(startServer(), m_server.stderrText());
        // Counted after the restart and just before the repeat, so the comparison below shows the
        // effect of the repeated request alone.
        const int before = findCount(m_member, m_memberId);
        const Answer again = m_server.send("POST", kFinds, m_member, newFind(m_memberId), {}, keyed("före-omstart"));
        QCOMPARE(again.status, 200);
        QCOMPARE(again.object().value("public_id"), first.object().value("public_id"));
        QCOMPARE(findCount(m_member, m_memberId), before);
    }

    // A photo sent again with its key (its answer was lost) is stored once; the key
    // belongs to one find, and survives a restart.
    void repeatedUploadWithKeyStoresOneImage()
    {
        const QString first = createdFind();
        const QString second = createdFind();
        const auto images
            = [](const QString &publicId) { return QStringLiteral("/api/finds/%1/images").arg(publicId); };
        const QUrlQuery quiet{{"trigger_quick", "false"}};
        const Answer stored = m_server.upload(images(first), m_member, encoded("JPEG"), quiet, keyed("kö-1:0"));
        QCOMPARE(stored.status, 200);
        // Sends a PNG under the key that already stored a JPEG. The two formats make it visible
        // which upload was kept: the single image must still be image/jpeg, so the second body was
        // neither added nor put in place of the first.
        const Answer again = m_server.upload(images(first), m_member, encoded("PNG"), quiet, keyed("kö-1:0"));
        QCOMPARE(again.status, 200);
        QCOMPARE(again.object(), stored.object());
        QCOMPARE(m_server.get(images(first), m_member).array().size(), 1);
        QCOMPARE(m_server.get(images(first), m_member).array()[0].toObject().value("content_type").toString(),
                 QStringLiteral("image/jpeg"));

        // Another key, or another find with the same key, is another image.
        QVERIFY(m_server.upload(images(first), m_member, encoded("JPEG"), quiet, keyed("kö-1:1")).object().value("id")
                != stored.object().value("id"));
        QCOMPARE(m_server.upload(images(second), m_member, encoded("JPEG"), quiet, keyed("kö-1:0")).status, 200);
        // The first find now holds the images of keys ending in :0 and :1, and the second find
        // holds one of its own although its key equals one used on the first.
        QCOMPARE(m_server.get(images(first), m_member).array().size(), 2);
        QCOMPARE(m_server.get(images(second), m_member).array().size(), 1);
        QCOMPARE(m_server.upload(images(second), m_member, encoded("JPEG"), quiet, keyed(QByteArray(300, 'k'))).status,
                 400);
        QCOMPARE(m_server.get(images(second), m_member).array().size(), 1);

        m_server.stop();
        QVERIFY2(startServer(), m_server.stderrText());
        // Repeats the very first key after the restart; the answer must equal the one given before
        // it, and the find must still hold two images.
        QCOMPARE(m_server.upload(images(first), m_member, encoded("JPEG"), quiet, keyed("kö-1:0")).object(),
                 stored.object());
        QCOMPARE(m_server.get(images(first), m_member).array().size(), 2);
    }

    // The server process stopped before a planned shutdown happened: starting again is a
    // fresh boot, and the old plan does not take the computer off.
    void aPlannedShutdownDoesNotOutliveARestart()
    {
        QCOMPARE(
            m_server.send("POST", QStringLiteral("/api/system/shutdown"), m_owner, QJsonObject{{"mode", "now"}}).status,
            200);
        m_server.stop();
        QVERIFY2(startServer(), m_server.stderrText());
        QCOMPARE(m_server.get(QStringLiteral("/api/system/status"), m_owner).object().value("shutdown_scheduled"),
                 QJsonValue(false));
        QElapsedTimer timer;
        timer.start();
        // A status of false is not enough, since a plan could still fire a little later. The
        // server is asked about every 250 ms for three seconds, and the first answer other than
        // 200 fails the test.
        while (timer.elapsed() < 3000) {
            QCOMPARE(m_server.get(QStringLiteral("/health")).status, 200);
            QTest::qWait(250);
        }
    }

    // No user has the id 99999 here. Besides the 404, the list asked for under that id must be
    // empty, so no entry without an owner was left in the table.
    void bookEntryForUnknownUserIsRefused()
    {
        const Answer answer = m_server.send(
            "POST", QStringLiteral("/api/booklists"), m_owner,
            QJsonObject{
                {"user_id", 99999}, {"title", "Röda rummet"}, {"author", QJsonValue()}, {"list_type", "owned"}});
        QCOMPARE(answer.status, 404);
        QVERIFY(answer.isJson());
        QVERIFY(!answer.detail().isEmpty());
        QCOMPARE(bookCount(99999), 0);
    }

    // Another process holds the write lock: every change fails with a server error and stores nothing.
    void writesUnderAForeignLockFailWhole_data()
    {
        // Each row is one kind of write. {pid} in a path and the id 0 in a body are placeholders
        // that the test fills in. Plain string literals reach the test as QString, which is why
        // only the method is wrapped as QByteArray.
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");
        QTest::newRow("change a find") << QByteArray("PATCH") << "/api/finds/{pid}"
                                       << QJsonObject{{"is_favorite", true}, {"title", "Låst"}};
        QTest::newRow("trash a find") << QByteArray("POST") << "/api/finds/{pid}/trash" << QJsonObject();
        QTest::newRow("book entry") << QByteArray("POST") << "/api/booklists"
                                    << QJsonObject{{"user_id", 0}, {"title", "Låst bok"}, {"list_type", "wishlist"}};
        QTest::newRow("create a find") << QByteArray("POST") << "/api/finds" << newFind(0);
        QTest::newRow("sale draft") << QByteArray("POST") << "/api/sales/finds/{pid}" << QJsonObject();
    }

    // Takes a snapshot of the find and of three lists, sends one write while another connection
    // holds the lock, and checks that all four are unchanged. The find and the snapshots must come
    // before the lock, because creating the find is itself a write.
    void writesUnderAForeignLockFailWhole()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        const QString publicId = createdFind();
        QVERIFY(!publicId.isEmpty());
        // insert() replaces the placeholder id with the member's; a body with neither field is
        // sent as it stands.
        for (const char *key : {"user_id", "owner_id"})
            if (body.contains(QLatin1String(key)))
                body.insert(QLatin1String(key), m_memberId);
        const QJsonObject findBefore = m_server.get(kFinds + QLatin1Char('/') + publicId, m_member).object();
        const int findsBefore = findCount(m_member, m_memberId);
        const int booksBefore = bookCount(m_memberId);
        const int salesBefore = int(m_server.get(QStringLiteral("/api/sales"), m_member).array().size());

        OtherConnection other(m_db);
        // IMMEDIATE takes SQLite's write lock at once instead of at the first change, while other
        // connections can still read. The server therefore waits for its 150 ms and then has to
        // give up.
        QVERIFY(other.run(QStringLiteral("BEGIN IMMEDIATE")));
        const Answer answer
            = m_server.send(method, QString(path).replace(QStringLiteral("{pid}"), publicId), m_member, body);
        // Released before the answer is checked, because a failing check leaves the test at once,
        // and the reads below are to run against a free database.
        QVERIFY(other.run(QStringLiteral("ROLLBACK")));

        QVERIFY2(answer.status >= 500 && answer.status < 600, answer.body);
        QVERIFY(answer.isJson());
        QVERIFY(!answer.detail().isEmpty());
        QCOMPARE(m_server.get(kFinds + QLatin1Char('/') + publicId, m_member).object(), findBefore);
        QCOMPARE(findCount(m_member, m_memberId), findsBefore);
        QCOMPARE(bookCount(m_memberId), booksBefore);
        QCOMPARE(int(m_server.get(QStringLiteral("/api/sales"), m_member).array().size()), salesBefore);
    }

    // The lists are kept between requests: every change shows at once, whoever made it.
    void listsFollowEveryChange()
    {
        // Maps public id to kind, so two readings compare equal whatever order the server lists
        // the finds in.
        const auto kinds = [this] {
            QMap<QString, QString> out;
            const QJsonArray list
                = m_server.get(kFinds, m_member, QUrlQuery{{"owner_id", QString::number(m_memberId)}}).array();
            for (const QJsonValue &find : list)
                out.insert(find["public_id"].toString(), find["kind"].toString());
            return out;
        };
        const auto trashed = [this] {
            QStringList out;
            for (const QJsonValue &find : m_server.get(kFinds + QStringLiteral("/trash"), m_member).array())
                out << find["public_id"].toString();
            return out;
        };
        const QMap<QString, QString> before = kinds();
        QCOMPARE(kinds(), before); // read twice, the second time kept

        const QString publicId = createdFind(); // a write through the server
        QVERIFY(!publicId.isEmpty());
        QCOMPARE(kinds().value(publicId), QStringLiteral("second_hand"));
        QVERIFY(!trashed().contains(publicId));

        // This change never passes through the server, so lists it has kept would be stale if it
        // only noticed its own writes.
        OtherConnection other(m_db); // a commit by another process
        QVERIFY(other.run(QStringLiteral("UPDATE finds SET kind = 'book' WHERE public_id = '%1'").arg(publicId)));
        QCOMPARE(kinds().value(publicId), QStringLiteral("book"));

        QCOMPARE(
            m_server.send("POST", kFinds + QLatin1Char('/') + publicId + QStringLiteral("/trash"), m_member).status,
            200);
        QVERIFY(!kinds().contains(publicId));
        QVERIFY(trashed().contains(publicId));
    }

    // A statement failing after others succeeded leaves none of them behind.
    void laterFailureUndoesEarlierSteps()
    {
        OtherConnection other(m_db);
        // The trigger is stored in the database file, so it also acts on the server's connection.
        // It refuses the row for the key, and the find made in the same request must then
        // disappear too.
        QVERIFY(other.run(QStringLiteral("CREATE TRIGGER refuse_key BEFORE INSERT ON idempotency_keys"
                                         " BEGIN SELECT RAISE(ABORT, 'refused by test'); END")));
        const int before = findCount(m_member, m_memberId);
        const Answer answer = m_server.send("POST", kFinds, m_member, newFind(m_memberId), {}, keyed("utan-spar"));
        // Dropped before the checks, so a failing one cannot leave the trigger in the shared
        // database to break later requests that carry a key.
        QVERIFY(other.run(QStringLiteral("DROP TRIGGER refuse_key")));
        // 401 is ruled out because it would blame the sign-in for what is a storage failure.
        QVERIFY2(answer.status >= 400 && answer.status != 401, answer.body);
        QVERIFY(answer.isJson());
        QVERIFY(!answer.detail().isEmpty());
        QCOMPARE(findCount(m_member, m_memberId), before);
    }
    // Refused rows leave contentType empty, since the test returns before it compares types. 413
    // stands for a picture too large and 400 for bytes that are no complete picture.
    void uploadsAreDecodedAndTyped_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::newRow("jpeg") << encoded("JPEG") << 200 << QByteArray("image/jpeg");
        QTest::newRow("png") << encoded("PNG") << 200 << QByteArray("image/png");
        QTest::newRow("bmp") << encoded("BMP") << 200 << QByteArray("image/bmp");
        // The header claims 49 million pixels while the file stays as small as a 64 x 48 JPEG, so
        // a limit on the file size alone would not catch it.
        QTest::newRow("header claims 7000 x 7000") << jpegDeclaring(7000, 7000) << 413 << QByteArray();
        QTest::newRow("header claims 40000 x 1") << jpegDeclaring(40000, 1100) << 413 << QByteArray();
        // A PNG starts with an 8-byte signature and a 25-byte IHDR chunk (4 length, 4 type, 13
        // data, 4 checksum). The first 33 bytes thus give a valid size but no pixel data.
        QTest::newRow("png header without pixels") << encoded("PNG").left(33) << 400 << QByteArray();
        QTest::newRow("text") << QByteArray("detta är ingen bild") << 400 << QByteArray();
    }

    // An upload is kept only when it decodes within the pixel limit, under its real type,
    // and every kept photo gives a non-empty thumbnail.
    void uploadsAreDecodedAndTyped()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QVERIFY(!bytes.isEmpty());
        const QString publicId = createdFind();
        const QString images = QStringLiteral("/api/finds/%1/images").arg(publicId);
        const Answer answer = m_server.upload(images, m_member, bytes, QUrlQuery{{"trigger_quick", "false"}});
        QCOMPARE(answer.status, status);
        QVERIFY(answer.isJson());
        const QJsonArray stored = m_server.get(images, m_member).array();
        if (status != 200) {
            QVERIFY(!answer.detail().isEmpty());
            QVERIFY(stored.isEmpty());
            // The find was made for this row and has no other picture, so a 404 shows that the
            // refused upload did not become its thumbnail.
            QCOMPARE(m_server.get(QStringLiteral("/api/finds/%1/thumbnail").arg(publicId), m_member).status, 404);
            return;
        }
        QCOMPARE(stored.size(), 1);
        const QJsonObject image = stored.first().toObject();
        QCOMPARE(image.value("content_type").toString().toLatin1(), contentType);
        QCOMPARE(image.value("width").toInt(), 64);
        QCOMPARE(image.value("height").toInt(), 48);
        const Answer file = m_server.get(image.value("file_url").toString(), m_member);
        QCOMPARE(file.status, 200);
        QCOMPARE(file.contentType, contentType);
        // The file comes back byte for byte as it was sent; decoding it on arrival must not lead
        // to a re-encoded copy being stored.
        QCOMPARE(file.body, bytes);
        for (const QString &path :
             {image.value("thumbnail_url").toString(), QStringLiteral("/api/finds/%1/thumbnail").arg(publicId)}) {
            const Answer thumbnail = m_server.get(path, m_member);
            QCOMPARE(thumbnail.status, 200);
            // fromData() gives a null image for empty or undecodable bytes, so this catches a 200
            // without a real picture in it.
            QVERIFY(!QImage::fromData(thumbnail.body).isNull());
        }
    }

    // A stored photo that no longer decodes (written by an older server) gives an error, not an empty 200.
    void undecodableStoredPhotoIsNoEmptyThumbnail()
    {
        const QString publicId = createdFind();
        const QString images = QStringLiteral("/api/finds/%1/images").arg(publicId);
        QCOMPARE(m_server.upload(images, m_member, encoded("PNG"), QUrlQuery{{"trigger_quick", "false"}}).status, 200);
        const QJsonObject image = m_server.get(images, m_member).array().first().toObject();
        {
            // The inner block closes this connection before the thumbnail is requested, so the
            // server meets the changed row and no lock.
            OtherConnection other(m_db);
            QVERIFY(other.run(QStringLiteral("UPDATE images SET bytes = X'FFD8FFC0001108' WHERE id = %1")
                                  .arg(image.value("id").toInt())));
        }
        const Answer thumbnail
            = m_server.get(image.value("thumbnail_url").toString(), m_member, QUrlQuery{{"size", "100"}});
        QVERIFY2(thumbnail.status >= 500, thumbnail.body);
        QVERIFY(thumbnail.isJson());
        QVERIFY(!thumbnail.detail().isEmpty());
    }

    // A database that cannot be read is the server's failure, never a reason to sign the user out.
    void unreadableDatabaseIsNoAuthenticationAnswer_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::newRow("who am I") << QByteArray("GET") << "/api/auth/me";
        QTest::newRow("list finds") << QByteArray("GET") << "/api/finds";
        QTest::newRow("renew session") << QByteArray("POST") << "/api/auth/refresh";
    }

    // Sends the same request twice with the same tokens, first while the database is locked and
    // then when it is free. The failed try must not use up the refresh token, or the second
    // renewal could not give 200.
    void unreadableDatabaseIsNoAuthenticationAnswer()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QString refresh;
        const QString access = m_server.login(QStringLiteral("cilla"), QStringLiteral("cilla-losen-1"), &refresh);
        QVERIFY(!access.isEmpty());
        // Only the renewal has a body; Undefined stands for none in the GET rows.
        const QJsonValue body = method == "POST" ? QJsonValue(QJsonObject{{"refresh_token", refresh}})
                                                 : QJsonValue(QJsonValue::Undefined);
        OtherConnection other(m_db);
        // EXCLUSIVE is needed because these requests mostly read. In SQLite's rollback-journal
        // modes it keeps other connections from reading too, which IMMEDIATE would not.
        QVERIFY(other.run(QStringLiteral("BEGIN EXCLUSIVE")));
        const Answer locked = m_server.send(method, path, access, body);
        QVERIFY(other.run(QStringLiteral("ROLLBACK")));
        QVERIFY2(locked.status >= 500 && locked.status < 600, locked.body);
        QVERIFY(locked.isJson());
        QVERIFY(!locked.detail().isEmpty());
        // The session is untouched: the same tokens work once the database is free.
        QCOMPARE(m_server.send(method, path, access, body).status, 200);
    }
};

// Runs with a core application and no window system; encoding and decoding a QImage needs no GUI
// application.
QTEST_GUILESS_MAIN(TestDevserverIntegrity)
#include "test_devserver_integrity.moc"
