#pragma once

#include "Export.h"
#include "screens/Screen.h"
#include "services/ApiService.h"
#include "services/Workspace.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

// Whether a screen shows what was kept from the server's last answers because the
// server cannot be reached, and the banner that says so. The home, the finds list and
// the find detail each hold one and read through it: a read that gets no answer at all
// is answered from the kept data instead (a refusal stays the error it is). When the
// server answers again the screen is asked to load anew.
class PLOCKTORN_EXPORT OfflineStatus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Held by the screens that show kept finds")
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(QString bannerText READ bannerText NOTIFY changed)
    Q_PROPERTY(bool canWake READ canWake NOTIFY changed)
    Q_PROPERTY(bool waking READ waking NOTIFY changed)
    Q_PROPERTY(QString wakeLabel READ wakeLabel NOTIFY changed)
    Q_PROPERTY(QString disabledTip READ disabledTip CONSTANT)
public:
    OfflineStatus(Screen &screen, WorkspacePtr workspace);

    bool active() const { return m_keptAt.has_value(); }
    QString bannerText() const;
    // Wake-on-LAN is set up on this device and the role may wake the server.
    bool canWake() const;
    bool waking() const { return m_waking; }
    QString wakeLabel() const;
    // Why an action that needs the server is disabled.
    QString disabledTip() const;

    Q_INVOKABLE void wake();
    QCoro::Task<> _wake();

    // The read through the server; when no answer comes and a health probe gets none
    // either, the same read answered from the kept data. Without kept data, or while the
    // server still answers the probe, the first failure stands.
    template<typename T>
    QCoro::Task<T> read(std::function<QCoro::Task<T>(ApiService &)> call);

    template<typename T>
    struct Kept {
        std::optional<T> value;
        // Something was kept for the read but could not be read back (a damaged file or
        // answer), as opposed to nothing kept at all.
        bool unreadable = false;
    };
    // The read answered from the kept data only, once the server is known to be unreachable.
    template<typename T>
    QCoro::Task<Kept<T>> readKept(std::function<QCoro::Task<T>(ApiService &)> call);

    // The data shown came from the server just now.
    void showLive();

Q_SIGNALS:
    void changed();
    // The server answers again: the screen loads anew.
    void reloadWanted();

private:
    void showKept(const QDateTime &keptAt);
    // The app has learnt that the server cannot be reached: what the screen shows from
    // the server's last answer is from then on kept data.
    void reachabilityChanged();

    Screen *m_screen;
    WorkspacePtr m_workspace;
    std::optional<QDateTime> m_keptAt;
    // When the server's answer now shown arrived; none while the screen shows none.
    std::optional<QDateTime> m_liveAt;
    bool m_awaitingServer = false;
    bool m_waking = false;
};

template<typename T>
QCoro::Task<OfflineStatus::Kept<T>> OfflineStatus::readKept(std::function<QCoro::Task<T>(ApiService &)> call)
{
    ScreenGuard guard(m_screen);
    const WorkspacePtr workspace = m_workspace;
    Kept<T> kept;
    if (!workspace->cache())
        co_return kept;
    const std::unique_ptr<ApiService> replay = workspace->api().keptReplay();
    try {
        auto task = call(*replay);
        kept.value = co_await std::move(task);
    } catch (const UnreachableError &) {
        // nothing kept for the read
    } catch (...) {
        kept.unreadable = true;
    }
    if (kept.value && !guard.gone())
        showKept(replay->oldestServed().value_or(QDateTime::currentDateTime()));
    co_return kept;
}

template<typename T>
QCoro::Task<T> OfflineStatus::read(std::function<QCoro::Task<T>(ApiService &)> call)
{
    ScreenGuard guard(m_screen);
    const WorkspacePtr workspace = m_workspace;
    // Known to be unreachable: the kept answer at once, not after the network gives up
    // (the probe reloads the screen once the server answers).
    if (workspace->cache() && workspace->reachability().unreachable()) {
        workspace->reachability().probeNow();
        Kept<T> kept = co_await readKept(call);
        if (kept.value)
            co_return std::move(*kept.value);
    }
    std::exception_ptr failure;
    std::optional<T> value;
    try {
        auto task = call(workspace->api());
        value = co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    if (value) {
        workspace->reachability().markReachable();
        if (!guard.gone()) {
            m_awaitingServer = false;
            showLive();
        }
        co_return std::move(*value);
    }
    // A closed screen's read ends here (and this object may be gone with it).
    if (!ApiService::unreachable(failure) || guard.gone())
        std::rethrow_exception(failure);
    // One lost answer is not an outage: kept data only once a probe gets no answer either.
    const bool offline = co_await workspace->reachability().confirmUnreachable();
    if (!offline || guard.gone()) {
        if (!guard.gone())
            m_liveAt.reset();
        std::rethrow_exception(failure);
    }
    Kept<T> kept = co_await readKept(call);
    if (!kept.value) {
        // Nothing kept: the failure is shown, and the screen loads anew once the server
        // answers.
        if (!guard.gone()) {
            m_liveAt.reset();
            m_awaitingServer = true;
        }
        std::rethrow_exception(failure);
    }
    co_return std::move(*kept.value);
}
