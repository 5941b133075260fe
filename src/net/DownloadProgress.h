// How far the running download has come, for a face that draws it. One hook per process, like
// the message pump: the transfer calls it often, so the face decides how often to draw.
#pragma once

#include <QtGlobal>

#include <functional>

// received and total are bytes of the body; total is 0 while the server has not said it.
using TDownloadProgressHook = std::function<void(qint64 received, qint64 total)>;

// An empty hook removes the one installed.
void SetDownloadProgressHook(TDownloadProgressHook hook);
void ReportDownloadProgress(qint64 received, qint64 total);
