// The parts every screen stands on: services held by value, start() from the
// navigator, launched operations whose failures reach the user.
#include "ScreenHarness.h"

#include "models/Errors.h"
#include "screens/ListRequest.h"
#include "screens/Screen.h"
#include "screens/StackNavigator.h"

#include <QCoroTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// The smallest concrete Screen the tests can drive. It counts start() calls and takes its leave
// question from a public field, so one test can have screens with and without a question. The
// empty default means that leaving asks nothing.
class ProbeScreen : public Screen {
    Q_OBJECT
public:
    using Screen::Screen;
    // Failures of launched operations are logged behind this title, so the expected log lines
    // below begin with "Prov : ".
    QString title() const override { return QStringLiteral("Prov"); }
    QString page() const override { return QStringLiteral("ProbePage"); }
    QString leaveQuestion() const override { return question; }
    int starts = 0;
    QString question;

    // Static, so the coroutine keeps no pointer to a screen: one test deletes the screen while
    // this is still waiting. The text is taken by value because the coroutine resumes after the
    // caller's temporary is gone; a reference would dangle by then.
    static QCoro::Task<> failLater(QString text, int delayMs)
    {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(delayMs);
        // The timer must already be running here; awaiting a stopped one would not give the delay
        // the tests count on.
        co_await timer;
        throw MessageError(text);
    }

protected:
    void start() override { ++starts; }
};

// An answer (or, for a negative value, a failure) after a delay.
QCoro::Task<int> answerLater(int value, int delayMs)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(delayMs);
    co_await timer;
    // Checked after the wait, so a failure arrives as late as an answer would. Zero is an ordinary
    // answer; a later test uses it as the empty one.
    if (value < 0)
        throw MessageError(QStringLiteral("Nere"));
    co_return value;
}

// Returns by value on purpose: passed straight to a constructor, the set is destroyed at the end
// of that statement, and whoever kept a reference to it would be left with nothing behind it.
UiServices temporaryServices(ScriptedUi &ui)
{
    return ui.services();
}

} // namespace

// Qt Test runs the private slots in the order they stand, and a slot ending in _data supplies the
// rows for the one it is named after. Each test builds its own ScriptedUi and screens, so none
// depends on what an earlier one left.
class TestScreenFramework : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void servicesOutliveTheCallersSet()
    {
        ScriptedUi ui;
        // Built from a temporary: the screen must keep its own copy.
        ProbeScreen screen(temporaryServices(ui));
        // Writes over stack space the temporary may have used. A screen that had kept a reference
        // would then be likely to read changed values instead of passing by luck on the old ones.
        int clobber[64];
        std::fill(std::begin(clobber), std::end(clobber), 0x55);
        Q_UNUSED(clobber);
        // The addresses are compared: the screen's set is a copy, but its pointers still lead to
        // the doubles inside ui, which must therefore outlive the screen. The cast gives both
        // sides the same type, which QCOMPARE needs.
        QCOMPARE(screen.ui().messages, static_cast<MessageService *>(&ui.messages));
        screen.ui().messages->show(QStringLiteral("hej"));
        QCOMPARE(ui.messages.messages, QStringList{QStringLiteral("hej")});
    }

    // The same rule is checked for the scripted navigator and for the real StackNavigator: opening
    // a screen starts it, and neither a repeated begin() nor a screen laid on top starts it again.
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
        // Closed before the navigator sees it, so open() meets a screen that is already finished.
        closedFirst->markClosed();
        auto never = stack.open(closedFirst);
        QCOMPARE(closedFirst->starts, 0); // a screen closed before it was shown never starts
    }

    // Going back asks first only when the screen says leaving loses something; only
    // "Lämna" closes it then.
    void goingBackAsksWhenLeavingLosesSomething()
    {
        ScriptedUi ui;
        StackNavigator stack;
        stack.setRoot(new ProbeScreen(ui.services()));
        auto *plain = new ProbeScreen(ui.services());
        auto plainShown = stack.open(plain);
        // The question is empty, so the depth falls from 2 to 1 within the call and can be
        // compared without waiting.
        stack.back();
        QCOMPARE(stack.depth(), 1);
        QVERIFY(ui.dialogs.requests.isEmpty());

        auto *edited = new ProbeScreen(ui.services());
        edited->question = QStringLiteral("Ändringarna försvinner.");
        auto editedShown = stack.open(edited);
        // Answers are handed over before the dialog opens. nullopt stands for a dialog that was
        // dismissed, and a map, even an empty one, for one that was accepted.
        ui.dialogs.answer(std::nullopt);
        stack.back();
        QTRY_COMPARE(ui.dialogs.requests.size(), 1);
        QCOMPARE(ui.dialogs.requests.first().args.value("title").toString(), QStringLiteral("Lämna utan att spara?"));
        QCOMPARE(ui.dialogs.requests.first().args.value("text").toString(), edited->question);
        QCOMPARE(ui.dialogs.requests.first().args.value("acceptLabel").toString(), QStringLiteral("Lämna"));
        // The refusal needs time to take effect. Checked at once, the depth would be 2 even if the
        // screen were about to close.
        QTest::qWait(20);
        QCOMPARE(stack.depth(), 2);
        QVERIFY(!edited->isClosed());

        ui.dialogs.answer(QVariantMap());
        stack.back();
        // With a question in between, closing happens after back() has returned, so this depth is
        // waited for, unlike that of the plain screen.
        QTRY_COMPARE(stack.depth(), 1);
    }

    void launchedFailuresAreShownAndLogged()
    {
        ScriptedUi ui;
        ProbeScreen screen(ui.services());
        // Registered before the launch, and a check in itself: Qt Test fails the function if an
        // ignored message never comes.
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
            // The 20 ms leave time to delete the screen while the operation is still under way.
            screen->launch(ProbeScreen::failLater(QStringLiteral("sent"), 20));
            delete screen; // closed and gone before the failure arrives
        }
        // Waits well past the 20 ms, so the failure has arrived: the log line is expected, a
        // message to the user is not.
        QTest::qWait(80);
        QVERIFY(ui.messages.messages.isEmpty());
    }

    // A page lays out what it is given: a refusal may carry megabytes, the user reads
    // a readable start of it.
    void shownErrorsAreCut_data()
    {
        // "Exception: " is 11 characters. 289 + 11 = 300 is shown whole, while 290 + 11 = 301 is
        // cut to 300 characters and gains the "…", which makes 301 again. Cut and uncut text are
        // equally long in that row, so only the check of the last character tells them apart.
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
        // The single y marks the end of the text. When the log pattern finds it after the x's, the
        // whole message was logged and not just the start that is shown.
        const QString message = QString(messageLength - 1, u'x') + u'y';
        const bool cut = QStringLiteral("Exception: ").size() + messageLength > 300;
        // Expected only when something is cut: registering the message for a short text would fail
        // the row, as nothing is logged then.
        if (cut)
            QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^Hela feltexten: Exception: x+y$")));
        const QString shown = errorText(std::make_exception_ptr(MessageError(message)));
        QCOMPARE(shown.size(), shownLength);
        QVERIFY(shown.startsWith(QStringLiteral("Exception: xxx")));
        QCOMPARE(shown.endsWith(QChar(0x2026)), cut);
        // A std::runtime_error gets no "Exception: " in front, so here the limit applies to
        // messageLength alone. The row with 290 is therefore shown whole this time, and only the
        // ten megabytes are cut, to 300 + 1.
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
        // A registered message is used up by one log line, so it is registered again before each
        // of the three cases.
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^Fil: .*")));
        QFile missing(dir.filePath(QStringLiteral("saknas.jpg")));
        // The failed open comes first because it leaves the error in the QFile that fileErrorText
        // is then asked about.
        QVERIFY(!missing.open(QIODevice::ReadOnly));
        QCOMPARE(fileErrorText(missing), QStringLiteral("filen finns inte"));
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^Fil: .*")));
        // The folder "borta" is never created. The path does not exist here either, but the text
        // has to name the folder and not the file.
        QFile noFolder(dir.filePath(QStringLiteral("borta/bild.jpg")));
        QVERIFY(!noFolder.open(QIODevice::ReadOnly));
        QCOMPARE(fileErrorText(noFolder), QStringLiteral("mappen finns inte"));
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^Fil: .*")));
        // The path of the temporary folder itself, which exists but cannot be opened for writing
        // as a file.
        QFile folder(dir.path());
        QVERIFY(!folder.open(QIODevice::WriteOnly));
        QCOMPARE(fileErrorText(folder), QStringLiteral("det är en mapp"));
    }

    void launchedSuccessSaysNothing()
    {
        ScriptedUi ui;
        ProbeScreen screen(ui.services());
        // The lambda is a temporary, gone when the statement ends. That is harmless because it
        // captures nothing; a coroutine that read captures after a suspension would read freed
        // ones.
        screen.launch([]() -> QCoro::Task<> { co_return; }());
        // Lets the event loop run, so that a message sent late would still be seen.
        QTest::qWait(10);
        QVERIFY(ui.messages.messages.isEmpty());
    }

    // A slow answer that arrives after a newer one, or after an answer that came another
    // way, is dropped: the last started is the one shown.
    void onlyTheLastRequestIsShown()
    {
        ScriptedUi ui;
        ProbeScreen screen(ui.services());
        ListRequest<int> request;
        QSignalSpy finished(&request, &ListRequestBase::finished);
        // The first request takes 60 ms and the second 5, so the older answer comes last and must
        // not overwrite the newer.
        request.load(screen, answerLater(1, 60));
        request.load(screen, answerLater(2, 5));
        QCOMPARE(request.status(false), LoadStatus::Loading);
        runTask(request.loaded());
        QCOMPARE(request.value(), 2);
        QCOMPARE(request.status(false), LoadStatus::Ready);
        // Long enough for the 60 ms answer to arrive. The value stays 2, and finished has been
        // sent once for two loads: a dropped answer announces nothing.
        QTest::qWait(100);
        QCOMPARE(request.value(), 2);
        QCOMPARE(finished.count(), 1);

        request.load(screen, answerLater(3, 30));
        // An answer from elsewhere ends the running load at once. The 3 due after 30 ms is
        // dropped, so the value is still 7 after 60.
        request.replace(7);
        QVERIFY(!request.running());
        QTest::qWait(60);
        QCOMPARE(request.value(), 7);
        QCOMPARE(request.status(false), LoadStatus::Ready);

        // A change's answer written into the held one drops the read under way as well.
        request.load(screen, answerLater(3, 30));
        request.amend([](int &value) { value += 1; });
        QVERIFY(!request.running());
        // One each for the load that was answered, the replace and the amend. The amended value is
        // 7 + 1 = 8, not the 3 that was on its way.
        QCOMPARE(finished.count(), 3);
        QTest::qWait(60);
        QCOMPARE(request.value(), 8);
    }

    void aFailureForgetsOrKeepsTheLastAnswer_data()
    {
        QTest::addColumn<bool>("keep");
        QTest::newRow("forget") << false;
        QTest::newRow("keep") << true;
    }
    void aFailureForgetsOrKeepsTheLastAnswer()
    {
        QFETCH(bool, keep);
        ScriptedUi ui;
        ProbeScreen screen(ui.services());
        // What a failure does to the held answer is chosen when the request is made, not per load.
        ListRequest<int> request(keep ? ListRequestBase::OnFailure::Keep : ListRequestBase::OnFailure::Forget);
        request.load(screen, answerLater(4, 1));
        runTask(request.loaded());
        request.load(screen, answerLater(-1, 1));
        runTask(request.loaded());
        QCOMPARE(request.status(false), LoadStatus::Failed);
        QCOMPARE(request.error(), QStringLiteral("Exception: Nere"));
        QCOMPARE(request.hasValue(), keep);
        // Without a held answer value() gives 0, which is also a possible answer; hasValue() is
        // what tells the two apart.
        QCOMPARE(request.value(), keep ? 4 : 0);

        // The next answer clears the failure.
        request.load(screen, answerLater(0, 1));
        runTask(request.loaded());
        QVERIFY(!request.failed());
        // The request does not judge emptiness itself: the caller passes it in. Here 0 == 0 is
        // true, so the status is Empty and not Ready.
        QCOMPARE(request.status(request.value() == 0), LoadStatus::Empty);
    }

    // A quiet request (a periodic refresh) runs without showing the spinner.
    void aQuietRequestKeepsTheStatus()
    {
        ScriptedUi ui;
        ProbeScreen screen(ui.services());
        ListRequest<int> request;
        request.load(screen, answerLater(1, 1));
        runTask(request.loaded());
        // The last argument makes the load quiet: running() is true but loading() is not. The
        // status stays Ready because the first answer is still held, which is why an ordinary load
        // comes before this one.
        request.load(screen, answerLater(2, 5), true);
        QVERIFY(request.running());
        QVERIFY(!request.loading());
        QCOMPARE(request.status(false), LoadStatus::Ready);
        runTask(request.loaded());
        QCOMPARE(request.value(), 2);
    }

    // A closed screen drops the answer and whoever waits goes on; a freed one is not
    // touched when its answer arrives.
    void aClosedScreenDropsTheAnswer()
    {
        ScriptedUi ui;
        ProbeScreen screen(ui.services());
        ListRequest<int> request;
        request.load(screen, answerLater(1, 10));
        // Closed while the answer is still 10 ms away. loaded() must end even so, or runTask would
        // go on waiting for a value that is never stored.
        screen.markClosed();
        runTask(request.loaded());
        QVERIFY(!request.running());
        QVERIFY(!request.hasValue());

        // Holds the request as a member, so that deleting the screen destroys both while the
        // answer is still under way.
        struct Freed : ProbeScreen {
            using ProbeScreen::ProbeScreen;
            ListRequest<int> request;
        };
        auto *freed = new Freed(ui.services());
        freed->request.load(*freed, answerLater(1, 10));
        delete freed;
        // Runs the event loop past the 10 ms, so the answer arrives with neither the screen nor
        // its request left to receive it.
        QTest::qWait(30);
        QVERIFY(ui.messages.messages.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestScreenFramework)
#include "test_screen_framework.moc"
