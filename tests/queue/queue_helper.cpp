// A second process of the app for the queue store tests. It uses the preference
// folder of the test that starts it (same organization and application name, test
// mode) and
//   count ID TIMES     adds 1 to the uploaded count of entry ID, TIMES times, each a
//                      read-modify-write in one locked action, then prints DONE;
//   churn ENTRIES      rewrites a queue of ENTRIES entries over and over, all of one
//                      version per write, printing WRITING once, until it is killed;
//   sync BASE TOKEN N  syncs the queue against the server at BASE with the access
//                      token TOKEN; once the server has accepted photo N (from 0) of an
//                      entry it prints ACCEPTED and stops before that is recorded, until
//                      it is killed. Prints SYNCED and the count when the run ends.
#include "MemorySecretStore.h"
#include "platform/SecretStore.h"
#include "services/ApiService.h"
#include "services/LocalQueueService.h"
#include "services/SyncService.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <cstdio>

namespace {

PendingFind entry(const QString &id, int version)
{
    PendingFind p;
    p.localId = id;
    p.ownerId = 1;
    p.kind = QStringLiteral("auto");
    p.imagePaths = {QStringLiteral("/tmp/none-%1.jpg").arg(id)};
    p.uploadedImageCount = version;
    p.error = QStringLiteral("version %1 ").arg(version).repeated(20);
    return p;
}

QCoro::Task<int> count(QString id, int times)
{
    const std::function<void()> increment = [id] {
        QList<PendingFind> list = LocalQueueService::_loadUnlocked();
        for (PendingFind &p : list) {
            if (p.localId == id)
                p.uploadedImageCount += 1;
        }
        LocalQueueService::_saveUnlocked(list);
    };
    for (int i = 0; i < times; ++i)
        co_await LocalQueueService::_locked(increment);
    std::printf("DONE\n");
    std::fflush(stdout);
    co_return 0;
}

QCoro::Task<int> churn(int entries)
{
    for (int version = 1;; ++version) {
        const std::function<void()> write = [entries, version] {
            QList<PendingFind> list;
            for (int i = 0; i < entries; ++i)
                list.append(entry(QStringLiteral("e%1").arg(i), version));
            LocalQueueService::_saveUnlocked(list);
        };
        co_await LocalQueueService::_locked(write);
        if (version == 1) {
            std::printf("WRITING\n");
            std::fflush(stdout);
        }
    }
}

QCoro::Task<int> sync(QString base, QString token, int stopAt)
{
    MemorySecretStore secrets;
    secrets.values.insert(SessionService::accessTokenKey, token);
    ApiService api(base, SessionService(secrets));
    SyncService service(&api);
    QObject::connect(&service, &SyncService::photoProgress, [stopAt](const QString &, int photo, int, double fraction) {
        if (photo != stopAt || fraction < 1.0)
            return;
        std::printf("ACCEPTED\n");
        std::fflush(stdout);
        for (;;)
            QThread::sleep(1);
    });
    const int synced = co_await service.syncPending();
    std::printf("SYNCED %d\n", synced);
    std::fflush(stdout);
    co_return 0;
}

QCoro::Task<> finish(QCoro::Task<int> task, int *code)
{
    try {
        *code = co_await std::move(task);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        *code = 1;
    }
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5)
        return 2;
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(args[1]);
    QCoreApplication::setApplicationName(args[2]);
    int code = 1;
    QTimer::singleShot(0, [&] {
        if (args[3] == QLatin1String("count"))
            finish(count(args[4], args.value(5).toInt()), &code);
        else if (args[3] == QLatin1String("sync"))
            finish(sync(args[4], args.value(5), args.value(6).toInt()), &code);
        else
            finish(churn(args[4].toInt()), &code);
    });
    app.exec();
    return code;
}
