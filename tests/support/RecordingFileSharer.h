#pragma once

#include "models/Errors.h"
#include "platform/FileShare.h"

#include <QFile>

// Test double: records each share with the files' contents as they were handed over.
class RecordingFileSharer : public FileSharer {
public:
    struct Share {
        QStringList paths;
        QList<QByteArray> contents;
        QString text;
    };
    QString share(const QStringList &paths, const QString &text) override
    {
        if (!refusal.isEmpty())
            throw AppError(refusal);
        Share record{paths, {}, text};
        for (const QString &path : paths) {
            QFile file(path);
            record.contents.append(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
        }
        shares.append(record);
        return note;
    }
    QList<Share> shares;
    QString note;
    // When set, every share fails with this text.
    QString refusal;
};
