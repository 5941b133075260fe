// Expansion of the %...% macros that every path setting may hold.
#pragma once

#include <QString>

// Environment variables first, then the program's own macros (folders, machine facts,
// ServerDir and LocalDir, date and time). A text without "%" comes back unchanged, and a
// macro nobody knows stays as written.
QString ExpandPathMacros(const QString& text);
