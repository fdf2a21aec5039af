#pragma once

#include "Export.h"
#include "models/Errors.h"

#include <QString>
#include <QUrl>

// Plain http:// would carry the password and both tokens in the clear, so it is
// allowed only to this computer (the reference server runs there). Returns the
// refusal to show, or an empty text when the address may be used.
PLOCKTORN_EXPORT QString plainHttpRefusal(const QUrl &address);

// Raised before anything is sent to an address that plainHttpRefusal refuses.
class PLOCKTORN_EXPORT InsecureAddressError : public AppError {
public:
    using AppError::AppError;
};
