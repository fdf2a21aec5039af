/*
 * Builds a ZIP archive in memory with its entries stored uncompressed. storedZip makes one pass
 * over the entries, writing local headers and data to the archive while it collects the matching
 * central directory records in a second buffer, which is appended at the end before the closing
 * record. crc32 supplies the checksum that both kinds of header carry.
 */
#include "Zip.h"

#include <QDataStream>
#include <QDateTime>
#include <QIODevice>

#include <array>

namespace plocktorn::devserver {

quint32 crc32(const QByteArray &data)
{
    // Built once, on the first call: a slot holds the result of eight shift steps for its byte
    // value, so the loop below needs one lookup per byte.
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data)
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

QByteArray storedZip(const QList<ZipEntry> &entries)
{
    const QDateTime now = QDateTime::currentDateTime();
    // Seconds are halved to fit five bits: 13:45:30 packs as 13<<11 | 45<<5 | 15, which is 28079.
    const quint16 dosTime = quint16((now.time().hour() << 11) | (now.time().minute() << 5) | (now.time().second() / 2));
    const quint16 dosDate = quint16(((now.date().year() - 1980) << 9) | (now.date().month() << 5) | now.date().day());
    constexpr quint16 kUtf8Names = 0x0800;

    QByteArray archive;
    QByteArray directory;
    QDataStream out(&archive, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    QDataStream dir(&directory, QIODevice::WriteOnly);
    dir.setByteOrder(QDataStream::LittleEndian);

    for (const ZipEntry &entry : entries) {
        const QByteArray name = entry.name.toUtf8();
        const quint32 crc = crc32(entry.data);
        const quint32 size = quint32(entry.data.size());
        // Taken before the local header is written, because the directory record must point at
        // that header's first byte; the first entry gets 0.
        const quint32 offset = quint32(archive.size());
        out << quint32(0x04034b50) << quint16(20) << kUtf8Names << quint16(0) << dosTime << dosDate << crc << size
            << size << quint16(name.size()) << quint16(0);
        out.writeRawData(name.constData(), int(name.size()));
        out.writeRawData(entry.data.constData(), int(entry.data.size()));

        dir << quint32(0x02014b50) << quint16(20) << quint16(20) << kUtf8Names << quint16(0) << dosTime << dosDate
            << crc << size << size << quint16(name.size()) << quint16(0) << quint16(0) << quint16(0) << quint16(0)
            << quint32(0) << offset;
        dir.writeRawData(name.constData(), int(name.size()));
    }
    const quint32 directoryOffset = quint32(archive.size());
    out.writeRawData(directory.constData(), int(directory.size()));
    out << quint32(0x06054b50) << quint16(0) << quint16(0) << quint16(entries.size()) << quint16(entries.size())
        << quint32(directory.size()) << directoryOffset << quint16(0);
    return archive;
}

} // namespace plocktorn::devserver
