// The host's main window: opens the ledger, owns the shared state and embeds the modules of its module table.
#pragma once

#include "ModuleTable.h"

#include <QMainWindow>
#include <QPixmap>
#include <QString>
#include <memory>
#include <vector>

class CDemandDlg_Dem;
class DatabaseSession;
class CLoanbookDlg_LN;
class CModuleDlg;
class QActionGroup;
class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QToolBar;

// Height of the band at the top of the client area where the module toolbar strips live.
constexpr int kToolBarBandHeight = 51;
// The least height the window leaves the module views: their header and a few rows.
constexpr int kMinimumViewHeight = 120;

// The stored main-window size kept at least 640×480 and within the screen's available area.
QSize StoredWindowSize(int width, int height, const QRect& available);

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // A module by its settings index (ModuleEntry::settingsIndex); later modules take 2, 3, ...
    enum Module : int { LoansModule = 0, QueryModule = 1 };

    explicit MainWindow(QWidget* parent = nullptr);
    // With a module table of its own instead of HostModuleTable().
    explicit MainWindow(const std::vector<ModuleEntry>& modules, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Opens path, or after a message naming the file and the reason lets the user pick another;
    // false when the user gives up. An empty path means the default database (created when missing).
    bool OpenStartupDatabase(const QString& path);
    // Switches the open database, keeping the current one when the new one cannot be used.
    bool SwitchDatabase(const QString& path);
    QString DatabasePath() const;
    // The open database's check, read-only mode and backup; null while none is open.
    DatabaseSession* Session() const { return m_session.get(); }
    // Copies backupPath to a new file beside the open database and opens that copy; the backup
    // and the open database stay as they are. False when nothing was opened.
    bool OpenBackupCopy(const QString& backupPath);

    // Shows the module; one that is not there gives the first module that is.
    void ShowModule(Module module);
    Module CurrentModule() const { return m_current; }
    CModuleDlg* ModuleDialog(Module module) const;
    // The modules whose libraries are there, in the table's order.
    const std::vector<PresentModule>& Modules() const { return m_present; }
    // The module's item in the 视图 menu and the module strip; null when it is not there.
    QAction* ModuleAction(Module module) const;
    CLoanbookDlg_LN* Loanbook() const;
    CDemandDlg_Dem* DemandView() const;

    // The area below the host's own toolbar that holds the strips and the module views.
    QWidget* ClientArea() const;
    QComboBox* CurrencyCombo() const { return m_currency; }
    // Chooses a currency by id; -1 chooses all currencies.
    void ChooseCurrency(int nCurrID);

    const QPixmap& MenuBitmap() const { return m_menuBitmap; }
    const QPixmap& ToolBarBitmap() const { return m_toolBarBitmap; }

    // 工具 › 帐户…, 币种…, 收支类别…: the list's dialog, modal; every change is told at once.
    enum BaseDataList { AccountsList, CurrenciesList, CategoriesList };
    void ShowBaseData(BaseDataList list);

    // Destroys and deletes the module views, so that their settings are written.
    void DestroyModules();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QRect AvailableScreenArea() const;
    void CreateActions();
    void LoadModules(const std::vector<ModuleEntry>& table);
    void CreateModuleActions(QMenu* view, QToolBar* bar);
    const PresentModule* Present(Module module) const;
    bool UseConnection(const QString& path, bool askForAnother);
    QString AskForDatabaseFile(const QString& startPath);
    // The connect dialog's postgresql:// name; empty when the user cancels.
    QString AskForServerName();
    void CreateModules();
    void LayoutModules();
    void UpdateMinimumSize();
    void FillCurrencyCombo();
    void OnCurrencyChosen(int index);
    void OnBaseDataChanged();
    void ApplyCurrency(int nCurrID);
    void OnOpenDatabase();
    void OnConnectServer();
    void OnRestoreBackup();
    void OnDatabaseDamaged();
    void SaveHostSettings() const;
    bool TranslateModuleKey(QObject* watched, QEvent* event);
    void UpdateTitle();

    class ClientPane;
    ClientPane* m_client = nullptr;
    QComboBox* m_currency = nullptr;
    QToolBar* m_hostToolBar = nullptr;
    QActionGroup* m_moduleGroup = nullptr;
    QLabel* m_statusPath = nullptr;

    QPixmap m_menuBitmap;
    QPixmap m_toolBarBitmap;
    std::unique_ptr<DatabaseSession> m_session;
    // The modules of the table that are there; each one's menu item and view, by the same place.
    std::vector<PresentModule> m_present;
    std::vector<QAction*> m_moduleActions;
    std::vector<std::unique_ptr<CModuleDlg>> m_modules;
    Module m_current = LoansModule;
    bool m_closed = false;
};

// Runs the host on the command line's arguments: [--settings-dir DIR] [--version] [--help] [DATABASE].
int RunHost(const QStringList& arguments);
// Answers --version, --help and a malformed command line on the console, before any window or
// display is needed; true when it did, with the exit status in exitCode.
bool AnswerWithoutWindow(const QStringList& arguments, int& exitCode);

// The strip of 24-pixel menu icons the host hands to the modules (24 icons).
QPixmap PaintMenuIconStrip();
