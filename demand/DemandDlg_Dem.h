// CDemandDlg_Dem: the record-query view that the host embeds — a condition pane, a move bar,
// the result grid with its totals, the toolbar strip, the mode and sort menus, print and export.
#pragma once

#include "DemandGrid.h"
#include "DemandQuery.h"
#include "FilterDlg_Dem.h"
#include "IconMenu.h"
#include "KestrinGrid.h"
#include "ModuleDlg.h"
#include "MoveBar.h"
#include "SchemeDlg_Dem.h"
#include "StatusStrip.h"
#include "demand_export.h"

#include <QColor>
#include <QPixmap>
#include <QString>
#include <functional>
#include <memory>

class BaseDataListener;

class QMenu;

class DEMAND_EXPORT CDemandDlg_Dem : public CModuleDlg, public IKestrinGrid, public IMoveBar {
public:
    explicit CDemandDlg_Dem(QWidget* pParent = nullptr);
    ~CDemandDlg_Dem() override;

    // Creates the hidden view from its template as a child of pParent (the host window).
    void CreateDlg(QWidget* pParent);
    // Runs a query for the condition text into the grid and the status strip. The host may call it.
    void Demand(QString strCondition);
    // The filter pane's query: Demand, remembered as made from the pane's choices, so that a
    // rebuilt view makes it again from them (the currency choice may have changed).
    void FilterDemand(QString strCondition);

    // Host's strip of 24-pixel menu icons; null means menus without icons. Never written here.
    const QPixmap* m_pMenuBitmap = nullptr;

    CKestrinGrid& Grid() { return m_grid; }
    CStatusStrip& StatusStrip() { return m_wndStatus; }
    CMoveBar& MoveBar() { return m_wndMoveBar; }
    CFilterDlg_Dem& FilterPane() { return m_dlgFilter; }
    // Detail mode's pane: the condition control and the query schemes.
    CSchemeDlg_Dem& SchemePane() { return m_wndScheme; }
    const QString& LastCondition() const { return m_runner.LastCondition(); }
    const QString& OrderClause() const { return m_runner.Order().Clause(); }
    int SortKey() const { return m_runner.Order().Key(); }
    bool SortAscending() const { return m_runner.Order().Ascending(); }
    // Background of a result row by its movement type.
    QColor RowColor(int nType) const { return demand::RowColor(nType); }

    // The divider, the mode, the condition lines, the current scheme, the filter's dates,
    // account and tree node, the sort choice and the query shown, for the host to carry over
    // when it rebuilds the view.
    struct ViewState {
        int moveBarLeft = -1;
        bool detailMode = true;  // the scheme pane; false: the filter pane
        QByteArray conditionLines;  // the condition control's lines, as the user left them
        QDate filterFrom, filterTo;  // the filter pane's date range
        int filterAccount = -1;      // the filter pane's account choice (its list index)
        CFilterDlg_Dem::TreeState filterTree;
        int currentScheme = -1;      // the current scheme's place in the scheme list, and its file
        QString currentSchemePath;
        int sortKey = demand::ID_TAXIS_DATE;
        bool sortAscending = true;
        QString lastCondition;       // empty: no query ran
        bool lastFromFilter = false; // made from the filter pane's choices
    };
    ViewState SaveViewState() const;
    void RestoreViewState(const ViewState& state);

    // The least height at which both panes show every control: the scheme pane keeps its
    // buttons and list at fixed places, the filter pane needs room for a few rows of its tree.
    QSize minimumSizeHint() const override;

    static const GridColumnRes kColumns[7];

protected:
    bool OnInitDialog() override;
    bool OnModuleCommand(int id) override;
    void OnDestroy() override;
    void OnBtnToolBarBnClicked(int stripId, int buttonId) override;
    void resizeEvent(QResizeEvent* event) override;

    // IKestrinGrid: the result grid has no context menu.
    void OnGridRButtonUp(int gridId, unsigned int flags, QPoint point) override {}
    // IMoveBar
    void OnMoveBarEndMove(int barId, int left, int right) override;

    // Checks the items of a popup that is about to show.
    void OnInitMenuPopup(QMenu* popup);

private:
    void CreateToolBar();
    void PrepareGrid();
    void GetAndSetGridColWidth(int col, const QString& key, int defaultWidth, int maximum);
    void LayoutPanes(int left, int right, int cx, int cy);
    bool SchemePaneShown() const { return !m_wndScheme.isHidden(); }
    bool FilterPaneShown() const { return !m_dlgFilter.isHidden(); }
    // Where a toolbar button's menu opens: under the button, in screen coordinates.
    QPoint BelowToolBarButton(int id) const;

    void OnButtonModeDem();
    void OnModeParticular();
    void OnModeSort();
    void OnButtonPrint();
    void OnButtonExport();
    void OnButtonTaxis();
    void OnMenuTaxis(int id);
    void OnButtonRefresh();
    // Runs a query of the view under a guard with the wait dialog; a stop or cap leaves the
    // grid empty with a message (none after the user's 取消), any other failure ends the program.
    void RunGuarded(const std::function<void()>& query);
    // Detail mode's refresh: the scheme pane runs its condition.
    void RunSchemeQuery() { m_wndScheme.RefreshScheme(); }
    // The host's notice that the user changed the base data: both panes' lists and the rows shown.
    void OnBaseDataChanged();

    Connection* Conn() const { return m_ppConnection->get(); }

    static const CommandEntry<CDemandDlg_Dem> kCommands[8];

    CStatusStrip m_wndStatus;
    CKestrinGrid m_grid;
    CIconMenu m_menuMode;
    CIconMenu m_menuTaxis;
    CSchemeDlg_Dem m_wndScheme;
    CFilterDlg_Dem m_dlgFilter;
    CMoveBar m_wndMoveBar;
    int m_nMoveBarLeft = 200;  // where the divider was put; shown within the view
    bool m_bMoveBarShown = false;
    // The query itself: order clause, last condition, and the grid and strip it fills.
    demand::GridDemandSink m_sink;
    demand::DemandRunner m_runner;
    // Registered while the view's window exists.
    std::unique_ptr<BaseDataListener> m_baseDataListener;
    // The last condition came from the filter pane's choices.
    bool m_bFilterQuery = false;
};
