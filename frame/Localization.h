// The program speaks Chinese throughout: Qt's own dialogs and the system's error phrases too.
#pragma once

#include "pvframe_export.h"

#include <QString>

// Loads Qt's own Simplified Chinese translations (file, print and preview dialogs, standard
// buttons) into the application. false when the translation files are not installed.
PVFRAME_EXPORT bool InstallQtChineseTranslations();

// The common English phrases of the system and the database ("No such file or directory",
// "database is locked", ...) put in Chinese; the rest of the text, which may add detail such
// as a path, stays as it is.
PVFRAME_EXPORT QString LocalizeSystemPhrases(const QString& text);
