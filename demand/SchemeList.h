// The scheme list of a database: SchemeItem, the list file in Data/ and its reading and writing, as plain code.
#pragma once

#include "demand_export.h"

#include <QString>
#include <vector>

// One entry of the scheme list.
struct SchemeItem {
    QString sPath;
    QString sCaption;
};

// hostDir + "Data/" + the database identifier made safe as one file name + ".dpr".
DEMAND_EXPORT QString SchemeListFilePath(const QString& hostDir, const QString& databaseId);

// Entries of sections No0 .. No(Sum-1) whose "Exist" is not 0; a missing caption reads as
// missingCaption. Captions and paths are cut to 254 characters.
DEMAND_EXPORT std::vector<SchemeItem> ReadSchemeList(const QString& path, const QString& missingCaption);

// True when two listed paths name one file (the same absolute path, or the same file reached
// through a link).
DEMAND_EXPORT bool SameSchemeFile(const QString& a, const QString& b);

// "Sum" and each entry at its index; sections above the new count stay and are ignored when
// read. Creates the Data folder when it is missing; false with an explanation when the file
// still cannot be written.
DEMAND_EXPORT bool WriteSchemeList(const QString& path, const std::vector<const SchemeItem*>& items, QString* error);

// A caption or path as it stands in the list file: text a settings line would not carry
// (line breaks, a leading "=", surrounding blanks or quotes) is written percent-encoded behind
// a marker, so every value reads back as written.
DEMAND_EXPORT QString EncodeSchemeListValue(const QString& value);
DEMAND_EXPORT QString DecodeSchemeListValue(const QString& stored);
