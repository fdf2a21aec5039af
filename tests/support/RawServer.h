#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QTcpServer;
class QTcpSocket;

// A loopback peer that answers every connection with scripted bytes, for faults an
// HTTP server never makes: broken framing, bodies cut short, resets, and stalls at
// any point of an exchange (before the answer, inside it, or while a body uploads).
class RawServer : public QObject {
    Q_OBJECT
public:
    struct Step {
        int delayMs = 0; // wait this long, then write the bytes
        QByteArray bytes;
    };
    enum class End {
        Close, // an orderly close (FIN)
        Reset, // a reset (RST): the connection breaks
        Hold, // stay open and silent
    };
    struct Script {
        QList<Step> steps;
        End end = End::Close;
        // false: stop reading once the request head is in, so an upload stalls.
        bool readBody = true;
    };

    explicit RawServer(Script script, QObject *parent = nullptr);
    ~RawServer() override;

    QString baseUrl() const; // "http://127.0.0.1:{port}"
    int connections() const { return m_connections; }
    QByteArray received() const { return m_received; } // every byte read, all connections

    // A whole HTTP/1.1 head with the given status line tail and header lines.
    static QByteArray head(const QByteArray &status, const QList<QByteArray> &headerLines);

private:
    void serve(QTcpSocket *socket);
    void play(QPointer<QTcpSocket> socket, qsizetype step);

    Script m_script;
    QTcpServer *m_server;
    int m_connections = 0;
    QByteArray m_received;
};
