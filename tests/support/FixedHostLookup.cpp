/*
 * Answers lookups from tables the test fills: each name is noted in `asked` before anything else,
 * and `hanging` wins when a name is also in `answers`.
 */
#include "FixedHostLookup.h"

#include "models/Errors.h"

#include <QCoroTimer>
#include <QTimer>

QCoro::Task<QList<QHostAddress>> FixedHostLookup::lookup(QString host, int timeoutMs)
{
    asked.append(host);
    if (hanging.contains(host)) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(timeoutMs);
        co_await qCoro(timer).waitForTimeout();
        throw TimeoutError(timeoutText(host, timeoutMs));
    }
    if (!answers.contains(host))
        throw NetworkError(notFoundText(host));
    co_return answers.value(host);
}
