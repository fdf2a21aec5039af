#include "DevServer.h"

#include <QCommandLineParser>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    // Photos are drawn with fonts; no display is needed for that.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("plocktorn-devserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Plocktornets referensserver för demo och tester"));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port on 127.0.0.1 (0 picks a free one)"), QStringLiteral("N"));
    const QCommandLineOption dbOption(QStringLiteral("db"), QStringLiteral("SQLite file; created and seeded when new"),
                                      QStringLiteral("FILE"));
    const QCommandLineOption accessOption(QStringLiteral("access-token-seconds"),
                                          QStringLiteral("Lifetime of access tokens (default 900)"),
                                          QStringLiteral("S"), QStringLiteral("900"));
    const QCommandLineOption busyOption(QStringLiteral("db-busy-ms"),
                                        QStringLiteral("Wait for a database locked elsewhere (default 2000)"),
                                        QStringLiteral("MS"), QStringLiteral("2000"));
    parser.addOptions({portOption, dbOption, accessOption, busyOption});
    parser.process(app);

    // No default port: a forgotten --port must not collide with a real server.
    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!parser.isSet(portOption) || !portOk || port > 65535) {
        std::fprintf(stderr, "plocktorn-devserver: --port N is required (0 picks a free port)\n");
        return 2;
    }
    bool secondsOk = false;
    const int accessSeconds = parser.value(accessOption).toInt(&secondsOk);
    if (!secondsOk || accessSeconds <= 0) {
        std::fprintf(stderr, "plocktorn-devserver: --access-token-seconds must be a positive number\n");
        return 2;
    }

    bool busyOk = false;
    const int busyMs = parser.value(busyOption).toInt(&busyOk);
    if (!busyOk || busyMs < 0) {
        std::fprintf(stderr, "plocktorn-devserver: --db-busy-ms must be zero or more\n");
        return 2;
    }

    plocktorn::devserver::Options options;
    options.busyMs = busyMs;
    options.port = quint16(port);
    options.dbPath = parser.value(dbOption);
    options.accessTokenSeconds = accessSeconds;
    plocktorn::devserver::DevServer server(options);
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "plocktorn-devserver: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("LISTENING http://127.0.0.1:%u\n", unsigned(server.port()));
    std::fflush(stdout);
    return app.exec();
}
