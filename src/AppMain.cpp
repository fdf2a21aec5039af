#include "AppMain.h"

#include "PlocktornApp.h"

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
}

int plocktornMain(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    configureApplication();

    QQmlApplicationEngine engine;
    configureEngine(engine);
    PlocktornApp root;
    engine.setInitialProperties({{QStringLiteral("app"), QVariant::fromValue(&root)}});
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &application,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Plocktornet/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    return application.exec();
}
