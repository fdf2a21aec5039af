#pragma once

#include "platform/HostLookup.h"

#include <QHash>
#include <QSet>
#include <QStringList>

// Test double: fixed answers per host name; unknown names fail as not found, names in
// `hanging` never answer and time out.
class FixedHostLookup : public HostLookup {
public:
    QCoro::Task<QList<QHostAddress>> lookup(QString host, int timeoutMs) override;

    QHash<QString, QList<QHostAddress>> answers;
    QSet<QString> hanging;
    QStringList asked;
};
