#pragma once

#include "Export.h"

#include <QCoroTask>
#include <QNetworkInterface>
#include <QStringList>

#include <optional>

// The computer's active network connections, as lower-case type names: "wifi",
// "ethernet", "mobile", "vpn", "bluetooth", "satellite", "other" or "none". Throws when
// the platform cannot tell.
class PLOCKTORN_EXPORT NetworkInfo {
public:
    virtual ~NetworkInfo() = default;
    virtual QCoro::Task<QStringList> activeConnectionTypes() = 0;
};

// From the interfaces that are up and running, loopback left out; each type named once,
// in the order the interfaces are listed. "none" alone when there is no such interface.
// (Qt 6.4's QNetworkInformation reports a single medium at most, so the interfaces are
// read directly.)
class PLOCKTORN_EXPORT QtNetworkInfo : public NetworkInfo {
public:
    QCoro::Task<QStringList> activeConnectionTypes() override;

    // The types of the given interfaces, by the rule above.
    static QStringList typesOf(const QList<QNetworkInterface> &interfaces);
    static QString typeName(QNetworkInterface::InterfaceType type);
};
