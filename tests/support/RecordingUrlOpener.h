#pragma once

#include "platform/UrlOpener.h"

#include <QList>

// Test double: records the addresses instead of opening them.
class RecordingUrlOpener : public UrlOpener {
public:
    bool open(const QUrl &url) override
    {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};
