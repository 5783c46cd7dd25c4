// CSchemeDlg_Dem: the detail-mode condition pane — the condition control above, the query schemes of this database below.
#pragma once

#include "Database.h"
#include "IconMenu.h"
#include "SchemeList.h"
#include "demand_export.h"

#include <QPixmap>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class CKTDemandCtrl;
class CQXButton;
class QListWidget;
class QListWidgetItem;

class DEMAND_EXPORT CSchemeDlg_Dem : public QWidget {
    Q_OBJECT
public:
    // hostDir: the host program's directory, ending in "/"; the scheme list file lives under it.
    explicit CSchemeDlg_Dem(const QString& hostDir, QWidget* parent = nullptr);
    ~CSchemeDlg_Dem() override;

    // Set by the view before Create: the host's connection and shared recordset, and where the
    // condition goes on refresh (the view's Demand).
    void SetHost(ConnectionPtr* ppConnection, RecordsetPtr* ppRecordset, std::function<void(const QString&)> demand);
    // Creates the pane from template 23002 as a hidden child of parent and initialises it.
    bool Create(QWidget* parent);
    // Frees the scheme records and lets go of the host's objects.
    void DestroyWindow();

    // Every command source (buttons, both menus, keys) ends here; false for an id it has no handler for.
    bool OnCommand(int id);
    void RefreshScheme();
    // After the user changed the base data: the condition control's value lists read again,
    // its lines kept.
    void RefreshFieldLists();

    CKTDemandCtrl& DemandCtrl() const { return *m_pCtrl; }
    QListWidget& SchemeList() const { return *m_pList; }
    const SchemeItem* CurrentScheme() const { return m_pCurrent; }
    // The current scheme's place in the list, -1 for none; and back, for a rebuilt pane over the
    // same list: the entry at index becomes current, without being loaded, when it lists path.
    int CurrentSchemeIndex() const;
    bool SetCurrentScheme(int index, const QString& path);
    const SchemeItem* ItemAt(int index) const;
    const QString& DatabaseId() const { return m_strDatabaseID; }
    QString SchemeListPath() const;
    QWidget* GetDlgItem(int id) const;

    // Shows the menus as a right-button release would, at a screen point.
    void ShowConditionMenu(const QPoint& globalPos);
    void ShowSchemeMenu(const QPoint& globalPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool OnInitDialog();
    void ReadDatabaseID(Connection& conn);
    void DeclareFields(Connection& conn);
    void LoadSchemeList();
    void WriteSchemeList();
    void AddSchemeEntry(const QString& path, const QString& caption);
    SchemeItem* Record(int index) const;
    void SetRecord(int index, SchemeItem* item);
    int SelectedIndex() const;
    // Where the menu key opens each menu: the focused line or entry, else the control's top-left.
    QPoint ConditionMenuPoint() const;
    QPoint SchemeMenuPoint() const;
    void OnInitConditionMenu();
    void OnInitSchemeMenu();

    // Condition lines.
    void OnAddLine();
    void OnInsertLine();
    void OnDeleteLine();
    void OnLeftLine();
    void OnRightLine();
    void OnClearLines();
    // Schemes.
    void SelectScheme();
    void OnNewScheme();
    void OnReadScheme();
    void OnRemoveScheme();
    void OnMoveUp();
    void OnMoveDown();
    void OnSchemeAttr();
    void SaveScheme();
    void SaveSchemeAs();

    const QString m_strHostDir;
    ConnectionPtr* m_ppConnection = nullptr;
    RecordsetPtr* m_ppRecordset = nullptr;
    std::function<void(const QString&)> m_demand;
    QString m_strDatabaseID;

    CKTDemandCtrl* m_pCtrl = nullptr;
    QListWidget* m_pList = nullptr;
    CQXButton* m_pSave = nullptr;
    CQXButton* m_pRefresh = nullptr;
    QWidget* m_pLine = nullptr;
    std::map<int, QWidget*> m_items;

    std::vector<std::unique_ptr<SchemeItem>> m_records;  // owned; the entries point at them
    SchemeItem* m_pCurrent = nullptr;

    CIconMenu m_conditionMenu;
    CIconMenu m_schemeMenu;
    QPixmap m_menuBitmap;
    bool m_created = false;
};
