// Reading a small file whole, bounded: a folder, a device, a pipe or a socket is refused without
// being opened for long, and a file larger than the limit is refused without being read.
#pragma once

#include "pvframe_export.h"

#include <QByteArray>
#include <QString>

// The whole of the regular file at path when it holds at most maxBytes; false with the reason in
// Chinese (without the path) otherwise.
PVFRAME_EXPORT bool ReadRegularFile(const QString& path, qint64 maxBytes, QByteArray& data, QString& error);
