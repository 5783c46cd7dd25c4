// The host application object's directories, which the modules read their settings and data from.
#pragma once

#include "Profile.h"

#include <QString>

// The directory the host keeps PVSet.ini in, ending in "/" (the host decides it at start).
inline QString HostAppDirectory() { return ProgramDirectory(); }
// The folder the host keeps its data files in, ending in "/": what "Data/" under the program
// directory was, for the default database and the scheme lists ("<id>.dpr").
inline QString HostDataDirectory() { return DataDirectory(); }
