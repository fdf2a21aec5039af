/*
 * Drives checking for and installing a Windows build through a shared update service. A check
 * stores the manifest's data together with a possible refusal, and newer() combines the two to
 * decide whether an installation may start. Both operations are coroutines that report through
 * status, progress and message texts, and after each wait they make sure the screen still exists
 * before touching it. The shorter constructors fill in defaults and end in the one that builds the
 * service.
 */
#include "screens/AppUpdateScreen.h"

#include "models/CurrentVersion.h"
#include "models/Errors.h"
#include "services/UpdateTexts.h"

#include <QPointer>

#include <exception>

AppUpdateScreen::AppUpdateScreen(QString serverUrl, const UiServices &ui, QObject *parent)
    : AppUpdateScreen(std::move(serverUrl), nullptr, updatetexts::installUnavailableReason(), ui, parent)
{
}

AppUpdateScreen::AppUpdateScreen(QString serverUrl, Processes *processes, QString installUnavailable,
                                 const UiServices &ui, QObject *parent)
    : AppUpdateScreen(std::move(serverUrl), processes, std::move(installUnavailable), builtUpdatePublicKey(), ui,
                      parent)
{
}

AppUpdateScreen::AppUpdateScreen(QString serverUrl, Processes *processes, QString installUnavailable,
                                 QByteArray publicKey, const UiServices &ui, QObject *parent)
    : Screen(ui, parent), m_service(std::make_shared<WindowsUpdateService>(std::move(serverUrl), WindowsUpdateConfig(),
                                                                           processes, std::move(publicKey))),
      m_installUnavailable(std::move(installUnavailable)), m_status(updatetexts::initialStatus())
{
    // canCheck() depends on both flags but is announced by busyChanged alone, so each flag's
    // signal has to trigger it.
    connect(this, &AppUpdateScreen::checkingChanged, this, &AppUpdateScreen::busyChanged);
    connect(this, &AppUpdateScreen::installingChanged, this, &AppUpdateScreen::busyChanged);
}

QString AppUpdateScreen::heading() const
{
    return updatetexts::heading(currentVersion());
}

QStringList AppUpdateScreen::latestLines() const
{
    if (!m_latest)
        return {};
    QStringList lines = updatetexts::latestLines(*m_latest);
    // Relies on updatetexts putting the file line last when the manifest names a file. fileLine()
    // takes that same last line, so the two must change together.
    if (m_latest->artifact_name)
        lines.removeLast();
    return lines;
}

QString AppUpdateScreen::fileLine() const
{
    if (!m_latest || !m_latest->artifact_name)
        return QString();
    return updatetexts::latestLines(*m_latest).constLast();
}

bool AppUpdateScreen::newer() const
{
    // A refused build is never newer, which empties the install label and makes _install() return
    // at once.
    return m_latest && WindowsUpdateService::isNewer(m_latest->version) && m_refusal.isEmpty();
}

QString AppUpdateScreen::signatureNote() const
{
    return m_service->checksSignatures() ? QString() : updatetexts::unsignedNote();
}

QString AppUpdateScreen::installHeading() const
{
    return updatetexts::installCardHeading(newer());
}

QString AppUpdateScreen::installText() const
{
    return updatetexts::installCardText();
}

QString AppUpdateScreen::installLabel() const
{
    return newer() ? updatetexts::installButton(m_latest->version) : QString();
}

void AppUpdateScreen::setStatus(const QString &status)
{
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

void AppUpdateScreen::setProgress(std::optional<double> progress)
{
    // None and 0.0 differ here: going from none to 0.0 emits, and the page turns from
    // indeterminate to an empty bar.
    if (progress == m_progress)
        return;
    m_progress = progress;
    Q_EMIT progressChanged();
}

QCoro::Task<> AppUpdateScreen::_check()
{
    if (m_checking)
        co_return;
    ScreenGuard guard(this);
    BusyScope busy(this, m_checking, &AppUpdateScreen::checkingChanged);
    setStatus(updatetexts::checkingStatus());

    // The service stays alive with this frame even if the screen goes meanwhile.
    const std::shared_ptr<WindowsUpdateService> service = m_service;
    std::optional<WindowsUpdateInfo> found;
    // Keeping the exception lets one guard check cover success and failure before any member is
    // used.
    std::exception_ptr failure;
    try {
        found = co_await service->check();
    } catch (...) {
        failure = std::current_exception();
    }
    if (guard.gone())
        co_return;
    if (failure) {
        // A failed check keeps what an earlier one found.
        setStatus(updatetexts::checkFailedStatus());
        ui().messages->show(errorText(failure));
        co_return;
    }
    m_latest = std::move(found);
    // Set before latestChanged is emitted, because newer() reads the refusal and the new data
    // together. The dereference holds since check() returned without throwing.
    m_refusal = service->trustRefusal(*m_latest);
    Q_EMIT latestChanged();
    setStatus(m_refusal.isEmpty() ? updatetexts::checkedStatus(*m_latest) : m_refusal);
}

QCoro::Task<> AppUpdateScreen::_install()
{
    if (m_installing || !newer())
        co_return;
    if (!m_installUnavailable.isEmpty()) {
        ui().messages->show(m_installUnavailable);
        co_return;
    }
    ScreenGuard guard(this);
    BusyScope busy(this, m_installing, &AppUpdateScreen::installingChanged);
    // A copy in the coroutine frame, so the installation depends neither on m_latest staying the
    // same nor on the screen staying alive.
    const WindowsUpdateInfo info = *m_latest;
    setProgress(0.0);
    setStatus(updatetexts::installStartStatus(info));

    const std::shared_ptr<WindowsUpdateService> service = m_service;
    const QPointer<AppUpdateScreen> self(this);
    const WindowsUpdateService::Progress onProgress = [self](std::optional<double> value) {
        // The service may report after the screen is deleted, when the QPointer is null, or when
        // it is closed but not yet deleted, so both are tested.
        if (!self || self->isClosed())
            return;
        self->setProgress(value);
        self->setStatus(updatetexts::installProgressStatus(value));
    };
    std::exception_ptr failure;
    try {
        co_await service->install(info, onProgress);
    } catch (...) {
        failure = std::current_exception();
    }
    if (guard.gone())
        co_return;
    if (failure) {
        setStatus(updatetexts::installFailedStatus());
        ui().messages->show(errorText(failure));
    }
    // Reached after success and failure alike. A failure deliberately does not return earlier, or
    // the bar would stay at its last fraction, such as 0.4.
    setProgress(std::nullopt);
}
