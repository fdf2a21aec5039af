#pragma once

// A stored (uncompressed) ZIP archive, written by hand: Qt has no public ZIP writer.

#include <QByteArray>
#include <QList>
#include <QString>

namespace plocktorn::devserver {

struct ZipEntry {
    QString name; // UTF-8 in the archive
    QByteArray data;
};

quint32 crc32(const QByteArray &data);
QByteArray storedZip(const QList<ZipEntry> &entries);

} // namespace plocktorn::devserver
