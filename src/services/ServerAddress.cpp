/*
 * Refuses a server address only when its scheme is http and its host is not this computer.
 */
#include "services/ServerAddress.h"

#include <QHostAddress>

namespace {

bool isThisComputer(const QString &host)
{
    const QString name = host.toLower();
    if (name == QLatin1String("localhost"))
        return true;
    const QHostAddress address(name);
    return !address.isNull() && address.isLoopback();
}

} // namespace

QString plainHttpRefusal(const QUrl &address)
{
    if (address.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0 || isThisComputer(address.host()))
        return QString();
    return QStringLiteral("Okrypterad anslutning (http://) tillåts bara till den här datorn. Använd https://.");
}
