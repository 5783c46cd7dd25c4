// The widgets side of the message boxes: installs the QMessageBox presenter (also done when the
// library loads; a program calls this to say plainly that it shows boxes).
#pragma once

#include "pvframewidgets_export.h"

PVFRAMEWIDGETS_EXPORT void InstallMessageBoxes();
