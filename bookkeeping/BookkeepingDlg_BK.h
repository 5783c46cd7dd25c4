// CBookkeepingDlg_BK: the everyday bookkeeping view the host embeds — accounts with their balances,
// the register of the chosen account a month (or a chosen range) at a time, the totals, the strip.
#pragma once

#include "bookkeeping_export.h"

#include "IOTableOper.h"
#include "IconMenu.h"
#include "KEditListBox.h"
#include "KestrinGrid.h"
#include "ModuleDlg.h"
#include "MoveBar.h"
#include "StatusStrip.h"

#include <QPixmap>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class BaseDataListener;
class QLabel;
class QPushButton;

namespace ledger {
enum class MoveKind;
}

class BOOKKEEPING_EXPORT CBookkeepingDlg_BK : public CModuleDlg, public IKestrinGrid, public IMoveBar {
public:
    explicit CBookkeepingDlg_BK(QWidget* pParent = nullptr);
    ~CBookkeepingDlg_BK() override;

    // Creates the hidden view from its template as a child of pParent (the host window).
    void CreateDlg(QWidget* pParent);

    // Host's strip of 24-pixel menu icons; null means menus without icons. Never written here.
    const QPixmap* m_pMenuBitmap = nullptr;

    CKestrinGrid& Grid() { return m_grid; }
    KEditListBox& AccountList() { return m_lstAccount; }
    CStatusStrip& StatusStrip() { return m_wndStatus; }
    CMoveBar& MoveBar() { return m_wndMoveBar; }
    QLabel* RangeLabel() const { return m_rangeLabel; }

    // Shown again: another module may have written meanwhile, so the pane and the register are read afresh.
    bool ShowDlg(bool show) override;

    // Reads the pane's balances and the register again, keeping the account, the range and the row.
    void Refresh();
    // The account whose register is shown: -1 all, 0 cash, else the account's nID.
    std::int32_t Account() const { return m_nAccount; }
    void ChooseAccount(std::int32_t nAccountID);
    // The register's range, yyyymmdd inclusive; a whole month unless a range was chosen.
    std::int32_t From() const { return m_nFrom; }
    std::int32_t To() const { return m_nTo; }
    void SetMonth(int year, int month);
    void SetRange(std::int32_t nFrom, std::int32_t nTo);
    // The currency the register is read in: the host's chosen one, else -1 (all).
    std::int32_t Currency() const;
    // The range as the title of the print and the export says it.
    QString RangeText() const;
    QString TitleText() const;

    // Puts the marker on the row of movement nID (either leg of a pair), selects it and gives it
    // the focus; false when the register does not list it.
    bool SelectRow(std::int32_t nID);
    // The nIDs of the selected rows, in the grid's order.
    std::vector<std::int32_t> SelectedIDs();

    struct ViewState {
        std::int32_t account = -1;
        std::int32_t from = 0, to = 0;
        bool month = true;
        std::int32_t rowID = 0;
        int moveBarLeft = -1;
    };
    ViewState SaveViewState() const;
    void RestoreViewState(const ViewState& state);

    // The grid's columns: width key, default and maximum of column 1..7.
    static const GridColumnRes kColumns[7];

protected:
    bool OnInitDialog() override;
    bool OnModuleCommand(int id) override;
    void OnDestroy() override;
    void OnBtnToolBarBnClicked(int stripId, int buttonId) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // IKestrinGrid
    void OnGridRButtonUp(int gridId, unsigned int flags, QPoint point) override;
    void OnGridChangeSel(int gridId, int previousRow, int previousCol) override;
    void OnGridLButtonDblClk(int gridId, int row, int col) override;
    // IMoveBar
    void OnMoveBarEndMove(int barId, int left, int right) override;

    void UpdateSize(int cx, int cy);
    void UpdateAccountList();
    void UpdateGrid();

    // Opens the entry dialog on a new movement of that kind (记一笔 and the strip's kinds).
    virtual void OnNewEntry(ledger::MoveKind kind);

private:
    // The user changed accounts, currencies or categories: the pane and the register follow at once.
    std::unique_ptr<BaseDataListener> m_baseDataListener;
    void CreateToolBar();
    void PrepareGrid();
    void OnSelchangeList();
    // After a write: the pane and the register read again, the focus on the row written.
    void ShowWritten(std::int32_t nID, std::int32_t nDate);

    void OnButtonAdd();
    void OnButtonEdit();
    void OnButtonDelete();
    void OnButtonTransfer();
    void OnButtonDeposit();
    void OnButtonExchange();
    void OnButtonSettle();
    void OnButtonPrint();
    void OnButtonExport();
    void OnButtonImport();
    void OnPrevMonth();
    void OnNextMonth();
    void OnRange();

    Connection* Conn() const { return m_ppConnection->get(); }

    static const CommandEntry<CBookkeepingDlg_BK> kCommands[13];

    CStatusStrip m_wndStatus;
    KEditListBox m_lstAccount;
    CKestrinGrid m_grid;
    CMoveBar m_wndMoveBar;
    QWidget* m_rangeBar = nullptr;
    QPushButton* m_prev = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_range = nullptr;
    QLabel* m_rangeLabel = nullptr;
    int m_nMoveBarLeft = 200;
    int m_nBalanceWidth = 100;  // the balance column's width while it is folded away
    CIconMenu m_menu;
    IOTableOper m_ioOper;

    std::int32_t m_nAccount = -1;
    std::int32_t m_nFrom = 0;
    std::int32_t m_nTo = 0;
    bool m_bMonth = true;
    std::int32_t m_nLastDate = 0;  // the date the last entry was left with
    bool m_bShownOnce = false;
};
