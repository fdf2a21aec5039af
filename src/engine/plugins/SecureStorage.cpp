// Secure credential storage: the platform's credential store through QtKeychain.
#include "PluginChannel.h"

#include <qt6keychain/keychain.h>

namespace {

constexpr auto service = "Plocktornet";

// Runs a keychain job and answers when it finishes. `value` is called only on success and only
// then, because a read job has no text before it has finished.
void finish(QKeychain::Job *job, PluginReply reply, std::function<QString()> value)
{
    // Connected before start() so that the finished signal cannot be missed. The job deletes
    // itself after that signal by QtKeychain's default, so the pointer must not be kept beyond
    // this handler.
    QObject::connect(job, &QKeychain::Job::finished, [job, reply, value] {
        if (job->error() == QKeychain::EntryNotFound)
            reply(QStringLiteral("absent"));
        else if (job->error() != QKeychain::NoError)
            reply(QStringLiteral("error: ") + job->errorString());
        else
            reply(value());
    });
    job->start();
}

} // namespace

void PlkSecureStoragePluginRegister(PlkPluginRegistrarRef registrar)
{
    registerPluginChannel(registrar, "plocktorn/secure_storage", [](const QStringList &request, PluginReply reply) {
        const QString method = request.value(0);
        const QString key = request.value(1);
        // Tested before the method name, so an unknown method without a key is answered "error: no
        // key".
        if (key.isEmpty())
            return reply(QStringLiteral("error: no key"));
        if (method == QLatin1String("read")) {
            auto *job = new QKeychain::ReadPasswordJob(QLatin1String(service));
            job->setKey(key);
            // The leading "value" line keeps a stored text apart from the other answers: a stored
            // "absent" comes back as "value\nabsent".
            return finish(job, reply, [job] { return QStringLiteral("value\n") + job->textData(); });
        }
        if (method == QLatin1String("write")) {
            auto *job = new QKeychain::WritePasswordJob(QLatin1String(service));
            job->setKey(key);
            // The channel split the request at every newline, so the rest is joined again: the
            // lines "write", "k", "a", "b" store "a\nb" under "k".
            job->setTextData(request.mid(2).join(u'\n'));
            return finish(job, reply, [] { return QStringLiteral("ok"); });
        }
        if (method == QLatin1String("delete")) {
            auto *job = new QKeychain::DeletePasswordJob(QLatin1String(service));
            job->setKey(key);
            return finish(job, reply, [] { return QStringLiteral("ok"); });
        }
        reply(QStringLiteral("error: unknown method"));
    });
}
