/*
 * Cuts a form body into parts by walking from one boundary line to the next, reading each part's
 * headers and copying the bytes up to the following boundary.
 */
#include "Multipart.h"

namespace plocktorn::devserver {

namespace {

// The name must start the piece, so looking for name does not find filename. Surrounding quotes
// are removed; an absent parameter gives an empty result.
QByteArray parameter(const QByteArray &header, const QByteArray &name)
{
    for (QByteArray piece : header.split(';')) {
        piece = piece.trimmed();
        if (!piece.startsWith(name + '='))
            continue;
        QByteArray value = piece.mid(name.size() + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

} // namespace

// On false, parts may already hold those read before the error.
bool parseMultipart(const QByteArray &contentType, const QByteArray &body, QList<FormPart> *parts)
{
    if (!contentType.trimmed().toLower().startsWith("multipart/form-data"))
        return false;
    const QByteArray boundary = parameter(contentType, "boundary");
    if (boundary.isEmpty())
        return false;
    const QByteArray delimiter = "--" + boundary;
    // Text before the first boundary is skipped.
    qsizetype pos = body.indexOf(delimiter);
    if (pos < 0)
        return false;
    for (;;) {
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--")
            return true; // closing delimiter
        if (body.mid(pos, 2) != "\r\n")
            return false;
        pos += 2;
        const qsizetype headerEnd = body.indexOf("\r\n\r\n", pos);
        if (headerEnd < 0)
            return false;
        FormPart part;
        // The carriage return left by splitting at the newline is removed by trimming.
        for (const QByteArray &line : body.mid(pos, headerEnd - pos).split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray key = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (key == "content-disposition") {
                part.name = parameter(value, "name");
                part.fileName = parameter(value, "filename");
            } else if (key == "content-type") {
                part.contentType = value;
            }
        }
        // The line break before a boundary belongs to the boundary and not to the part's content.
        const qsizetype next = body.indexOf("\r\n" + delimiter, headerEnd + 4);
        if (next < 0)
            return false;
        part.body = body.mid(headerEnd + 4, next - headerEnd - 4);
        parts->append(part);
        // Steps over that line break to the boundary, whose length the loop adds first.
        pos = next + 2;
    }
}

} // namespace plocktorn::devserver
