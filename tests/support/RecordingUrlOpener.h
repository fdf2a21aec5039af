#pragma once

#include "platform/UrlOpener.h"

#include <QList>

// Test double: records the addresses instead of opening them; `refuses` stands for a
// desktop without a browser.
class RecordingUrlOpener : public UrlOpener {
public:
    bool open(const QUrl &url) override
    {
        opened.append(url);
        return !refuses;
    }
    QList<QUrl> opened;
    bool refuses = false;
};
