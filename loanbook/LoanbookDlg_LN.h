// CLoanbookDlg_LN: the loans view that the host embeds — person list, loans grid, totals, toolbar strip, keys.
#pragma once

#include "loanbook_export.h"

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

class BaseDataListener;

namespace loans {
struct LoanRow;
}

class LOANBOOK_EXPORT CLoanbookDlg_LN : public CModuleDlg, public IKestrinGrid, public IMoveBar, public IKEditListBox {
public:
    explicit CLoanbookDlg_LN(QWidget* pParent = nullptr);
    ~CLoanbookDlg_LN() override;

    // Creates the hidden view from its template as a child of pParent (the host window).
    void CreateDlg(QWidget* pParent);

    // Host's strip of 24-pixel menu icons; null means menus without icons. Never written here.
    const QPixmap* m_pMenuBitmap = nullptr;

    CKestrinGrid& Grid() { return m_grid; }
    KEditListBox& PersonList() { return m_lstPerson; }
    CStatusStrip& StatusStrip() { return m_wndStatus; }
    CMoveBar& MoveBar() { return m_wndMoveBar; }
    const QString& PersonFilter() const { return m_strPersonFilter; }

    // Rebuilds the grid and the totals from the database for the current person and currency.
    void UpdateGrid(bool bRedraw);
    // Puts the marker on the row of loan nID, selects it and gives it the focus; nothing when not listed.
    void SelectGridRow(std::int32_t nID);
    // Refills the person list. Mode 1 selects the all-persons entry; mode 0 the entry named
    // strName, or the unnamed entry when strName is empty.
    void UpdatePersonListCtrl(int nMode, const QString& strName);
    // The person list's selection changed: new person condition, then the grid.
    void OnSelchangeList();

    // What the user set up in the view, for the host to carry over when it rebuilds the view
    // (another currency): the chosen person-list entry, the selected loan, the divider.
    struct ViewState {
        std::intptr_t personData = -1;  // loans::kAllPersons
        QString personName;
        std::int32_t loanID = 0;        // 0: no loan selected
        int moveBarLeft = -1;           // -1: where the settings put it
    };
    ViewState SaveViewState() const;
    // The divider first; then the person when the list still has that entry (it lists only
    // persons with loans in the current currency), else all persons; then the loan when listed.
    void RestoreViewState(const ViewState& state);

    // The grid's columns: width key, default and maximum of column 1..9.
    static const GridColumnRes kColumns[9];

protected:
    bool OnInitDialog() override;
    bool OnModuleCommand(int id) override;
    void OnDestroy() override;
    void OnBtnToolBarBnClicked(int stripId, int buttonId) override;
    void resizeEvent(QResizeEvent* event) override;

    // IKestrinGrid
    void OnGridRButtonUp(int gridId, unsigned int flags, QPoint point) override;
    void OnGridChangeSel(int gridId, int previousRow, int previousCol) override;
    // A double click on a loan changes it, as Enter on its row does.
    void OnGridLButtonDblClk(int gridId, int row, int col) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // IMoveBar
    void OnMoveBarEndMove(int barId, int left, int right) override;
    // IKEditListBox
    void On_EditListBox_EndItemEdit(KEditListBox* list, int item, const QString& text) override;

    void UpdateSize(int cx, int cy);
    // Fills grid row nRow from the current row of the open loan list, as ReadLoanRow reads it.
    void UpdateGridRow(int nRow, const loans::LoanRow& row);

private:
    void CreateToolBar();
    void PrepareGrid();
    void GetAndSetGridColWidth(int col, const QString& key, int defaultWidth, int maximum);
    // After an add or a change: the person list keeps the written loan's person (or all persons),
    // the grid is rebuilt and the loan selected.
    void RefreshAfterWrite(const QString& strPerson, std::int32_t nLoanID);
    // The host's notice that the user changed the base data: the person list and the grid read
    // again, keeping the chosen person and loan.
    void OnBaseDataChanged();

    void OnButtonAdd();
    void OnButtonEdit();
    void OnButtonDelete();
    void OnButtonReturn();
    void OnButtonPrint();
    void OnButtonExport();
    void OnMenuAdd() { OnButtonAdd(); }
    void OnMenuEdit() { OnButtonEdit(); }
    void OnMenuDelete() { OnButtonDelete(); }
    void OnMenuReturn() { OnButtonReturn(); }
    void OnMenuPrint() { OnButtonPrint(); }
    void OnMenuExport() { OnButtonExport(); }

    Recordset& Rs() const { return **m_ppRecordset; }
    Connection* Conn() const { return m_ppConnection->get(); }

    static const CommandEntry<CLoanbookDlg_LN> kCommands[12];

    CStatusStrip m_wndStatus;
    KEditListBox m_lstPerson;
    CKestrinGrid m_grid;
    QString m_strPersonFilter;
    CMoveBar m_wndMoveBar;
    int m_nMoveBarLeft = 160;  // where the divider was put; laid out kept inside the view
    CIconMenu m_menu;
    IOTableOper m_ioOper;
    // Registered while the view's window exists.
    std::unique_ptr<BaseDataListener> m_baseDataListener;
};
