#pragma once

#include "Export.h"

#include <QCoroTask>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QSet>
#include <QString>

// Name lookup that gives every address of a host, in the resolver's order. Throws
// NetworkError when the name does not resolve and TimeoutError after timeoutMs.
class PLOCKTORN_EXPORT HostLookup {
public:
    virtual ~HostLookup() = default;
    virtual QCoro::Task<QList<QHostAddress>> lookup(QString host, int timeoutMs) = 0;

    static QString timeoutText(const QString &host, int timeoutMs);
    static QString notFoundText(const QString &host);
};

// The system resolver through QHostInfo (an address literal is answered as it is).
class PLOCKTORN_EXPORT QtHostLookup : public HostLookup {
public:
    QCoro::Task<QList<QHostAddress>> lookup(QString host, int timeoutMs) override;
};
