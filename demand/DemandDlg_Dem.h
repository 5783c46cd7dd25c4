// CDemandDlg_Dem: the record-query view that the host embeds — result grid, its toolbar strip, keys and settings.
#pragma once

#include "demand_export.h"

#include "KestrinGrid.h"
#include "ModuleDlg.h"

#include <QColor>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <map>

class DEMAND_EXPORT CDemandDlg_Dem : public CModuleDlg, public IKestrinGrid {
public:
    explicit CDemandDlg_Dem(QWidget* pParent = nullptr);
    ~CDemandDlg_Dem() override;

    // Creates the hidden view from its template as a child of pParent (the host window).
    void CreateDlg(QWidget* pParent);
    // Runs a query for the condition text and fills the grid.
    void Demand(const QString& strCondition);

    // Host's strip of 24-pixel menu icons; null means menus without icons. Never written here.
    const QPixmap* m_pMenuBitmap = nullptr;

    CKestrinGrid& Grid() { return m_grid; }
    const QString& LastCondition() const { return m_strCondition; }
    // Background of a result row by its movement type.
    QColor RowColor(int nType) const;

    static const GridColumnRes kColumns[7];

protected:
    bool OnInitDialog() override;
    bool OnModuleCommand(int id) override;
    void OnDestroy() override;
    void OnBtnToolBarBnClicked(int stripId, int buttonId) override;
    void OnGridRButtonUp(int gridId, unsigned int flags, QPoint point) override {}  // no context menu
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateToolBar();
    void PrepareGrid();
    void GetAndSetGridColWidth(int col, const QString& key, int defaultWidth, int maximum);
    void OnMoveBarEndMove(int barId, int left, int right);

    void OnButtonModeDem();
    void OnModeParticular();
    void OnModeSort();
    void OnButtonPrint();
    void OnButtonExport();
    void OnButtonTaxis();
    void OnMenuTaxis(int id);
    void OnButtonRefresh();

    static const CommandEntry<CDemandDlg_Dem> kCommands[8];

    CKestrinGrid m_grid;
    QRect m_rcMoveBar;  // divider between condition pane and grid, in view coordinates
    QString m_strOrder = QStringLiteral("nDate, InOut.nSerial");
    QString m_strCondition;
    int m_nTaxisID = 1027;  // sort by date
    bool m_bAscending = true;
    std::map<int, QColor> m_rowColors;
};
