/*
 * Pins the exact Swedish wording that the updatetexts functions produce for update checks and
 * installs. Qt Test runs progress() once per row of progress_data(), pairing them by the _data
 * suffix, while checkAndInstallTexts() takes one WindowsUpdateInfo through two states in order.
 */
#include "models/CurrentVersion.h"
#include "services/UpdateTexts.h"

#include <QTest>

class TestUpdateTexts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void progress_data()
    {
        QTest::addColumn<std::optional<double>>("progress");
        QTest::addColumn<QString>("status");
        // An empty optional means no known progress and yields a text without a percentage, unlike
        // 0.0, which shows 0 %.
        QTest::newRow("none") << std::optional<double>() << "Verifierar och förbereder Windows-uppdateringen…";
        QTest::newRow("start") << std::optional<double>(0.0) << "Hämtar uppdateringen 0 %";
        QTest::newRow("rounded down") << std::optional<double>(0.424) << "Hämtar uppdateringen 42 %";
        // 0.125 is exact in binary, so this is a true tie: 12.5 becomes 13, where rounding half to
        // even would give 12.
        QTest::newRow("half rounds up") << std::optional<double>(0.125) << "Hämtar uppdateringen 13 %";
        QTest::newRow("done") << std::optional<double>(1.0) << "Hämtar uppdateringen 100 %";
        // Out-of-range fractions are clamped, so 1.7 shows 100 % and -0.2 shows 0 %.
        QTest::newRow("over") << std::optional<double>(1.7) << "Hämtar uppdateringen 100 %";
        QTest::newRow("under") << std::optional<double>(-0.2) << "Hämtar uppdateringen 0 %";
    }
    void progress()
    {
        QFETCH(std::optional<double>, progress);
        QFETCH(QString, status);
        QCOMPARE(updatetexts::installProgressStatus(progress), status);
    }

    void checkAndInstallTexts()
    {
        // Size and artifact name are still unset here, so latestLines gives just the version line
        // and the start text names no file.
        WindowsUpdateInfo latest;
        latest.version = currentVersion();
        latest.download_url = QStringLiteral("http://127.0.0.1:1/p.zip");
        QCOMPARE(updatetexts::checkedStatus(latest), QStringLiteral("Du använder senaste versionen."));
        QCOMPARE(updatetexts::latestLines(latest), QStringList{QStringLiteral("Senaste version: ") + currentVersion()});
        QCOMPARE(updatetexts::installStartStatus(latest), QStringLiteral("Hämtar uppdateringen…"));

        latest.version = QStringLiteral("99.0.0+1");
        latest.size_text = QStringLiteral("12,3 MB");
        latest.artifact_name = QStringLiteral("p.zip");
        QCOMPARE(updatetexts::checkedStatus(latest), QStringLiteral("Ny version 99.0.0+1 finns."));
        // The extra parentheses keep the preprocessor from splitting the braced list at its commas
        // into more macro arguments.
        QCOMPARE(updatetexts::latestLines(latest),
                 (QStringList{QStringLiteral("Senaste version: 99.0.0+1"), QStringLiteral("Storlek: 12,3 MB"),
                              QStringLiteral("Fil: p.zip")}));
        QCOMPARE(updatetexts::installStartStatus(latest), QStringLiteral("Hämtar p.zip…"));
        QVERIFY(!updatetexts::installUnavailableReason().isEmpty()); // this is not Windows
    }
};

// Runs the tests under QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestUpdateTexts)
#include "test_update_texts.moc"
