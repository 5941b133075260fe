// Copying or mirroring a folder to or from a remote through rclone.
#pragma once

#include <QString>
#include <QStringList>

// rclone under the common application data folder first, then the one on PATH; empty when
// neither exists.
QString RCloneProgramPath();

// mode "copy" (also when blank) or "sync", without regard to case; exactly one of source and
// destination must be a cloud folder. result takes a code of remote/RCloneScript.h; messages
// (may be null) is cleared and receives the user-readable errors. Never throws for them.
void Sincronizza_Dir_RClone(const QString& mode, const QString& source, const QString& destination,
                            const QString& parameters, const QString& extraLine, bool verify,
                            int& result, QStringList* messages);
