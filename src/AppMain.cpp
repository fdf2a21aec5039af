#include "AppMain.h"

#include "PlocktornApp.h"
#include "views/ImageCache.h"

#include <cstdio>
#include <memory>

#include <QGuiApplication>
#include <QQmlApplicationEngine>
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
    FindImageProvider::installOn(&engine);
}

namespace {

// For the start-up benchmark: prints one line once the first screen after the boot
// decision has been drawn.
void reportFirstFrame(QQuickWindow *window, PlocktornApp *root)
{
    if (!window)
        return;
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [root, connection] {
        if (root->bootstrap()->phase() == Bootstrap::Phase::Loading)
            return;
        QObject::disconnect(*connection);
        std::printf("FIRST_FRAME\n");
        std::fflush(stdout);
    });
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
