// The sync engine against the reference server process: captures added from files
// become finds with their photos, a create whose answer is lost on the way back is
// repeated without making a second find, and a sync killed after a photo was accepted
// but before that was recorded resumes without storing the photo twice.

#include "ReferenceServer.h"
#include "TestEnv.h"

#include "platform/SecretStore.h"
#include "services/ApiService.h"
#include "services/CaptureImportService.h"
#include "services/SettingsService.h"
#include "services/SyncService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {

// A loopback relay in front of the server that can lose the answer to the next
// request whose head holds a marker: the request reaches the server, the connection
// is cut before the answer.
class AnswerCutter : public QObject {
public:
    explicit AnswerCutter(quint16 upstreamPort) : m_upstreamPort(upstreamPort)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *client = m_server.nextPendingConnection())
                relay(client);
        });
    }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    QByteArray cutNext; // the marker; empty: nothing is cut
    bool passHeaders = false; // pass the answer's headers and a piece of its body before the cut
    int cut = 0;

private:
    void relay(QTcpSocket *client)
    {
        auto *upstream = new QTcpSocket(client);
        auto *pending = new QByteArray;
        auto *cutting = new bool(false);
        connect(client, &QObject::destroyed, [pending, cutting] {
            delete pending;
            delete cutting;
        });
        upstream->connectToHost(QHostAddress::LocalHost, m_upstreamPort);
        connect(upstream, &QTcpSocket::connected, client, [upstream, pending] {
            upstream->write(*pending);
            pending->clear();
        });
        connect(client, &QTcpSocket::readyRead, client, [this, client, upstream, pending, cutting] {
            const QByteArray data = client->readAll();
            if (!cutNext.isEmpty() && data.contains(cutNext)) {
                cutNext.clear();
                *cutting = true;
            }
            if (upstream->state() == QAbstractSocket::ConnectedState)
                upstream->write(data);
            else
                pending->append(data);
        });
        connect(upstream, &QTcpSocket::readyRead, client, [this, client, upstream, cutting] {
            const QByteArray data = upstream->readAll();
            if (*cutting) {
                ++cut;
                const qsizetype headerEnd = data.indexOf("\r\n\r\n");
                if (passHeaders && headerEnd > 0)
                    client->write(data.left(headerEnd + 4 + 5));
                client->flush();
                client->abort();
                client->deleteLater();
                return;
            }
            client->write(data);
        });
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
    }

    QTcpServer m_server;
    quint16 m_upstreamPort;
};

} // namespace

class TestSyncDevserver : public QObject {
    Q_OBJECT
    TestEnv *env = nullptr;
    ReferenceServer server;
    QString base;

    QString drawnJpeg(const QString &name, const QColor &color)
    {
        QImage image(800, 600, QImage::Format_RGB32);
        image.fill(color);
        QPainter painter(&image);
        painter.fillRect(200, 150, 400, 300, QColor(30, 60, 150));
        painter.end();
        const QString path = env->dir.filePath(name);
        return image.save(path, "JPEG") ? path : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        base = server.start();
        QVERIFY2(base.startsWith(QLatin1String("http://127.0.0.1:")), "the reference server did not start");
    }
    void cleanupTestCase() { server.stop(); }
    void init() { env = new TestEnv; }
    void cleanup() { delete env; }

    void aLostAnswerMakesOneFindWithEachPhotoOnce_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("passHeaders");
        QTest::addColumn<int>("firstRun");
        // Qt repeats a request on its own when a reused connection closes before any
        // byte of the answer; the keys make that repeat harmless too.
        const QByteArray create = "POST /api/finds HTTP/";
        const QByteArray upload = "/images?trigger_quick=false HTTP/";
        QTest::newRow("create cut before the answer (repeated by Qt)") << create << false << 1;
        QTest::newRow("create cut inside the answer (repeated by the next run)") << create << true << 0;
        // The photo upload's transport repeats only on a reused connection, and the
        // upload cut here is the first on its connection.
        QTest::newRow("upload cut before the answer (repeated by the next run)") << upload << false << 0;
        QTest::newRow("upload cut inside the answer (repeated by the next run)") << upload << true << 0;
    }
    void aLostAnswerMakesOneFindWithEachPhotoOnce()
    {
        QFETCH(QByteArray, request);
        QFETCH(bool, passHeaders);
        QFETCH(int, firstRun);
        AnswerCutter relay(QUrl(base).port());
        relay.passHeaders = passHeaders;
        ApiService api(relay.baseUrl(), env->session());
        const UserProfile cilla = runTask(api.login(QStringLiteral("cilla-losen-1"), QStringLiteral("cilla")));
        runTask(SettingsService().save(cilla.displayName, cilla.role, relay.baseUrl(), cilla.id, cilla.username));
        QSet<QString> before;
        for (const FindItem &find : runTask(api.listFinds(cilla.id)))
            before.insert(find.publicId);

        const QStringList photos{drawnJpeg(QStringLiteral("a.jpg"), Qt::darkGreen),
                                 drawnJpeg(QStringLiteral("b.jpg"), Qt::darkRed)};
        const PendingFind added = runTask(
            CaptureImportService(env->dir.filePath(QStringLiteral("captures")))
                .addCapture(photos, QStringLiteral("second_hand"), QStringLiteral("unknown"), QStringLiteral("75")));

        SyncService sync(&api);
        relay.cutNext = request;
        QCOMPARE(runTask(sync.syncPending()), firstRun);
        QCOMPARE(relay.cut, 1);
        if (firstRun == 0) {
            const std::optional<PendingFind> failed = runTask(LocalQueueService().getById(added.localId));
            QVERIFY(failed);
            QCOMPARE(failed->state, QStringLiteral("error"));
            // The lost answer is not on record: no find, or the photo not counted.
            QCOMPARE(failed->serverPublicId.has_value(), request.contains("/images"));
            QCOMPARE(failed->uploadedImageCount, 0);
            QVERIFY(!failed->error.value_or(QString()).isEmpty());
            QCOMPARE(runTask(sync.syncPending()), 1);
        }
        QVERIFY(runTask(LocalQueueService().load()).isEmpty());
        QStringList made;
        for (const FindItem &find : runTask(api.listFinds(cilla.id))) {
            if (!before.contains(find.publicId))
                made.append(find.publicId);
        }
        QCOMPARE(made.size(), 1);
        const FindItem find = runTask(api.getFind(made[0]));
        QCOMPARE(find.kind, QStringLiteral("second_hand"));
        QCOMPARE(find.askingPrice, std::optional<double>(75));
        QCOMPARE(runTask(api.listImages(made[0])).size(), 2);
        for (const QString &photo : photos)
            QVERIFY(QFile::exists(photo));
        // The analysis was asked for once all photos were there.
        QVERIFY(runTask(api.analysisJobStatus(made[0])));
    }

    // A capture without photos still becomes a find whose analysis is queued.
    void aCaptureWithoutPhotosIsSyncedAndRemoved()
    {
        ApiService api(base, env->session());
        const UserProfile cilla = runTask(api.login(QStringLiteral("cilla-losen-1"), QStringLiteral("cilla")));
        PendingFind capture;
        capture.localId = QStringLiteral("utan-bilder");
        capture.ownerId = cilla.id;
        capture.kind = QStringLiteral("book");
        runTask(LocalQueueService().add(capture));
        const qsizetype findsBefore = runTask(api.listFinds(cilla.id)).size();

        QCOMPARE(runTask(SyncService(&api).syncPending()), 1);
        QVERIFY(runTask(LocalQueueService().load()).isEmpty());
        const QList<FindItem> finds = runTask(api.listFinds(cilla.id));
        QCOMPARE(finds.size(), findsBefore + 1);
        QVERIFY(runTask(api.analysisJobStatus(finds.first().publicId)));
    }

    void aSyncKilledBeforeRecordingAPhotoStoresItOnce()
    {
        ApiService api(base, env->session());
        const UserProfile cilla = runTask(api.login(QStringLiteral("cilla-losen-1"), QStringLiteral("cilla")));
        runTask(SettingsService().save(cilla.displayName, cilla.role, base, cilla.id, cilla.username));
        const QStringList photos{drawnJpeg(QStringLiteral("a.jpg"), Qt::darkGreen),
                                 drawnJpeg(QStringLiteral("b.jpg"), Qt::darkRed),
                                 drawnJpeg(QStringLiteral("c.jpg"), Qt::darkBlue)};
        const PendingFind added = runTask(
            CaptureImportService(env->dir.filePath(QStringLiteral("captures")))
                .addCapture(photos, QStringLiteral("second_hand"), QStringLiteral("unknown"), QStringLiteral("75")));
        const QString token = runTask(env->session().accessToken()).value_or(QString());
        const qsizetype findsBefore = runTask(api.listFinds(cilla.id)).size();

        // Each run is killed once the server has accepted the next photo, before the app
        // has recorded it; the following run sends that photo again.
        for (int photo = 0; photo < int(photos.size()); ++photo) {
            QProcess helper;
            helper.start(QStringLiteral(QUEUE_HELPER),
                         {QCoreApplication::organizationName(), QCoreApplication::applicationName(),
                          QStringLiteral("sync"), base, token, QString::number(photo)});
            QVERIFY(helper.waitForStarted());
            QByteArray out;
            QElapsedTimer waited;
            waited.start();
            while (!out.contains("ACCEPTED") && helper.state() == QProcess::Running && waited.elapsed() < 30000) {
                helper.waitForReadyRead(200);
                out += helper.readAllStandardOutput();
            }
            QVERIFY2(out.contains("ACCEPTED"), out + helper.readAllStandardError());
            helper.kill(); // SIGKILL
            QVERIFY(helper.waitForFinished());
            QCOMPARE(helper.exitStatus(), QProcess::CrashExit);
            const std::optional<PendingFind> stored = runTask(LocalQueueService().getById(added.localId));
            QVERIFY(stored && stored->serverPublicId);
            QCOMPARE(stored->uploadedImageCount, qint64(photo));
        }

        const QString publicId = *runTask(LocalQueueService().getById(added.localId))->serverPublicId;
        SyncService sync(&api);
        QCOMPARE(runTask(sync.syncPending()), 1);
        QVERIFY(runTask(LocalQueueService().load()).isEmpty());
        QCOMPARE(runTask(api.listFinds(cilla.id)).size(), findsBefore + 1);
        QCOMPARE(runTask(api.listImages(publicId)).size(), photos.size());
        QVERIFY(runTask(api.analysisJobStatus(publicId)));
    }
};

QTEST_GUILESS_MAIN(TestSyncDevserver)
#include "test_sync_devserver.moc"
