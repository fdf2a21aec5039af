/*
 * Turns the command line into an Options value, starts the reference server with it and then runs
 * the Qt event loop. The numeric options are checked before the server object is built, so a bad
 * value ends the process with exit code 2 before any server work has begun; a server that fails to
 * start gives 1. Errors go to stderr, while a successful start prints one LISTENING line with the
 * port on stdout.
 */
#include "DevServer.h"

#include <QCommandLineParser>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    // Photos are drawn with fonts; no display is needed for that.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform plugin is chosen inside this constructor, so QT_QPA_PLATFORM has to be in the
    // environment before it runs.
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
    // The HTTP limits and down times take both their help text and their default value from this
    // object, so a changed default in Options shows up in both. The token lifetime, busy wait and
    // time scale have their defaults written as literals here.
    const plocktorn::devserver::Options defaults;
    const QCommandLineOption idleOption(
        QStringLiteral("http-idle-ms"),
        QStringLiteral("Close a connection silent this long (default %1)").arg(defaults.http.idleTimeoutMs),
        QStringLiteral("MS"), QString::number(defaults.http.idleTimeoutMs));
    const QCommandLineOption requestOption(
        QStringLiteral("http-request-ms"),
        QStringLiteral("A request must arrive whole within this (default %1)").arg(defaults.http.requestTimeoutMs),
        QStringLiteral("MS"), QString::number(defaults.http.requestTimeoutMs));
    const QCommandLineOption connectionsOption(
        QStringLiteral("max-connections"),
        QStringLiteral("Open connections at most (default %1)").arg(defaults.http.maxConnections), QStringLiteral("N"),
        QString::number(defaults.http.maxConnections));
    // The limit is kept in bytes but given in MiB: shifting by 20 turns 536870912 into 512.
    const QCommandLineOption bufferedOption(QStringLiteral("max-buffered-mb"),
                                            QStringLiteral("Request bytes held over all connections (default %1)")
                                                .arg(defaults.http.maxBufferedTotal >> 20),
                                            QStringLiteral("MB"),
                                            QString::number(defaults.http.maxBufferedTotal >> 20));
    const QCommandLineOption restartOption(
        QStringLiteral("restart-down-ms"),
        QStringLiteral("The API's down time after a service restart (default %1)").arg(defaults.restartDownMs),
        QStringLiteral("MS"), QString::number(defaults.restartDownMs));
    const QCommandLineOption shutdownOption(
        QStringLiteral("shutdown-down-ms"),
        QStringLiteral("How long the computer stays off after a shutdown (default %1)").arg(defaults.shutdownDownMs),
        QStringLiteral("MS"), QString::number(defaults.shutdownDownMs));
    const QCommandLineOption scaleOption(
        QStringLiteral("time-scale"),
        QStringLiteral("Multiplies the simulated jobs' durations and the shutdown's waits (default 1)"),
        QStringLiteral("F"), QStringLiteral("1"));
    const QCommandLineOption logOption(QStringLiteral("log-requests"),
                                       QStringLiteral("Prints method, path and status of each request on stderr"));
    parser.addOptions({portOption, dbOption, accessOption, busyOption, idleOption, requestOption, connectionsOption,
                       bufferedOption, restartOption, shutdownOption, scaleOption, logOption});
    // Handles --help and unknown options by ending the process itself, so the code below runs only
    // after a successful parse.
    parser.process(app);

    // No default port: a forgotten --port must not collide with a real server.
    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    // The upper bound protects the narrowing to quint16 further down: 65536 would wrap to 0 and
    // silently pick a free port.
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
    // Zero is accepted here, unlike for the token lifetime: it means not waiting for a lock at
    // all.
    if (!busyOk || busyMs < 0) {
        std::fprintf(stderr, "plocktorn-devserver: --db-busy-ms must be zero or more\n");
        return 2;
    }

    plocktorn::devserver::Options options;
    options.busyMs = busyMs;
    // Writes to *value even when parsing fails (toInt then gives 0), so the caller must stop on
    // false.
    const auto positive = [&parser](const QCommandLineOption &option, int *value) {
        bool valid = false;
        *value = parser.value(option).toInt(&valid);
        if (valid && *value > 0)
            return true;
        std::fprintf(stderr, "plocktorn-devserver: --%s must be a positive number\n",
                     qPrintable(option.names().constFirst()));
        return false;
    };
    int bufferedMb = 0;
    // The chain stops at the first bad option, so one message is printed. The buffer size goes to
    // a local because it still has to be converted to bytes.
    if (!positive(idleOption, &options.http.idleTimeoutMs) || !positive(requestOption, &options.http.requestTimeoutMs)
        || !positive(connectionsOption, &options.http.maxConnections) || !positive(bufferedOption, &bufferedMb)
        || !positive(restartOption, &options.restartDownMs) || !positive(shutdownOption, &options.shutdownDownMs))
        return 2;
    bool scaleOk = false;
    options.timeScale = parser.value(scaleOption).toDouble(&scaleOk);
    // Fractions are allowed: 0.5 halves the simulated durations, and 100 is the largest factor
    // accepted.
    if (!scaleOk || options.timeScale <= 0 || options.timeScale > 100) {
        std::fprintf(stderr, "plocktorn-devserver: --time-scale must be a number above 0 and at most 100\n");
        return 2;
    }
    // Widened before the shift, since 2048 << 20 is 2147483648, one more than a 32-bit int can
    // hold.
    options.http.maxBufferedTotal = qint64(bufferedMb) << 20;
    options.port = quint16(port);
    // Without --db this is an empty string, which Store::open takes as a fresh database in memory.
    options.dbPath = parser.value(dbOption);
    options.accessTokenSeconds = accessSeconds;
    options.logRequests = parser.isSet(logOption);
    // Declared after app, so it is destroyed first, while the application object still exists.
    plocktorn::devserver::DevServer server(options);
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "plocktorn-devserver: %s\n", qPrintable(error));
        return 1;
    }
    // Asks the server for the port rather than using options.port, which is still 0 when a free
    // one was requested.
    std::printf("LISTENING http://127.0.0.1:%u\n", unsigned(server.port()));
    // Stdout is usually block-buffered when piped, and exec() blocks, so without the flush a
    // script waiting for this line could hang.
    std::fflush(stdout);
    return app.exec();
}
