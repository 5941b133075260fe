// The list of a folder's files with their modification times that client programs read at
// start-up instead of scanning the folder over the network.
#pragma once

#include "remote/ElencoFormat.h"

#include <QString>

// The files a full rebuild lists, in the search's order: hidden entries and every file named
// ElencoFileDisponibili.txt are left out, and so are names holding control characters, which
// the line format cannot carry. folder ends with "/".
QList<REC_Info_File> ElencoFolderFiles(const QString& folder);

// Rebuilds the list of folder (empty: the configured ServerDir), or refreshes the entry of
// singleFile (a path relative to folder), then copies the folder to RemoteServerDir when one
// is configured. True when the list file was written.
bool AggiornaElencoFileDisponibili(const QString& folder, const QString& singleFile = QString());
