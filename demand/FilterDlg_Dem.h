// CFilterDlg_Dem: the condition pane of category mode — account, currency, a tree of movement
// types and categories, and a date range; every choice runs the query again.
#pragma once

#include "DateDlg_Dem.h"
#include "Database.h"
#include "FilterCondition.h"
#include "demand_export.h"

#include <QIcon>
#include <QString>
#include <QWidget>
#include <vector>

class CDemandDlg_Dem;
class CQXButton;
class QComboBox;
class QTreeWidget;
class QTreeWidgetItem;

class DEMAND_EXPORT CFilterDlg_Dem : public QWidget {
public:
    CFilterDlg_Dem();
    ~CFilterDlg_Dem() override;

    // Set by the view before Create: where the conditions go, and the host's database.
    CDemandDlg_Dem* m_pDemandDlg = nullptr;
    ConnectionPtr* m_ppConnection = nullptr;
    RecordsetPtr* m_ppRecordset = nullptr;

    // Creates the pane from its template as a hidden child of parent, then OnInitDialog.
    bool Create(QWidget* parent);
    // Frees the tree's node data and lets go of the database; the pane stays as it is on screen.
    void DestroyWindow();

    // The refresh: the condition from every choice, handed to the view's Demand.
    void RunFilterQuery();
    // The date range and the selected tree node's fragment.
    QString BuildCondition();
    // After the user changed the base data: the tree and both lists read again, keeping the
    // selected node, the open branches and the chosen account and currency while they are listed.
    void RefillLists();

    // The tree's selected node and open branches, each node known by its kind and id (the fixed
    // nodes have one kind each), so that a tree filled again can show them once more.
    struct TreeState {
        qint64 selected = -1;
        std::vector<qint64> expanded;
    };
    TreeState SaveTreeState() const;
    // Selects and opens what state names, where the tree has it; runs no query.
    void RestoreTreeState(const TreeState& state);

    QComboBox& AccountList() const { return *m_pAccount; }
    QComboBox& CurrencyList() const { return *m_pCurrency; }
    QTreeWidget& Tree() const { return *m_pTree; }
    CQXButton& RefreshButton() const { return *m_pRefresh; }
    CDateDlg_Dem& DatePane() { return m_dlgDate; }
    const CDateDlg_Dem& DatePane() const { return m_dlgDate; }
    // The least height that still shows the lists, a few rows of the tree, the dates and the refresh.
    QSize minimumSizeHint() const override;
    // A node's item data; null once the pane is destroyed.
    static const demand::FilterNode* NodeOf(const QTreeWidgetItem* item);
    // The image-list index a node shows.
    static int ImageOf(const QTreeWidgetItem* item);

protected:
    bool OnInitDialog();
    void OnCancel() {}
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    int TreeTop() const;

private:
    void FillTree();
    void FillAccountList();
    void FillCurrencyList();
    QTreeWidgetItem* InsertNode(const QString& text, QTreeWidgetItem* parent, int image, std::int16_t nKind,
                                std::int32_t nID = 0);
    void FreeNodeData(QTreeWidgetItem* item);
    // Every item of the tree, depth first.
    std::vector<QTreeWidgetItem*> AllItems() const;

    void OnSelchangedTree();
    void OnSelchangeAccount();
    void OnSelchangeCurrency();
    void OnButtonRefresh();
    QTreeWidgetItem* SelectedNode() const;
    static qint64 NodeKey(const QTreeWidgetItem* item);

    QComboBox* m_pAccount = nullptr;
    QComboBox* m_pCurrency = nullptr;
    QTreeWidget* m_pTree = nullptr;
    QTreeWidget* m_pTreeUnused = nullptr;  // in the template, never shown
    CQXButton* m_pRefresh = nullptr;
    CDateDlg_Dem m_dlgDate;
    std::vector<QIcon> m_imageList;
    bool m_created = false;
    bool m_destroyed = false;
};
