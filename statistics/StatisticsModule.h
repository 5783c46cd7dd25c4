// The statistics module's library state: its resources, registered while the library loads, the
// host's shared state, and the binding the host loads it by.
#pragma once

#include "ModuleBinding.h"
#include "ModuleResources.h"
#include "statistics_export.h"

class CPVVariant;

// Ids of the statistics module's resources: a range of its own, 27000 and up.
namespace st {
constexpr int IDD_STATISTICS = 27000;
constexpr int IDR_ACCEL = 27020;
constexpr int IDR_MENU_GRID = 27021;

// Commands (buttons, keys and the table's context menu).
constexpr int IDC_BUTTON_FLOW = 27100;       // 收支: income and expense by period
constexpr int IDC_BUTTON_CATEGORY = 27101;   // 分类: the categories' donut
constexpr int IDC_BUTTON_BALANCE = 27102;    // 余额: the balances' lines
constexpr int IDC_BUTTON_UP = 27103;         // back from the sub-categories
constexpr int IDC_BUTTON_PRINT = 27104;      // the table through the host's print preview
constexpr int IDC_BUTTON_PRINT_CHART = 27105;
constexpr int IDC_BUTTON_EXPORT = 27106;     // the table as .xlsx
constexpr int IDC_BUTTON_SAVE_CHART = 27107; // the chart as PNG or SVG
constexpr int IDC_RANGE_MONTH = 27110;       // 本月
constexpr int IDC_RANGE_YEAR = 27111;        // 本年
constexpr int IDC_RANGE_12 = 27112;          // 近12个月
constexpr int IDC_RANGE_CUSTOM = 27113;      // 自定义
constexpr int IDC_SHOW_RECORDS = 27114;      // the table's row in the record query
constexpr int IDC_GRID = 27120;
constexpr int IDC_STATUS = 27122;

// The toolbar's pictures: normal, under the mouse, pressed; three ids per button from here.
constexpr int IDB_FIRST = 27200;

// Strings.
constexpr int IDS_CAPTION_FIRST = 27000;  // 27000..27007: the strip's captions, in the strip's order
constexpr int IDS_PRINT_TITLE = 27040;
}  // namespace st

STATISTICS_EXPORT const ModuleResources& StatisticsResources();
// The host's shared state, taken once while the library loads.
STATISTICS_EXPORT CPVVariant& StatisticsVariant();

// True when the library registered its resources while loading.
STATISTICS_EXPORT bool StatisticsModuleLoaded();

// What the host loads the library by (kModuleBindingSymbol).
extern "C" STATISTICS_EXPORT const ModuleBinding* PVModuleBinding();
