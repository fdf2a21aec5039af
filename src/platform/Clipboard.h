/*
 * Puts text on the clipboard behind an interface, so that callers depend on setText and not on the
 * system.
 */
#pragma once

#include "Export.h"

#include <QString>

// The system clipboard, text only.
class PLOCKTORN_EXPORT Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void setText(const QString &text) = 0;
};

class PLOCKTORN_EXPORT SystemClipboard : public Clipboard {
public:
    void setText(const QString &text) override;
};
