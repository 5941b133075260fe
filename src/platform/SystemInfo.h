// The system queries behind the path macros: environment, special folders, machine facts and
// the running program's own path, each keeping the contract of its Windows original.
#pragma once

#include <QString>

// Expands every %NAME% whose NAME (matched without regard to case) is in the environment;
// other %...% stay as written. TEMP, TMP, USERPROFILE, USERNAME, COMPUTERNAME, ProgramFiles
// and ProgramW6432 have defaults when the environment lacks them. No length limit.
QString ExpandEnvironmentText(const QString& text);

enum class TSpecialFolder
{
    LocalAppData, // XDG data home
    AppData,      // XDG config home
    DesktopDirectory,
    Personal,        // the documents folder
    CommonAppData,   // /var/lib
    CommonDocuments, // XDG state home: per user, so always writable and never shared
    ProgramFiles,    // /opt
    System           // /usr/bin
};

// Empty text when the folder cannot be told; with trailing set, "/" is added.
QString GetSpecialFolder(TSpecialFolder id, bool trailing);
// The per-program folder "Palvorex/<program path>" below a special folder; empty when it
// cannot be made.
QString GetLocalDataFolder(TSpecialFolder id, bool trailing, bool create);

QString GetMachineName();
QString GetLoginName();
// The domain part of this host's canonical name; empty when there is none.
QString GetDnsDomain();
// The first IPv4 address of an interface that is up and not loopback, else of the host name.
QString GetIPAddress();
// There are no drive letters: the root of the file system, "/".
QString GetSystemDrive();
// The file-system id of the system drive as XXXX-XXXX; 0000-0000 when it cannot be read.
QString GetDiskSerial();
QString FormatVolumeSerial(quint32 serial);

// The running program's folder with a trailing "/", and its file name.
QString GetProgramFolder();
QString GetProgramFileName();
// Makes the program look as if it ran from path; an empty path restores the real one.
void SetProgramPathForTesting(const QString& path);
