// CIconMenu: the modules' popup menus, drawn in one style (icon column, framed highlight, green check).
#pragma once

#include "pvuikit_export.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class QAction;
class QMenu;
class QPainter;
class QPixmap;
class QWidget;
class QStyle;

// One line of a menu resource. "&" marks the mnemonic, "\t" starts a key text.
struct MenuEntry {
    MenuEntry() = default;  // a separator
    MenuEntry(QString text, int id, std::vector<MenuEntry> submenu = {})
        : text(std::move(text)), id(id), submenu(std::move(submenu)) {}

    QString text;
    int id = 0;  // command id; 0 without a submenu is a separator
    std::vector<MenuEntry> submenu;
};

// Owner-draw data attached to an item by PrepareMenu.
struct IconMenuItem {
    QString text;  // as in the resource, with "&"
    int id = 0;    // 0 for a separator
};

// Item state bits handed to DrawItem.
enum : std::uint32_t {
    ODS_SELECTED = 0x0001,
    ODS_GRAYED = 0x0002,
    ODS_DISABLED = 0x0004,
    ODS_CHECKED = 0x0008,
};

struct MeasureItemStruct {
    const IconMenuItem* itemData = nullptr;
    int itemWidth = 0;
    int itemHeight = 0;
};

// rcItem: the item in the menu's client coordinates (left, top inclusive; right, bottom
// exclusive as QRect::x() + width() and y() + height()).
struct DrawItemStruct {
    QPainter* dc = nullptr;
    QRect rcItem;
    std::uint32_t itemState = 0;
    const IconMenuItem* itemData = nullptr;
    QColor textColor = QColor(0, 0, 0);  // the device context's current text colour
};

class PVUIKIT_EXPORT CIconMenu {
public:
    CIconMenu();
    ~CIconMenu();
    CIconMenu(const CIconMenu&) = delete;
    CIconMenu& operator=(const CIconMenu&) = delete;

    // Builds the menu's first popup from a resource table, replacing any menu held.
    bool LoadMenu(const std::vector<MenuEntry>& entries);
    // An empty popup to fill with AppendMenu, replacing any menu held.
    bool CreatePopupMenu();
    // Appends to the first popup; id 0 appends a separator.
    bool AppendMenu(int id, const QString& text = QString());
    bool HasMenu() const;
    // The first popup (submenu 0 of the loaded resource), or null.
    QMenu* GetSubMenu() const;
    void DestroyMenu();

    // Strip of icons side by side, each iconSize wide; not owned. Null sets the size to 0 only.
    void SetIcons(const QPixmap* bitmap, int iconSize);
    void SetItemIcon(int id, int iconIndex, const QColor& key);
    int IconSize() const { return m_iconSize; }

    void PrepareMenu(QMenu* popup);
    void MeasureItem(MeasureItemStruct& mis) const;
    void DrawItem(const DrawItemStruct& dis);

    bool CheckMenuItem(int id, bool checked);
    bool EnableMenuItem(int id, bool enabled);
    QAction* FindItem(int id) const;

    // Runs when a popup is about to show, after the first popup has been prepared:
    // where the owner checks and greys items.
    void SetInitMenuPopup(std::function<void(QMenu*)> handler) { m_initPopup = std::move(handler); }
    // Shows the first popup at a screen point (the owner is its parent window while it
    // runs) and returns the chosen command id, 0 when the menu closed without a choice.
    int TrackPopupMenu(const QPoint& globalPos, QWidget* owner);

    const IconMenuItem* ItemRecord(const QAction* action) const;
    int ItemRecordCount() const { return int(m_records.size()); }
    QFont Font() const { return m_font; }

    static QString CommandText(const QAction* action);
    static int CommandId(const QAction* action);

private:
    struct IconAssignment {
        int id;
        int index;
        QColor key;
    };
    QMenu* NewPopup(QWidget* parent);
    void Fill(QMenu* popup, const std::vector<MenuEntry>& entries);
    void AddItem(QMenu* popup, int id, const QString& text);
    void OnAboutToShow(QMenu* popup);
    void RecolourIcon(const QImage& icon, const QColor& key, bool selected, bool disabled);
    void FreeRecords();

    std::vector<std::unique_ptr<IconMenuItem>> m_records;
    std::unordered_map<const QAction*, IconMenuItem*> m_recordOf;
    std::vector<IconAssignment> m_icons;
    int m_iconSize = 24;
    const QPixmap* m_strip = nullptr;
    QImage m_work;
    QFont m_font;
    std::unique_ptr<QStyle> m_style;
    QPointer<QMenu> m_popup;
    std::function<void(QMenu*)> m_initPopup;
};
