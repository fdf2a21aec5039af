#pragma once

#include "services/ApiService.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>

// The photo upload's own transport: libcurl on the UI thread's event loop. Qt's HTTP
// sender hands the socket 16 KiB at a time with a wake-up of its thread per piece,
// which halves the speed of a large body on a fast network; libcurl writes large
// pieces from this thread. Everything else goes through Qt.
//
// Sends a POST whose multipart/form-data body has one part: the field "file" named by
// the file's name, of type application/octet-stream, with the file's bytes read from
// disk as they go out (its length is known, so the request
// carries a Content-Length). The bounds and failures are those of every other
// transfer. The caller has checked the address; a file that cannot be opened fails here.
QCoro::Task<HttpResponse> postFile(ApiService::TransferBounds bounds, QUrl url, HeaderPairs headers, QString path,
                                   std::function<void(qint64 sent, qint64 total)> progress);
