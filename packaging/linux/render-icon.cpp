// Renders the program's SVG icon as a square PNG of one size, for the hicolor theme.
//   plocktorn-render-icon ICON.svg SIZE OUT.png

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const int size = argc == 4 ? QByteArray(argv[2]).toInt() : 0;
    QSvgRenderer svg(argc == 4 ? QString::fromLocal8Bit(argv[1]) : QString());
    if (size <= 0 || !svg.isValid()) {
        std::fprintf(stderr, "usage: plocktorn-render-icon ICON.svg SIZE OUT.png\n");
        return 2;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter);
    painter.end();
    return image.save(QString::fromLocal8Bit(argv[3]), "PNG") ? 0 : 1;
}
