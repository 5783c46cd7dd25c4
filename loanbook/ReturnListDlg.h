// CReturnListDlg: one loan above the grid of its repayments, with add, change, delete, settle, print and export.
#pragma once

#include "IconMenu.h"
#include "KestrinGrid.h"
#include "ModuleDlg.h"
#include "QXButton.h"
#include "TemplateDlg.h"
#include "loanbook_export.h"

#include <QPixmap>
#include <QString>
#include <cstdint>

class IOTableOper;
class QMenu;

// Built from template 20011; DoModal always gives IDCANCEL (the OK button is hidden and
// disabled). The column widths are written when it ends.
class LOANBOOK_EXPORT CReturnListDlg : public CTemplateDlg, public IKestrinGrid {
public:
    explicit CReturnListDlg(QWidget* pParent = nullptr);
    ~CReturnListDlg() override;

    // Every command source ends here: buttons, the two popup menus; false for an unknown id.
    bool OnCommand(int id) override;

    const QPixmap* m_pMenuBitmap = nullptr;  // 24-pixel icons; not owned
    std::int32_t m_nLoanID = 0;
    IOTableOper* m_pIOOper = nullptr;

    // Reloads the repayment grid.
    void FillReturnGrid();

    // The export's title for the loan's date, action, person and amount texts.
    static QString ExportTitle(const QString& dateText, int nAction, const QString& person,
                               const QString& amountText);

    // The grid's columns 1..4: width key, default and maximum.
    static const GridColumnRes kColumns[4];

    CKestrinGrid& Grid() { return m_grid; }
    CIconMenu& Menu() { return m_menu; }

protected:
    QWidget* MakeCustomItem(const DlgItemRes& item) override;
    void OnItemsCreated() override;
    bool OnInitDialog() override;
    void OnDestroy() override;

    // IKestrinGrid
    void OnGridRButtonUp(int gridId, unsigned int flags, QPoint point) override;
    void OnGridChangeSel(int gridId, int previousRow, int previousCol) override;
    // A double click on a repayment changes it, as Enter on its row does.
    void OnGridLButtonDblClk(int gridId, int row, int col) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnReturnAdd();
    void OnReturnEdit();
    void OnReturnDelete();
    void OnReturnSettle();
    void OnButtonMore();
    void OnReturnPrint();
    void OnReturnExport();
    void OnInitMenuPopup(QMenu* popup);

    void ShowSettled(bool settled);
    void FitRemarkColumn();
    // Marker, selection and focus on row r, then a redraw.
    void FocusRow(int r);
    // FocusRow on the row of repayment id, when it is listed.
    void FocusRepayment(std::int32_t id);
    void TrackMenu(const QPoint& at, bool printAndExportOnly);

    CQXButton m_btnMore;
    CQXButton m_btnExit;
    CQXButton m_btnSettle;
    CQXButton m_btnEdit;
    CQXButton m_btnDelete;
    CQXButton m_btnReturn;
    CKestrinGrid m_grid;
    QString m_strRepaidTotal;  // "已还金额：" and the sum of the rows shown
    CIconMenu m_menu;

    bool m_destroyed = false;
};
