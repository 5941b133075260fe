// The one place the file layer turns a caller's path text into the path it works on.
#pragma once

#include <QString>

QString ExpandPathArgument(const QString& path);
