// The loans module's library state: its resources, registered while the library loads, and the host's shared state.
#pragma once

#include "loanbook_export.h"

#include "ModuleResources.h"

class CPVVariant;

// Ids of the loans module's resources.
namespace ln {
constexpr int IDD_LOANBOOK = 20000;
constexpr int IDR_MENU_GRID = 20021;
constexpr int IDR_MENU_RETURN = 20023;
constexpr int IDR_ACCEL = 20025;

// Commands (buttons, keys and the grid's context menu).
constexpr int IDC_BUTTON_ADD = 20000;
constexpr int IDC_BUTTON_EDIT = 20001;
constexpr int IDC_GRID = 20002;
constexpr int IDC_BUTTON_DELETE = 20003;
constexpr int IDC_BUTTON_RETURN = 20012;
constexpr int IDC_BUTTON_PRINT = 20025;
constexpr int IDC_BUTTON_EXPORT = 20026;
constexpr int IDC_LIST_PERSON = 20030;
constexpr int IDC_STATUS = 20031;
constexpr int ID_MENU_ADD = 32771;
constexpr int ID_MENU_EDIT = 32772;
constexpr int ID_MENU_DELETE = 32773;
constexpr int ID_MENU_RETURN = 32774;
constexpr int ID_MENU_PRINT = 32775;
constexpr int ID_MENU_EXPORT = 32776;
constexpr int ID_MENU_SETTLE = 32778;

// Strings this view relies on.
constexpr int IDS_HEADER_FIRST = 20000;  // 20000..20008: grid headers of columns 1..9
constexpr int IDS_CAPTION_ADD = 20020;
constexpr int IDS_CAPTION_EDIT = 20021;
constexpr int IDS_CAPTION_DELETE = 20022;
constexpr int IDS_CAPTION_RETURN = 20023;
constexpr int IDS_CAPTION_PRINT = 20024;
constexpr int IDS_CAPTION_EXPORT = 20025;
constexpr int IDS_LENT = 20040;
constexpr int IDS_BORROWED = 20041;
constexpr int IDS_CASH = 20500;
constexpr int IDS_SETTLED_MARK = 20501;
constexpr int IDS_LEDGER_FAULT = 20502;
constexpr int IDS_PRINT_TITLE = 20503;
}  // namespace ln

LOANBOOK_EXPORT const ModuleResources& LoanbookResources();
// The host's shared state, taken once while the library loads.
LOANBOOK_EXPORT CPVVariant& LoanbookVariant();

// True when the library registered its resources while loading; the host uses no module whose registration failed.
extern "C" LOANBOOK_EXPORT bool LoanbookModuleLoaded();
