/*
 * Hands the caller's path back unchanged; no expansion takes place.
 */
#include "util/PathArgument.h"

QString ExpandPathArgument(const QString& path)
{
    return path;
}
