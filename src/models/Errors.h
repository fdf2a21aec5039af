#pragma once

#include "Export.h"

#include <QLoggingCategory>
#include <QString>

#include <exception>
#include <stdexcept>

// Every failure the app shows carries a text form; screens display that text.
class PLOCKTORN_EXPORT AppError : public std::exception {
public:
    explicit AppError(QString text) : m_text(std::move(text)), m_utf8(m_text.toUtf8()) {}
    virtual QString text() const { return m_text; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_text;
    QByteArray m_utf8;
};

// The server refused a request (or a screen refused input on its behalf).
class PLOCKTORN_EXPORT MessageError : public AppError {
public:
    explicit MessageError(const QString &message)
        : AppError(QStringLiteral("Exception: ") + message), m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

// No connection, a refused TLS handshake, a broken transfer.
class PLOCKTORN_EXPORT NetworkError : public AppError {
public:
    using AppError::AppError;
};

// No answer within the time the operation allows.
class PLOCKTORN_EXPORT TimeoutError : public NetworkError {
public:
    using NetworkError::NetworkError;
};

// An answer that is not of the shape the operation relies on.
class PLOCKTORN_EXPORT ShapeError : public AppError {
public:
    explicit ShapeError(const QString &what) : AppError(QStringLiteral("Oväntat svar från servern: ") + what) {}
};

// The preference store or the secure credential store failed.
class PLOCKTORN_EXPORT StoreError : public AppError {
public:
    using AppError::AppError;
};

// What the user is not shown of a failure: Qt's English reasons, the whole of a text
// that was cut ("plocktorn.errors", on by default, at info level).
PLOCKTORN_EXPORT const QLoggingCategory &lcErrorDetail();

// The longest failure text a page or a short message shows: a longer one is cut to
// this many characters and "…" (a refusal may carry megabytes).
constexpr qsizetype shownErrorLength = 300;

// The text form of any failure caught by a screen, cut to shownErrorLength; the whole
// text goes to the log.
PLOCKTORN_EXPORT QString errorText(std::exception_ptr error);
PLOCKTORN_EXPORT QString errorText(const std::exception &error);

class QJsonParseError;
// Why a text is not JSON, in Swedish ("otillåtet värde vid position 0"); Qt's English
// reason goes to the log.
PLOCKTORN_EXPORT QString jsonParseReason(const QJsonParseError &error);

class QFileDevice;
// Why a file could not be opened, read or written, in Swedish ("filen finns inte");
// Qt's English reason goes to the log.
PLOCKTORN_EXPORT QString fileErrorText(const QFileDevice &file);
