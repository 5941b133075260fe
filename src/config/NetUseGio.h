// The connection service on Linux desktops: the share is mounted through GIO ("gio mount").
#pragma once

#include "config/NetUse.h"

// "//server/share" becomes smb://server/share/. The credentials go to gio on its standard
// input, never on a command line. There are no drive letters, so a local name is refused, and
// nobody is ever prompted: gio reads the answers it is given.
class TGioNetUseService : public TNetUseService
{
public:
    int AddConnection(const TNetResource& resource, const QString& password,
                      const QString& userName, bool interactive) override;
};

// "smb://server/share/" for "//server/share"; empty for any other text.
QString SmbUriFromShareRoot(const QString& shareRoot);
// The answers gio mount asks for, one a line: user, domain, password. "DOMAIN\user" is split.
QByteArray GioMountAnswers(const QString& userName, const QString& password);
// The service result code for what gio reported on its error output and, where it asks for
// credentials, on its standard output.
int NetUseCodeFromGio(int exitCode, const QString& errorOutput, const QString& promptOutput = {});
