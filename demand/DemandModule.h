// The record-query module's library state: its resources, registered while the library loads, and the host's shared state.
#pragma once

#include "demand_export.h"

#include "DemandQuery.h"
#include "ModuleResources.h"

class CPVVariant;

// Ids of the record-query module's resources.
namespace dem {
constexpr int IDD_DEMAND = 23000;
constexpr int IDD_SCHEME = 23002;
constexpr int IDD_FILTER = 23003;
constexpr int IDR_MENU_MODE = 23008;
constexpr int IDD_DATE = 23009;
constexpr int IDR_ACCEL = 23027;
constexpr int IDB_FILTER_TREE = 23010;  // the filter tree's images, 17 x 16 each
// The toolbar's pictures: normal, under the mouse, pressed (export has no picture of its own under the mouse).
constexpr int IDB_MODE = 23004;
constexpr int IDB_MODE_HOT = 23005;
constexpr int IDB_MODE_PRESSED = 23006;
constexpr int IDB_PRINT = 23011;
constexpr int IDB_PRINT_HOT = 23014;
constexpr int IDB_PRINT_PRESSED = 23015;
constexpr int IDB_EXPORT = 23013;
constexpr int IDB_EXPORT_PRESSED = 23012;
constexpr int IDB_TAXIS = 23022;
constexpr int IDB_TAXIS_HOT = 23023;
constexpr int IDB_TAXIS_PRESSED = 23024;
constexpr int IDB_REFRESH = 23031;
constexpr int IDB_REFRESH_HOT = 23030;
constexpr int IDB_REFRESH_PRESSED = 23029;

constexpr int IDC_GRID = 23005;
constexpr int IDC_STATUS = 23027;
constexpr int IDC_BUTTON_MODE = 23006;
constexpr int IDC_BUTTON_PRINT = 23015;
constexpr int IDC_BUTTON_EXPORT = 23016;
constexpr int IDC_BUTTON_TAXIS = 23025;
constexpr int IDC_BUTTON_REFRESH = 23026;
constexpr int ID_MODE_PARTICULAR = 32771;
constexpr int ID_MODE_SORT = 32772;
// The sort popup's commands are the query's own.
using demand::ID_TAXIS_ASCENDING;
using demand::ID_TAXIS_DESCENDING;
using demand::ID_TAXIS_DATE;
using demand::ID_TAXIS_MONEY;
using demand::ID_TAXIS_SORT;
using demand::ID_TAXIS_ACCOUNT;
using demand::ID_TAXIS_CURRENCY;
constexpr int ID_TAXIS_LAST = ID_TAXIS_CURRENCY;

// Filter pane (template 23003) and its date pane (template 23009).
constexpr int IDC_FILTER_REFRESH = 23005;
constexpr int IDC_FILTER_TREE_UNUSED = 23007;
constexpr int IDC_FILTER_TREE = 23008;
constexpr int IDC_FILTER_ACCOUNT = 23024;
constexpr int IDC_FILTER_CURRENCY = 23025;
constexpr int IDC_DATE_START = 23010;
constexpr int IDC_DATE_END = 23011;
constexpr int IDC_DATE_FROM_LABEL = 23012;
constexpr int IDC_DATE_TO_LABEL = 23013;
constexpr int IDC_DATE_FRAME = 23014;

constexpr int IDS_CAPTION_MODE = 23000;
constexpr int IDS_CAPTION_PRINT = 23001;
constexpr int IDS_CAPTION_EXPORT = 23002;
constexpr int IDS_CAPTION_TAXIS = 23003;
constexpr int IDS_CAPTION_REFRESH = 23004;
constexpr int IDS_HEADER_FIRST = 23010;  // 23010..23016: grid headers of columns 1..7
constexpr int IDS_TAXIS_ASCENDING = 23040;
constexpr int IDS_TAXIS_DESCENDING = 23041;
constexpr int IDS_TAXIS_DATE = 23050;
constexpr int IDS_TAXIS_MONEY = 23051;
constexpr int IDS_TAXIS_SORT = 23052;
constexpr int IDS_TAXIS_ACCOUNT = 23053;
constexpr int IDS_TAXIS_CURRENCY = 23054;
constexpr int IDS_CASH = 23500;
constexpr int IDS_PRINT_TITLE = 23501;
constexpr int IDS_ALL_ACCOUNTS = 23504;
constexpr int IDS_ALL_CURRENCIES = 23505;
constexpr int IDS_CHOOSE_ACCOUNT = 23704;

// The scheme pane, its condition control and the scheme properties dialog.
constexpr int IDD_SCHEME_ATTR = 23019;
constexpr int IDR_MENU_CONDITION = 23009;
constexpr int IDR_MENU_SCHEME = 23018;
constexpr int IDB_MENU_ICONS = 23017;
constexpr int IDC_DEMAND_CTRL = 23000;
constexpr int IDC_SCHEME_LIST = 23001;
constexpr int IDC_SCHEME_NEW = 23003;
constexpr int IDC_SCHEME_SAVE = 23004;
constexpr int IDC_SCHEME_REFRESH = 23005;
constexpr int IDC_SCHEME_READ = 23020;
constexpr int IDC_SCHEME_LINE = 23021;
constexpr int IDC_ATTR_PATH = 23022;
constexpr int IDC_ATTR_NAME = 23023;
constexpr int IDC_SCHEME_STATIC = 23028;
constexpr int ID_COND_ADD = 32773;
constexpr int ID_COND_DELETE = 32774;
constexpr int ID_COND_LEFT = 32777;
constexpr int ID_COND_RIGHT = 32778;
constexpr int ID_COND_CLEAR = 32779;
constexpr int ID_COND_INSERT = 32780;
constexpr int ID_SCHEME_SAVE = 32781;
constexpr int ID_SCHEME_UP = 32782;
constexpr int ID_SCHEME_DOWN = 32783;
constexpr int ID_SCHEME_SELECT = 32784;
constexpr int ID_SCHEME_REMOVE = 32785;
constexpr int ID_SCHEME_READ = 32786;
constexpr int ID_SCHEME_SAVEAS = 32787;
constexpr int ID_SCHEME_NEW = 32788;
constexpr int ID_SCHEME_ATTR = 32789;
constexpr int IDS_INCOME = 23020;
constexpr int IDS_EXPENSE = 23021;
constexpr int IDS_CURRENCY = 23017;
constexpr int IDS_ACCOUNT_CODE = 23502;
constexpr int IDS_DATA_LOST = 23503;
constexpr int IDS_CLEAR_ASK = 23701;
constexpr int IDS_SELECT_ERROR = 23702;
constexpr int IDS_REMOVE_ASK = 23703;
}  // namespace dem

DEMAND_EXPORT const ModuleResources& DemandResources();
// The host's shared state, taken once while the library loads.
DEMAND_EXPORT CPVVariant& DemandVariant();

// True when the library registered its resources while loading; the host uses no module whose registration failed.
extern "C" DEMAND_EXPORT bool DemandModuleLoaded();
