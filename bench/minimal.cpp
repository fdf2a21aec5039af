// The reference point of the start-up benchmark: the smallest Qt Quick Controls
// window with the same style and size as the app.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    engine.loadData(R"(
        import QtQuick
        import QtQuick.Controls
        import QtQuick.Controls.Material
        ApplicationWindow {
            width: 1280; height: 720; visible: true; title: "Minimal"
            Material.theme: Material.Light
            Column {
                anchors.centerIn: parent
                spacing: 12
                Label { text: "Minimal"; font.pixelSize: 30 }
                TextField { width: 320; placeholderText: "Text" }
                Button { text: "OK"; highlighted: true }
            }
        })");
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window)
        return 1;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [] {
        static bool reported = false;
        if (reported)
            return;
        reported = true;
        std::printf("FIRST_FRAME\n");
        std::fflush(stdout);
    });
    return app.exec();
}
