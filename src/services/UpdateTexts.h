#pragma once

#include "Export.h"
#include "services/WindowsUpdateService.h"

#include <QString>
#include <QStringList>

#include <optional>

// What the update screen shows, computed from its state.
namespace updatetexts {

PLOCKTORN_EXPORT QString initialStatus();
PLOCKTORN_EXPORT QString checkingStatus();
PLOCKTORN_EXPORT QString checkFailedStatus();
// After a successful check.
PLOCKTORN_EXPORT QString checkedStatus(const WindowsUpdateInfo &latest);
PLOCKTORN_EXPORT QString upToDateStatus();
// Refusals of a build that installs only signed updates.
PLOCKTORN_EXPORT QString notSignedRefusal();
PLOCKTORN_EXPORT QString olderRefusal();
// Said once on the screen of a build that does not check signatures.
PLOCKTORN_EXPORT QString unsignedNote();
PLOCKTORN_EXPORT QString installStartStatus(const WindowsUpdateInfo &latest);
PLOCKTORN_EXPORT QString installProgressStatus(std::optional<double> progress);
PLOCKTORN_EXPORT QString installFailedStatus();
PLOCKTORN_EXPORT QString heading(const QString &version);
// "Senaste version: …" and the lines of the values that are present.
PLOCKTORN_EXPORT QStringList latestLines(const WindowsUpdateInfo &latest);
PLOCKTORN_EXPORT QString installCardHeading(bool newer);
PLOCKTORN_EXPORT QString installCardText();
PLOCKTORN_EXPORT QString installButton(const QString &version);
// Why the install button cannot work on this system; empty on Windows.
PLOCKTORN_EXPORT QString installUnavailableReason();

} // namespace updatetexts
