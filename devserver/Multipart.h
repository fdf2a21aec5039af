#pragma once

// Minimal multipart/form-data reader: enough for one or more file fields.

#include <QByteArray>
#include <QList>

namespace plocktorn::devserver {

struct FormPart {
    QByteArray name;
    QByteArray fileName;
    QByteArray contentType;
    QByteArray body;
};

// False when the content type has no boundary or the body is not well formed.
bool parseMultipart(const QByteArray &contentType, const QByteArray &body, QList<FormPart> *parts);

} // namespace plocktorn::devserver
