// The record-query module's library state: its resources, registered while the library loads, and the host's shared state.
#pragma once

#include "demand_export.h"

#include "ModuleResources.h"

class CPVVariant;

// Ids of the record-query module's resources.
namespace dem {
constexpr int IDD_DEMAND = 23000;
constexpr int IDD_SCHEME = 23002;
constexpr int IDD_FILTER = 23003;
constexpr int IDR_MENU_MODE = 23008;
constexpr int IDR_ACCEL = 23027;

constexpr int IDC_GRID = 23005;
constexpr int IDC_STATUS = 23027;
constexpr int IDC_BUTTON_MODE = 23006;
constexpr int IDC_BUTTON_PRINT = 23015;
constexpr int IDC_BUTTON_EXPORT = 23016;
constexpr int IDC_BUTTON_TAXIS = 23025;
constexpr int IDC_BUTTON_REFRESH = 23026;
constexpr int ID_MODE_PARTICULAR = 32771;
constexpr int ID_MODE_SORT = 32772;
constexpr int ID_TAXIS_ASCENDING = 1025;
constexpr int ID_TAXIS_DESCENDING = 1026;
constexpr int ID_TAXIS_DATE = 1027;
constexpr int ID_TAXIS_LAST = 1032;

constexpr int IDS_CAPTION_MODE = 23000;
constexpr int IDS_CAPTION_PRINT = 23001;
constexpr int IDS_CAPTION_EXPORT = 23002;
constexpr int IDS_CAPTION_TAXIS = 23003;
constexpr int IDS_CAPTION_REFRESH = 23004;
constexpr int IDS_HEADER_FIRST = 23010;  // 23010..23016: grid headers of columns 1..7
constexpr int IDS_CASH = 23500;
constexpr int IDS_PRINT_TITLE = 23501;
}  // namespace dem

DEMAND_EXPORT const ModuleResources& DemandResources();
// The host's shared state, taken once while the library loads.
DEMAND_EXPORT CPVVariant& DemandVariant();

// True when the library registered its resources while loading; the host uses no module whose registration failed.
extern "C" DEMAND_EXPORT bool DemandModuleLoaded();
