// CModuleDlg: base of both module dialogs — toolbar strip in the host window, host database references, settings.
#pragma once

#include "pvmoduleframe_export.h"

#include "BtnToolBar.h"
#include "Database.h"
#include "IconMenu.h"
#include "ModuleResources.h"

#include <QPixmap>
#include <QString>
#include <QWidget>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <map>
#include <vector>

class CKestrinGrid;
class QFont;
class CPVVariant;

// The host keeps the left 50 pixels of its window: a toolbar strip goes no further left, and
// starts there until a place is stored.
constexpr int kToolBarMinLeft = 50;

// Where a toolbar strip w pixels wide goes for a stored left edge x in a host client area
// whose right edge is r: pulled back flush with that edge, but never left of kToolBarMinLeft.
PVMODULEFRAME_EXPORT int ToolBarLeftFor(int x, int stripWidth, int hostClientRight);

// Maps the templates' font names onto the installed CJK font; once per process, before any
// module window or dialog takes its template's font.
PVMODULEFRAME_EXPORT void InstallDialogFontSubstitutes();

// A default width in pixels, given for a font whose digits are 6 pixels wide, made for font:
// scaled by its digit width, never narrower (the Chinese headers do not shrink with the digits).
PVMODULEFRAME_EXPORT int WidthForFont(int width, const QFont& font);
// A grid column's width from the settings file: the stored value clamped to 10..maximum (as the
// user left it), or, when none is stored, the default made for font.
PVMODULEFRAME_EXPORT int ReadColumnWidth(const QString& settingsFile, const QString& section, const QString& key,
                                         int defaultWidth, int maximum, const QFont& font);

// A menu resource's items, submenus included, as the entries a CIconMenu loads.
PVMODULEFRAME_EXPORT std::vector<MenuEntry> ResourceMenuEntries(const std::vector<MenuItemRes>& items);
// The row marker follows the grid's focus row: taken off previousRow, put on the focus row.
PVMODULEFRAME_EXPORT void MoveRowMarker(CKestrinGrid& grid, int previousRow);

// Standard command ids of a dialog template's hidden OK and Cancel buttons.
constexpr int IDC_OK = 1;
constexpr int IDC_CANCEL = 2;
// Control id of the toolbar strip in the host window.
constexpr int IDC_MODULE_TOOLBAR = 1000;
// Control id of the divider between a module view's two panes, and its width in pixels.
constexpr int IDC_MOVEBAR = 1000;
constexpr int kMoveBarWidth = 5;

// One button of a module's toolbar strip: its command, caption string and bitmaps in AddButton
// order, and whether a separator follows it.
struct ToolBarButtonRes {
    int id;
    int caption;
    int first, second, third;
    bool separatorAfter = false;
};

// A grid column's width setting: column, key, default and maximum width.
struct GridColumnRes {
    int col;
    const char* key;
    int defaultWidth;
    int maximum;
};

class PVMODULEFRAME_EXPORT CModuleDlg : public QWidget, public IBtnToolBar {
    Q_OBJECT
public:
    // Takes the addresses of the host's connection and shared recordset; no window yet.
    CModuleDlg(int templateId, const ModuleResources& resources, CPVVariant& variant, QWidget* parent);
    ~CModuleDlg() override;

    // Host: show or hide the dialog together with its toolbar strip. Always true.
    virtual bool ShowDlg(bool show);

    // Host: destroys the window — OnDestroy writes the settings — before deleting the object.
    void DestroyWindow();

    // One entry point for every command source (toolbar, hidden buttons, keys, menus);
    // false when the dialog has no handler for the id.
    bool OnCommand(int id);

    void OnBtnToolBarBnClicked(int stripId, int buttonId) override {}

    // Accelerator table, loaded by the module dialog's OnInitDialog; the host reads it
    // once the window exists to translate keys into commands.
    HACCEL m_hAccel;
    // Host's bitmap for the strip's buttons; the module never writes it.
    const QPixmap* m_pToolBarBitmap = nullptr;

    // Host: runs a condition in the record query and shows the query (its Demand); empty while
    // the host has no record query. A module that lists figures opens their movements with it.
    std::function<void(const QString& condition)> m_fnDemand;

    CBtnToolBar& ToolBar() { return m_wndToolBar; }
    const QString& SettingsPath() const { return m_strSetFile; }

signals:
    // A command reached its handler (the host's status line and tests listen).
    void CommandDispatched(int id);

protected:
    // Creates the window from the template as a hidden child of parent, then OnInitDialog.
    bool Create(QWidget* parent);
    virtual bool OnInitDialog();
    // The module dialog's command table; OK and Cancel fall back to the base.
    virtual bool OnModuleCommand(int id) { return false; }
    // Escape goes here: an embedded view never closes.
    virtual void OnCancel() {}
    // Window destroyed: module dialogs release m_hAccel and write their settings.
    virtual void OnDestroy() {}

    void PlaceToolBar(int x);
    // Fills the strip from the module's string and bitmap tables.
    void AddToolBarButtons(std::initializer_list<ToolBarButtonRes> buttons);
    // A click on one of the strip's buttons runs its command; other ids do nothing.
    void RouteToolBarClick(int buttonId);
    // Writes each column's width as the grid reports it (unclamped), in the order given.
    void WriteGridColWidths(const CKestrinGrid& grid, const GridColumnRes* columns, std::size_t count) const;
    // Sets that grid column's width from key of the module's section (ReadColumnWidth).
    void ReadGridColWidth(CKestrinGrid& grid, int col, const QString& key, int defaultWidth, int maximum);
    // The strip's left edge in the host window's client coordinates, as written at destroy.
    int ToolBarLeft() const;

    int GetProfileInt(const QString& key, int defaultValue) const;
    void WriteProfileInt(const QString& key, int value) const;

    // The created widget of a template item, or null.
    QWidget* GetDlgItem(int id) const;

    void keyPressEvent(QKeyEvent* event) override;

    RecordsetPtr* m_ppRecordset;
    ConnectionPtr* m_ppConnection;
    // Its window is a child of the host window, which must outlive this object.
    CBtnToolBar m_wndToolBar;

    const ModuleResources& m_res;
    const QString m_strSection;   // "Loanbook" or "Demand": the module's name

    // The host's directories: an installed host keeps settings and data apart, so data files
    // (the scheme lists) are found under m_strDataDir, never under m_strProgramDir + "Data/".
    QString m_strProgramDir;      // ends in "/"
    QString m_strSetFile;         // m_strProgramDir + "PVSet.ini"
    QString m_strDataDir;         // the host's data folder, ends in "/"

private:
    const int m_templateId;
    std::map<int, QWidget*> m_items;
    bool m_created = false;
    bool m_destroyed = false;
};

// One line of a dialog's command table: a plain handler for [first, last], or one given the id.
template <class Dlg>
struct CommandEntry {
    int first;
    int last;
    void (Dlg::*handler)() = nullptr;
    void (Dlg::*rangeHandler)(int) = nullptr;
};

// Runs the table's handler for id; false when none matches.
template <class Dlg, std::size_t N>
bool DispatchCommand(Dlg* dlg, const CommandEntry<Dlg> (&table)[N], int id)
{
    for (const CommandEntry<Dlg>& e : table) {
        if (id < e.first || id > e.last)
            continue;
        if (e.handler)
            (dlg->*e.handler)();
        else if (e.rangeHandler)
            (dlg->*e.rangeHandler)(id);
        return true;
    }
    return false;
}
