// The host application's directory text, which the modules read some settings from.
#pragma once

#include "Profile.h"

#include <QString>

// The directory the host keeps PVSet.ini and Data/ in, ending in "/": its program directory.
inline QString HostAppDirectory() { return ProgramDirectory(); }
