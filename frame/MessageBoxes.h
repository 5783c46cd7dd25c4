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

// The message box PVMessageBox shows (caption, icon, buttons in Chinese, the default button), not yet shown.
PVFRAMEWIDGETS_EXPORT std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, const QString& text, MsgIcon icon,
                                                                  MsgButtons buttons, const QString& caption = QString(),
                                                                  MsgDefault defaultButton = MsgDefault::First);
// Shows that box modally and gives the answer: what the installed presenter does. A test installs it
// with a canShow of its own to press keys on the real box on the offscreen platform.
PVFRAMEWIDGETS_EXPORT int ShowMessageBox(QWidget* parent, const QString& text, MsgIcon icon, MsgButtons buttons,
                                         MsgDefault defaultButton, const QString& caption);
