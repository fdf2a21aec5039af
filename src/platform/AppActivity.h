#pragma once

#include "Export.h"

#include <QObject>

// Tells when the app returns to the foreground (its window becomes active again, for
// example after the user has been in the browser). Going to the background is not told.
class PLOCKTORN_EXPORT AppActivity : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void returnedToForeground();
};

// The toolkit's application state: every change to active is a return.
class PLOCKTORN_EXPORT GuiAppActivity : public AppActivity {
    Q_OBJECT
public:
    explicit GuiAppActivity(QObject *parent = nullptr);
};
