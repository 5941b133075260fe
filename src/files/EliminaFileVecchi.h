// Removal of the files (and optionally the empty folders) of a folder older than an age.
#pragma once

#include <QString>

// age in days; timeLimitSeconds -1 (or 0) for none. Answers how many files and folders were
// removed; 0 for an empty, missing or unwritable folder. Links are removed as links, never
// followed; a folder is removed only when empty.
int EliminaFileVecchi(const QString& folder, const QString& mask, bool inSubFolders, double age,
                      bool removeOldFolders, qint64 timeLimitSeconds);
