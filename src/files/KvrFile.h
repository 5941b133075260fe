// Static operations on files; the class is never instantiated and keeps no state.
#pragma once

#include "base/DateTime.h"
#include "files/WriteTextOptions.h"

#include <QString>

#include <optional>

class TKvrFile
{
public:
    TKvrFile() = delete;

    // No macro expansion: the text is not necessarily a path.
    static QString PulisciNomeFile(const QString& nomefile, bool anchespazi,
                                   const QString& AltriCaratteriDaTogliere);
    // Refuses an existing target.
    static bool RenameFile(const QString& OldName, const QString& NewName);
    static bool DeleteFile(const QString& FileName);
    // A file, not a folder.
    static bool Exists(const QString& Name);
    // Read from the directory entry without opening the file; -1 when it cannot be read.
    static qint64 GetFileSize(const QString& FileName);
    // Local time with the offset in force now; 0 when there is no such file.
    static TDateTime FileDateTime(const QString& FileName);
    static TDateTime GetFileDateTime(const QString& FileName) { return FileDateTime(FileName); }
    // Lines end with CR LF. No encoding means the ANSI code page.
    static bool WriteAllText(const QString& FileNameWithPath, const QString& Contents,
                             TSetOptionsWriteText Options,
                             std::optional<TTextEncoding> Encoding = std::nullopt);
    static QString GetPrettyFileSize(qint64 filesize);
    static QString NomeFileProgressivo(const QString& nomefile, quint8 ncifre);
    static bool IsReadable(const QString& fName);
    static bool IsWritable(const QString& fName);
};
