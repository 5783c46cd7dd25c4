// CLoanbookDlg_LN: the loans view that the host embeds — loans grid, its toolbar strip, keys and settings.
#pragma once

#include "IOTableOper.h"
#include "KestrinGrid.h"
#include "ModuleDlg.h"

#include <QPixmap>
#include <QRect>
#include <QString>

class CLoanbookDlg_LN : public CModuleDlg, public IKestrinGrid {
public:
    explicit CLoanbookDlg_LN(QWidget* pParent = nullptr);
    ~CLoanbookDlg_LN() override;

    // Creates the hidden view from its template as a child of pParent (the host window).
    void CreateDlg(QWidget* pParent);

    // Host's strip of 24-pixel menu icons; null means menus without icons. Never written here.
    const QPixmap* m_pMenuBitmap = nullptr;

    CKestrinGrid& Grid() { return m_grid; }

    // The grid's columns: width key, default and maximum of column 1..9.
    struct GridColumn {
        int col;
        const char* key;
        int defaultWidth;
        int maximum;
    };
    static const GridColumn kColumns[9];

protected:
    bool OnInitDialog() override;
    bool OnModuleCommand(int id) override;
    void OnDestroy() override;
    void OnBtnToolBarBnClicked(int stripId, int buttonId) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateToolBar();
    void PrepareGrid();
    void GetAndSetGridColWidth(int col, const QString& key, int defaultWidth, int maximum);
    void UpdateSize(int cx, int cy);
    void OnMoveBarEndMove(int barId, int left, int right);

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
    void OnMenuPrint() {}   // the context menu's print and export stay without action
    void OnMenuExport() {}

    static const CommandEntry<CLoanbookDlg_LN> kCommands[12];

    CKestrinGrid m_grid;
    QString m_strPersonFilter;
    QRect m_rcMoveBar;  // divider between person list and grid, in dialog coordinates
    IOTableOper m_ioOper;
};
