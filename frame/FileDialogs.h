// The program's file dialogs: Qt's own, with the sizes, types and dates of the files in the
// program's locale (Qt's file model writes them in the system's).
#pragma once

#include "pvframewidgets_export.h"

#include <QString>
#include <QtGlobal>

class QFileDialog;
class QWidget;

// A file size as the program shows it: "512 字节", "8.00 KB", "10.18 MB" (1 KB is 1024 bytes).
PVFRAMEWIDGETS_EXPORT QString FileSizeText(qint64 bytes);

// Makes a file dialog the program's own: Qt's widget dialog, its list in the program's locale.
// Call before the dialog is shown.
PVFRAMEWIDGETS_EXPORT void UseProgramFileDialog(QFileDialog& dialog);

// QFileDialog::getOpenFileName and getSaveFileName with the program's own dialog; an empty text
// when the user cancels. The save dialog asks before a file is replaced.
PVFRAMEWIDGETS_EXPORT QString AskOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                              const QString& filter, QString* selectedFilter = nullptr);
PVFRAMEWIDGETS_EXPORT QString AskSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                              const QString& filter, QString* selectedFilter = nullptr);
