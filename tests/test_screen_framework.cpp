// The parts every screen stands on: services held by value, start() from the
// navigator, launched operations whose failures reach the user.
#include "ScreenHarness.h"

#include "models/Errors.h"
#include "screens/Navigation.h"
#include "screens/Screen.h"

#include <QCoroTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

class ProbeScreen : public Screen {
    Q_OBJECT
public:
    using Screen::Screen;
    QString title() const override { return QStringLiteral("Prov"); }
    QString page() const override { return QStringLiteral("ProbePage"); }
    int starts = 0;

    static QCoro::Task<> failLater(QString text, int delayMs)
    {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(delayMs);
        co_await timer;
        throw MessageError(text);
    }

protected:
    void start() override { ++starts; }
};

UiServices temporaryServices(ScriptedUi &ui)
{
    return ui.services();
}

} // namespace

class TestScreenFramework : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void servicesOutliveTheCallersSet()
    {
        ScriptedUi ui;
        // Built from a temporary: the screen must keep its own copy.
        ProbeScreen screen(temporaryServices(ui));
        int clobber[64];
        std::fill(std::begin(clobber), std::end(clobber), 0x55);
        Q_UNUSED(clobber);
        QCOMPARE(screen.ui().messages, static_cast<MessageService *>(&ui.messages));
        screen.ui().messages->show(QStringLiteral("hej"));
        QCOMPARE(ui.messages.messages, QStringList{QStringLiteral("hej")});
    }

    void navigatorsStartAScreenOnce()
    {
        ScriptedUi ui;
        auto *recorded = new ProbeScreen(ui.services());
        auto running = ui.navigator.open(recorded);
        QCOMPARE(recorded->starts, 1);
        recorded->begin(); // a second call changes nothing
        QCOMPARE(recorded->starts, 1);

        StackNavigator stack;
        auto *root = new ProbeScreen(ui.services());
        stack.setRoot(root);
        QCOMPARE(root->starts, 1);
        auto *top = new ProbeScreen(ui.services());
        auto opened = stack.open(top);
        QCOMPARE(top->starts, 1);
        QCOMPARE(root->starts, 1);

        auto *closedFirst = new ProbeScreen(ui.services());
        closedFirst->markClosed();
        auto never = stack.open(closedFirst);
        QCOMPARE(closedFirst->starts, 0); // a screen closed before it was shown never starts
    }

    void launchedFailuresAreShownAndLogged()
    {
        ScriptedUi ui;
        ProbeScreen screen(ui.services());
        QTest::ignoreMessage(QtWarningMsg, "Prov : Exception: nekad");
        screen.launch(ProbeScreen::failLater(QStringLiteral("nekad"), 1));
        QTRY_COMPARE(ui.messages.messages, QStringList{QStringLiteral("Exception: nekad")});
    }

    void launchedFailuresOfAClosedScreenAreOnlyLogged()
    {
        ScriptedUi ui;
        QTest::ignoreMessage(QtWarningMsg, "Prov : Exception: sent");
        {
            auto *screen = new ProbeScreen(ui.services());
            screen->launch(ProbeScreen::failLater(QStringLiteral("sent"), 20));
            delete screen; // closed and gone before the failure arrives
        }
        QTest::qWait(80);
        QVERIFY(ui.messages.messages.isEmpty());
    }

    // A page lays out what it is given: a refusal may carry megabytes, the user reads
    // a readable start of it.
    void shownErrorsAreCut_data()
    {
        QTest::addColumn<int>("messageLength"); // after "Exception: "
        QTest::addColumn<int>("shownLength"); // "…" included
        QTest::newRow("short") << 20 << 31;
        QTest::newRow("exactly the limit") << 289 << 300;
        QTest::newRow("one more") << 290 << 301;
        QTest::newRow("ten megabytes") << 10'000'000 << 301;
    }
    void shownErrorsAreCut()
    {
        QFETCH(int, messageLength);
        QFETCH(int, shownLength);
        const QString message = QString(messageLength - 1, u'x') + u'y';
        const bool cut = QStringLiteral("Exception: ").size() + messageLength > 300;
        if (cut)
            QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^Hela feltexten: Exception: x+y$")));
        const QString shown = errorText(std::make_exception_ptr(MessageError(message)));
        QCOMPARE(shown.size(), shownLength);
        QVERIFY(shown.startsWith(QStringLiteral("Exception: xxx")));
        QCOMPARE(shown.endsWith(QChar(0x2026)), cut);
        if (messageLength > 300)
            QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^Hela feltexten: z+$")));
        const QString plain = errorText(std::runtime_error(std::string(size_t(messageLength), 'z')));
        QCOMPARE(plain.size(), std::min(messageLength, 300) + (messageLength > 300 ? 1 : 0));
    }

    // A file that cannot be opened is explained in Swedish, whatever Qt says.
    void fileFailuresInSwedish()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^Fil: .*")));
        QFile missing(dir.filePath(QStringLiteral("saknas.jpg")));
        QVERIFY(!missing.open(QIODevice::ReadOnly));
        QCOMPARE(fileErrorText(missing), QStringLiteral("filen finns inte"));
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^Fil: .*")));
        QFile noFolder(dir.filePath(QStringLiteral("borta/bild.jpg")));
        QVERIFY(!noFolder.open(QIODevice::ReadOnly));
        QCOMPARE(fileErrorText(noFolder), QStringLiteral("mappen finns inte"));
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^Fil: .*")));
        QFile folder(dir.path());
        QVERIFY(!folder.open(QIODevice::WriteOnly));
        QCOMPARE(fileErrorText(folder), QStringLiteral("det är en mapp"));
    }

    void launchedSuccessSaysNothing()
    {
        ScriptedUi ui;
        ProbeScreen screen(ui.services());
        screen.launch([]() -> QCoro::Task<> { co_return; }());
        QTest::qWait(10);
        QVERIFY(ui.messages.messages.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestScreenFramework)
#include "test_screen_framework.moc"
