// The widgets side of the message boxes: installs the QMessageBox presenter (also done when the
// library loads; a program calls this to say plainly that it shows boxes).
#pragma once

#include "UserPrompt.h"
#include "pvframewidgets_export.h"

#include <QString>
#include <memory>

class QMessageBox;
class QWidget;

PVFRAMEWIDGETS_EXPORT void InstallMessageBoxes();

// The message box PVMessageBox shows (caption, icon, buttons in Chinese), not yet shown.
PVFRAMEWIDGETS_EXPORT std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, const QString& text, MsgIcon icon,
                                                                  MsgButtons buttons, const QString& caption = QString());
