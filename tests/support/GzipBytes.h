// Gzip data in memory, for fixtures that serve or decompress published copies.
#pragma once

#include <QByteArray>

// One member, best compression; empty on failure.
QByteArray GzipCompress(const QByteArray& data);
