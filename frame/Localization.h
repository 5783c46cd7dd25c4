// The program speaks Chinese throughout: Qt's own dialogs and the system's error phrases too.
#pragma once

#include "pvframe_export.h"

#include <QString>

// Makes the program's locale Simplified Chinese unless the user's is Chinese already, so that
// Qt's own texts (calendar, dates, file and print dialogs, standard buttons) are Chinese on any
// machine, and loads Qt's translations for it; Qt's widget dialogs are used throughout, as a
// desktop's own dialog would speak the desktop's language. Call once the application object
// exists, before any window. false when the translation files are not installed.
PVFRAME_EXPORT bool UseChineseLocale();

// The common English phrases of the system and the database ("No such file or directory",
// "database is locked", ...) put in Chinese; the rest of the text, which may add detail such
// as a path, stays as it is.
PVFRAME_EXPORT QString LocalizeSystemPhrases(const QString& text);
