// The reference point of the start-up benchmark: the smallest Qt Quick Controls
// window with the same style and size as the app.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

#include <atomic>
#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    // Compiled ahead of time like the app's own QML, so both start on equal terms.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/PlocktornBench/MinimalWindow.qml")));
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window)
        return 1;
    // Reported from the frame itself, like the app's report.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [] {
            static std::atomic<bool> reported{false};
            if (reported.exchange(true))
                return;
            std::printf("FIRST_FRAME\n");
            std::fflush(stdout);
        },
        Qt::DirectConnection);
    return app.exec();
}
