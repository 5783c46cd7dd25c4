// Per-module resource tables (strings, menus, accelerators, bitmaps, dialog templates) and their registry.
#pragma once

#include "pvframewidgets_export.h"

#include <QKeyCombination>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QWidget;

// One accelerator: a key with its modifiers and the command it sends.
struct AccelEntry {
    QKeyCombination key;
    int command = 0;
};

// An accelerator table as the host applies it to a module window.
struct PVFRAMEWIDGETS_EXPORT AcceleratorTable {
    std::vector<AccelEntry> entries;
    // The command of a key press, 0 when none; keypad and other extra modifiers are ignored.
    int CommandFor(Qt::Key key, Qt::KeyboardModifiers modifiers) const;
};
// A loaded table; null until a dialog loads one, reset when it destroys it.
using HACCEL = std::shared_ptr<const AcceleratorTable>;

// A menu item; id 0 with empty text is a separator, a non-empty popup makes it a submenu.
struct MenuItemRes {
    int id = 0;
    QString text;
    std::vector<MenuItemRes> popup;
};
struct MenuRes {
    std::vector<MenuItemRes> items;  // the menu bar level: usually one popup
};

enum class DlgItemKind { Static, PushButton, DefPushButton, CheckBox, RadioButton, GroupBox, Edit, ListBox, ComboBox, Custom };

// Style bits of a template item that the builder honours.
enum DlgItemStyle : unsigned {
    DS_VISIBLE = 1u << 0,
    DS_DISABLED = 1u << 1,
    DS_TABSTOP = 1u << 2,
};

struct DlgItemRes {
    int id = 0;
    DlgItemKind kind = DlgItemKind::Static;
    QString text;
    QRect rect;  // dialog units
    unsigned style = DS_VISIBLE;
};

struct DlgTemplateRes {
    int id = 0;
    QString caption;
    QString fontFamily = QStringLiteral("宋体");
    int pointSize = 9;
    QRect rect;  // dialog units
    std::vector<DlgItemRes> items;
};

// The resources of one module library, keyed by their numeric ids.
class PVFRAMEWIDGETS_EXPORT ModuleResources {
public:
    explicit ModuleResources(QString name) : m_name(std::move(name)) {}
    const QString& Name() const { return m_name; }

    std::map<int, QString> strings;
    std::map<int, MenuRes> menus;
    std::map<int, AcceleratorTable> accelerators;
    std::map<int, std::function<QPixmap()>> bitmaps;  // drawn on first use: no pixmaps before the application exists
    std::map<int, DlgTemplateRes> dialogs;

    // Empty text when the id is missing, as a failed string load leaves it.
    QString String(int id) const;
    HACCEL LoadAccelerators(int id) const;
    // A null pixmap when the id is missing.
    QPixmap Bitmap(int id) const;
    const MenuRes* Menu(int id) const;
    const DlgTemplateRes* Dialog(int id) const;
    bool IsEmpty() const;

private:
    QString m_name;
    mutable std::map<int, QPixmap> m_bitmapCache;
};

// An Alt+key accelerator: the kind every module table holds.
PVFRAMEWIDGETS_EXPORT AccelEntry AltKey(Qt::Key key, int command);

// Registration while a library loads; refused for an empty table or a name already registered.
PVFRAMEWIDGETS_EXPORT bool RegisterModuleResources(const ModuleResources* resources);
PVFRAMEWIDGETS_EXPORT void UnregisterModuleResources(const ModuleResources* resources);
PVFRAMEWIDGETS_EXPORT const ModuleResources* FindModuleResources(const QString& name);
// The resource search across every registered module: the first that has the id.
PVFRAMEWIDGETS_EXPORT QString FindResourceString(int id);
PVFRAMEWIDGETS_EXPORT HACCEL FindAccelerators(int id);

// A module library's registration, held in a static object: fills the tables and registers them
// while the library loads, withdraws them when it unloads. The host uses no module whose
// registration failed.
class PVFRAMEWIDGETS_EXPORT ModuleRegistration {
public:
    ModuleRegistration(ModuleResources& resources, const std::function<void(ModuleResources&)>& fill);
    ~ModuleRegistration();
    ModuleRegistration(const ModuleRegistration&) = delete;
    ModuleRegistration& operator=(const ModuleRegistration&) = delete;
    bool ok() const { return m_ok; }

private:
    ModuleResources& m_resources;
    bool m_ok = false;
};

// Dialog units to pixels with a font's metrics: x·avgCharWidth/4, y·height/8.
PVFRAMEWIDGETS_EXPORT QRect DialogUnitsToPixels(const QRect& units, const QFont& font);

// Creates the template's items as children of dialog (Custom items are left to the dialog);
// buttons send their id to onCommand. Returns the created widgets by id.
PVFRAMEWIDGETS_EXPORT std::map<int, QWidget*> BuildDialogItems(QWidget* dialog, const DlgTemplateRes& tmpl,
                                         const std::function<void(int)>& onCommand);
