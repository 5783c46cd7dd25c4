// The loans module's library state: its resources, registered while the library loads, and the host's shared state.
#pragma once

#include "ModuleResources.h"
#include "loanbook_export.h"

#include <functional>
#include <map>

class CPVVariant;
class QDialog;
class QWidget;

// Ids of the loans module's resources.
namespace ln {
constexpr int IDD_LOANBOOK = 20000;
constexpr int IDD_LOANEDIT_ONE = 20010;  // the loan editor while the host works in one currency
constexpr int IDD_RETURNLIST = 20011;
constexpr int IDD_RETURNEDIT = 20012;
constexpr int IDD_LOANEDIT = 20013;      // the loan editor with its currency choice
constexpr int IDR_MENU_GRID = 20021;
constexpr int IDR_MENU_RETURN = 20023;
constexpr int IDR_ACCEL = 20025;
// The toolbar's pictures: normal, under the mouse, pressed (repay and export have none of their own
// under the mouse).
constexpr int IDB_ADD = 20006;
constexpr int IDB_ADD_HOT = 20002;
constexpr int IDB_ADD_PRESSED = 20003;
constexpr int IDB_EDIT = 20007;
constexpr int IDB_EDIT_HOT = 20008;
constexpr int IDB_EDIT_PRESSED = 20009;
constexpr int IDB_DELETE = 20004;
constexpr int IDB_DELETE_HOT = 20005;
constexpr int IDB_DELETE_PRESSED = 20001;
constexpr int IDB_RETURN = 20013;
constexpr int IDB_RETURN_PRESSED = 20014;
constexpr int IDB_PRINT = 20017;
constexpr int IDB_PRINT_HOT = 20018;
constexpr int IDB_PRINT_PRESSED = 20019;
constexpr int IDB_EXPORT = 20016;
constexpr int IDB_EXPORT_PRESSED = 20015;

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

// Controls of the editors and the repayment list.
constexpr int IDC_STATIC = -1;       // labels and etched frames
constexpr int IDC_AMOUNT = 20004;
constexpr int IDC_DATE = 20005;
constexpr int IDC_PERSON = 20006;
constexpr int IDC_ACCOUNT = 20007;
constexpr int IDC_INTRE_DATE = 20008;
constexpr int IDC_REMARK = 20009;
constexpr int IDC_RADIO_LENT = 20010;
constexpr int IDC_RADIO_BORROWED = 20011;
constexpr int IDC_BUTTON_SETTLE = 20014;
constexpr int IDC_BUTTON_MORE = 20015;
constexpr int IDC_RETURN_DATE = 20017;
constexpr int IDC_LOAN_DATE = 20021;
constexpr int IDC_LOAN_ACTION = 20022;
constexpr int IDC_CURRENCY = 20029;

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
constexpr int IDS_RETURN_HEADER_FIRST = 20050;  // 20050..20053: repayment grid headers of columns 1..4
constexpr int IDS_SETTLE = 20060;
constexpr int IDS_UNSETTLE = 20061;
constexpr int IDS_RETURN_PRINT_TITLE = 20504;
constexpr int IDS_DELETE_CONFIRM = 20701;
constexpr int IDS_CHOOSE_ACCOUNT = 20703;
}  // namespace ln

LOANBOOK_EXPORT const ModuleResources& LoanbookResources();
// The host's shared state, taken once while the library loads.
LOANBOOK_EXPORT CPVVariant& LoanbookVariant();

// Builds a modal dialog of this module from its template: caption, font, fixed size and items.
// Custom items come from makeCustom (a null result, or no makeCustom, makes an etched frame);
// buttons, template-made or custom, send their id to onCommand. The tab order follows the template.
LOANBOOK_EXPORT std::map<int, QWidget*> BuildModuleDialog(QDialog* dialog, int templateId,
                                          const std::function<QWidget*(const DlgItemRes&)>& makeCustom,
                                          const std::function<void(int)>& onCommand);

// True when the library registered its resources while loading; the host uses no module whose registration failed.
extern "C" LOANBOOK_EXPORT bool LoanbookModuleLoaded();
