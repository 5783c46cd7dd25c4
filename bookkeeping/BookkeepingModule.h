// The bookkeeping module's library state: its resources, registered while the library loads, the
// host's shared state, and the binding the host loads it by.
#pragma once

#include "ModuleBinding.h"
#include "ModuleResources.h"
#include "bookkeeping_export.h"

class CPVVariant;

// Ids of the bookkeeping module's resources: a range of its own, 26000 and up.
namespace bk {
constexpr int IDD_BOOKKEEPING = 26000;
constexpr int IDD_ENTRY = 26001;
constexpr int IDR_ACCEL = 26020;
constexpr int IDR_MENU_GRID = 26021;

// Commands (buttons, keys and the grid's context menu).
constexpr int IDC_BUTTON_ADD = 26100;
constexpr int IDC_BUTTON_EDIT = 26101;
constexpr int IDC_BUTTON_DELETE = 26102;
constexpr int IDC_BUTTON_TRANSFER = 26103;
constexpr int IDC_BUTTON_DEPOSIT = 26104;
constexpr int IDC_BUTTON_EXCHANGE = 26105;
constexpr int IDC_BUTTON_SETTLE = 26106;
constexpr int IDC_BUTTON_PRINT = 26107;
constexpr int IDC_BUTTON_EXPORT = 26108;
constexpr int IDC_BUTTON_IMPORT = 26109;
constexpr int IDC_PREV_MONTH = 26110;
constexpr int IDC_NEXT_MONTH = 26111;
constexpr int IDC_RANGE = 26112;
constexpr int IDC_GRID = 26120;
constexpr int IDC_LIST_ACCOUNT = 26121;
constexpr int IDC_STATUS = 26122;

// The toolbar's pictures: normal, under the mouse, pressed; three ids per button from here.
constexpr int IDB_FIRST = 26200;

// Strings.
constexpr int IDS_CAPTION_FIRST = 26000;  // 26000..26009: the strip's captions, in the strip's order
constexpr int IDS_HEADER_FIRST = 26020;   // 26020..26026: grid headers of columns 1..7
constexpr int IDS_ALL_ACCOUNTS = 26040;
constexpr int IDS_PRINT_TITLE = 26041;
constexpr int IDS_DELETE_CONFIRM = 26042;
}  // namespace bk

BOOKKEEPING_EXPORT const ModuleResources& BookkeepingResources();
// The host's shared state, taken once while the library loads.
BOOKKEEPING_EXPORT CPVVariant& BookkeepingVariant();

// True when the library registered its resources while loading.
BOOKKEEPING_EXPORT bool BookkeepingModuleLoaded();

// What the host loads the library by (kModuleBindingSymbol).
extern "C" BOOKKEEPING_EXPORT const ModuleBinding* PVModuleBinding();
