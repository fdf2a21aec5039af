#pragma once

#include "platform/Clipboard.h"

// Test double: keeps the last text.
class RecordingClipboard : public Clipboard {
public:
    void setText(const QString &value) override { text = value; }
    QString text;
};
