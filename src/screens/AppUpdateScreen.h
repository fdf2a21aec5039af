#pragma once

#include "Export.h"
#include "screens/Screen.h"
#include "services/WindowsUpdateService.h"

#include <QCoroTask>
#include <QStringList>

#include <memory>
#include <optional>

class Processes;

// Checks the household server for a newer Windows build and hands its installation
// over to the updater. The manifest is read once on opening and on every request.
class PLOCKTORN_EXPORT AppUpdateScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings screen")
    Q_PROPERTY(QString heading READ heading CONSTANT)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool checking READ checking NOTIFY checkingChanged)
    Q_PROPERTY(bool installing READ installing NOTIFY installingChanged)
    Q_PROPERTY(bool canCheck READ canCheck NOTIFY busyChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(bool progressIndeterminate READ progressIndeterminate NOTIFY progressChanged)
    Q_PROPERTY(QStringList latestLines READ latestLines NOTIFY latestChanged)
    Q_PROPERTY(QString fileLine READ fileLine NOTIFY latestChanged)
    Q_PROPERTY(bool newer READ newer NOTIFY latestChanged)
    Q_PROPERTY(QString installHeading READ installHeading NOTIFY latestChanged)
    Q_PROPERTY(QString installText READ installText CONSTANT)
    Q_PROPERTY(QString installLabel READ installLabel NOTIFY latestChanged)
    Q_PROPERTY(QString installNote READ installNote CONSTANT)
    Q_PROPERTY(QString signatureNote READ signatureNote CONSTANT)
public:
    // The system's processes; installing is refused where the platform cannot do it.
    AppUpdateScreen(QString serverUrl, const UiServices &ui, QObject *parent = nullptr);
    // With other processes, and the reason installing cannot work (empty: it can).
    AppUpdateScreen(QString serverUrl, Processes *processes, QString installUnavailable, const UiServices &ui,
                    QObject *parent = nullptr);
    // ... and the publisher's public key that updates must be signed with (empty: none).
    AppUpdateScreen(QString serverUrl, Processes *processes, QString installUnavailable, QByteArray publicKey,
                    const UiServices &ui, QObject *parent = nullptr);

    QString title() const override { return QStringLiteral("Appuppdatering"); }
    QString page() const override { return QStringLiteral("AppUpdatePage"); }

    QString heading() const;
    QString status() const { return m_status; }
    bool checking() const { return m_checking; }
    bool installing() const { return m_installing; }
    bool canCheck() const { return !m_checking && !m_installing; }
    // None while no fraction of the download can be given.
    std::optional<double> progressValue() const { return m_progress; }
    double progress() const { return m_progress.value_or(0.0); }
    bool progressIndeterminate() const { return !m_progress; }
    const std::optional<WindowsUpdateInfo> &latest() const { return m_latest; }
    // "Senaste version: …" and the other present values except the file name.
    QStringList latestLines() const;
    // "Fil: …", shown as selectable text; empty when the manifest names no file.
    QString fileLine() const;
    bool newer() const;
    QString installHeading() const;
    QString installText() const;
    // "Installera …" when there is a newer build, otherwise empty.
    QString installLabel() const;
    // Why pressing the install button cannot install here; empty where it can.
    QString installNote() const { return m_installUnavailable; }
    // That this build installs updates without checking a signature; empty when it checks.
    QString signatureNote() const;

    // Both ignore a second start while a check or an installation runs.
    Q_INVOKABLE void check() { launch(_check()); }
    Q_INVOKABLE void install() { launch(_install()); }

    QCoro::Task<> _check();
    QCoro::Task<> _install();

Q_SIGNALS:
    void statusChanged();
    void checkingChanged();
    void installingChanged();
    void busyChanged();
    void progressChanged();
    void latestChanged();

protected:
    void start() override { check(); }

private:
    void setStatus(const QString &status);
    void setProgress(std::optional<double> progress);

    // Shared with running operations, which may outlive the screen.
    std::shared_ptr<WindowsUpdateService> m_service;
    QString m_installUnavailable;
    std::optional<WindowsUpdateInfo> m_latest;
    // Why m_latest must not be installed; empty when it may.
    QString m_refusal;
    QString m_status;
    bool m_checking = false;
    bool m_installing = false;
    std::optional<double> m_progress;
};
