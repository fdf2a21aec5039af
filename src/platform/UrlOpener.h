#pragma once

#include "Export.h"

#include <QList>
#include <QUrl>

// Opens a web page in the user's browser.
class PLOCKTORN_EXPORT UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // False when no browser took it.
    virtual bool open(const QUrl &url) = 0;
};

// The desktop's default browser.
class PLOCKTORN_EXPORT DesktopUrlOpener : public UrlOpener {
public:
    bool open(const QUrl &url) override;
};
