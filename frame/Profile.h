// Settings files with the semantics the dialogs rely on (PVSet.ini and the scheme lists).
#pragma once

#include "pvframe_export.h"

#include <QString>

// Integer read: the default when the file, section or key is missing; 0 when the value is not a
// number; the leading digits otherwise, a leading minus giving a negative number.
PVFRAME_EXPORT int ProfileGetInt(const QString& path, const QString& section, const QString& key, int defaultValue);
// Text read: the default when missing; cut to maxLength characters (maxLength < 0: no cut).
PVFRAME_EXPORT QString ProfileGetString(const QString& path, const QString& section, const QString& key,
                         const QString& defaultValue, int maxLength = -1);
// Write: creates the file (and section) when needed and keeps every other section and key.
// Returns false on failure; callers that must ignore failures simply do.
PVFRAME_EXPORT bool ProfileWriteString(const QString& path, const QString& section, const QString& key, const QString& value);
PVFRAME_EXPORT bool ProfileWriteInt(const QString& path, const QString& section, const QString& key, int value);

// The running executable's directory, ending in "/".
PVFRAME_EXPORT QString ProgramDirectory();
// The settings file of the modules: the program directory followed by "PVSet.ini".
PVFRAME_EXPORT QString SettingsFilePath();
// Overrides the directory (tests and the host's own choice); empty restores the default.
PVFRAME_EXPORT void SetProgramDirectoryOverride(const QString& dir);

// A stored column width: below 10 gives 10, above maximum gives maximum (signed comparison).
PVFRAME_EXPORT int ClampColumnWidth(int value, int maximum);
