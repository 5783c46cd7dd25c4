// The host's table of modules: which libraries it loads, how each is named and pictured, and its place in the settings.
#pragma once

#include "ModuleBinding.h"
#include "ToolArt.h"

#include <QString>
#include <QStringList>
#include <vector>

// One module the host may embed. A library the host links gives its binding here (builtIn);
// any other is loaded by file name from the folder of the host's libraries and gives its
// binding through the function named kModuleBindingSymbol.
struct ModuleEntry {
    int settingsIndex;      // its value of Host/Module in PVSet.ini; also its Ctrl+digit (index + 1)
    QString library;        // the library's file name, "libLoanbook.so"
    QString caption;        // in the 视图 menu and the host's module strip
    ToolGlyph glyph;        // beside the caption and as the band's badge while shown
    const ModuleBinding* (*builtIn)() = nullptr;
};

// Loans (0), the record query (1), 日常记账 (2) and 收支统计 (3), in the order of the menu and the strip.
const std::vector<ModuleEntry>& HostModuleTable();

// A module of the table whose library is there and registered.
struct PresentModule {
    ModuleEntry entry;
    const ModuleBinding* binding = nullptr;
};

// Loads the table's libraries; a module whose library is missing or did not register is left
// out, with one line of why in failures.
std::vector<PresentModule> LoadModuleTable(const std::vector<ModuleEntry>& table, QStringList& failures);

// The folder the module libraries are loaded from: the one that holds the host's libraries.
QString ModuleLibraryDirectory();
