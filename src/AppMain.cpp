#include "AppMain.h"

#include "PlocktornApp.h"
#include "screens/Navigation.h"
#include "views/IconProvider.h"
#include "views/ImageCache.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>

#include <QAbstractItemModel>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>

void configureApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Plocktornet"));
    QCoreApplication::setApplicationName(QStringLiteral("Plocktornet"));
    QCoreApplication::setApplicationVersion(currentVersion());
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Plocktornet"));
    QQuickStyle::setStyle(QStringLiteral("Material"));
}

void configureEngine(QQmlEngine &engine)
{
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.addImageProvider(QStringLiteral("icon"), new IconProvider);
    FindImageProvider::installOn(&engine);
}

namespace {

bool showsScreen(QQuickItem *item, const QObject *screen)
{
    if (!item->isVisible())
        return false;
    if (item->property("screen").value<QObject *>() == screen && item->width() > 0)
        return true;
    const QList<QQuickItem *> children = item->childItems();
    return std::any_of(children.begin(), children.end(), [screen](QQuickItem *c) { return showsScreen(c, screen); });
}

// Does the scene being synchronised show what the boot decided (the first screen's
// page with its rows, or the failure page)?
bool showsBootDecision(QQuickWindow *window, PlocktornApp *root)
{
    const Bootstrap *boot = root->bootstrap();
    if (!boot || boot->phase() == Bootstrap::Phase::Loading)
        return false;
    if (boot->phase() == Bootstrap::Phase::Failed)
        return true;
    const Screen *top = boot->navigator()->top();
    if (!top || !showsScreen(window->contentItem(), top))
        return false;
    // A page with a list of latest finds (the home) counts once its rows are there.
    const auto *latest = top->property("latest").value<QAbstractItemModel *>();
    return !latest || latest->rowCount() > 0;
}

// For the start-up benchmark: prints one line when the first frame that shows the
// boot decision's screen has been drawn. The decision is taken while that very frame
// is synchronised (the GUI thread waits then), and the line is printed when the same
// frame has been swapped: never on an event that arrives later.
void reportFirstFrame(QQuickWindow *window, PlocktornApp *root)
{
    if (!window)
        return;
    struct State {
        std::atomic<bool> shows{false};
        std::atomic<bool> printed{false};
        std::atomic<int> earlier{0}; // frames swapped before the reported one
    };
    auto state = std::make_shared<State>();
    QObject::connect(
        window, &QQuickWindow::afterSynchronizing, window,
        [window, root, state] {
            if (!state->shows)
                state->shows = showsBootDecision(window, root);
        },
        Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [window, state] {
            if (!state->shows) {
                ++state->earlier;
                return;
            }
            if (state->printed.exchange(true))
                return;
            std::printf("FIRST_FRAME after %d earlier frames\n", state->earlier.load());
            std::fflush(stdout);
            // To check what the reported frame showed: a picture of the same scene.
            const QString shot = qEnvironmentVariable("PLOCKTORN_FIRST_FRAME_SHOT");
            if (!shot.isEmpty())
                QMetaObject::invokeMethod(window, [window, shot] { window->grabWindow().save(shot); });
        },
        Qt::DirectConnection);
}

} // namespace

int plocktornMain(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    configureApplication();

    QQmlApplicationEngine engine;
    configureEngine(engine);
    PlocktornApp root;
    engine.setInitialProperties({{QStringLiteral("app"), QVariant::fromValue(&root)}});
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &application, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Plocktornet/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    if (qEnvironmentVariableIsSet("PLOCKTORN_REPORT_FIRST_FRAME"))
        reportFirstFrame(qobject_cast<QQuickWindow *>(engine.rootObjects().first()), &root);
    return application.exec();
}
