/*
 * Builds popup menus from entry tables or single items and draws the top popup's items itself,
 * through a proxy style over Fusion. When that popup is about to show, PrepareMenu records the
 * text and id of its actions; the style looks up the record of the action QMenu is asking about
 * and hands it to MeasureItem or DrawItem. Items without a record, as in submenus that were not
 * prepared, keep Fusion's look. Id 0 means a separator, and icons, checks and greying are assigned
 * by id. The style must outlive the popups that use it.
 */
#include "IconMenu.h"

#include "UiPaint.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>

using uipaint::FillSolid;
using uipaint::Line;
using uipaint::SetPixel;

namespace {

const QColor kItemFace(249, 248, 247);
const QColor kIconColumn(219, 216, 209);
const QColor kSeparator(160, 160, 160);
const QColor kHighlightFrame(10, 36, 106);
const QColor kHighlight(177, 185, 207);
const QColor kGreyText(152, 152, 152);
const QColor kCheck(73, 175, 23);
const QColor kCheckSoft(144, 206, 114);
const QColor kCheckSofter(213, 237, 202);
const QColor kCheckSoftDisabled(192, 192, 192);
const QColor kCheckSofterDisabled(223, 223, 223);
const QColor kIconShadow(127, 137, 157);
const QColor kMenuBorder(102, 102, 102);

// The platform's menu adds room for its own check mark to every owner-drawn item
// (one check-mark width less a pixel); our check is drawn into that room.
constexpr int kCheckRoom = 12;

// Dynamic property that holds an item's full text; the action's own text stops at the tab.
const char* const kTextProperty = "pvMenuText";

// Gives the text as it appears on screen, for measuring: "&Cut" becomes "Cut", "A && B" becomes "A
// & B", and a lone "&" at the end is dropped.
QString StripAmpersands(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            if (i + 1 < text.size() && text[i + 1] == u'&')
                out += u'&', ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

// The popup remembers which action the style is being asked about: QMenu always fills
// the style option for an action right before measuring or drawing it.
class IconMenuPopup : public QMenu {
public:
    explicit IconMenuPopup(QWidget* parent) : QMenu(parent) {}
    mutable const QAction* m_styledAction = nullptr;

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override
    {
        QMenu::initStyleOption(option, action);
        m_styledAction = action;
    }
};

// Hands the measuring and drawing of prepared items to their CIconMenu.
class IconMenuStyle : public QProxyStyle {
public:
    // The proxy owns the Fusion style it wraps. The menu pointer is only borrowed, which works
    // because the CIconMenu owns this style and so outlives it.
    explicit IconMenuStyle(CIconMenu* menu) : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), m_menu(menu) {}

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        switch (metric) {
        // Room for the one-pixel frame painted under PE_FrameMenu; with the margins at 0 the items
        // lie directly against it.
        case PM_MenuPanelWidth:
            return 1;
        case PM_MenuHMargin:
        case PM_MenuVMargin:
        case PM_MenuDesktopFrameWidth:
            return 0;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override
    {
        // Disabled items take the highlight as they do in the platform's menus.
        if (hint == SH_Menu_AllowActiveAndDisabled)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override
    {
        if (type == CT_MenuItem) {
            // A separator leaves itemWidth at 0 and so asks for 12 by 10, the check room alone;
            // the other items decide how wide the menu gets.
            if (const IconMenuItem* r = RecordFor(widget)) {
                MeasureItemStruct mis;
                mis.itemData = r;
                m_menu->MeasureItem(mis);
                return QSize(mis.itemWidth + kCheckRoom, mis.itemHeight);
            }
        }
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        if (element == PE_PanelMenu) {
            painter->fillRect(option->rect, kItemFace);
            return;
        }
        if (element == PE_FrameMenu) {
            const QRect r = option->rect;
            uipaint::FrameInclusive(*painter, r.left(), r.top(), r.right(), r.bottom(), kMenuBorder);
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        if (element == CE_MenuEmptyArea) {
            // The same light face as the menu's panel.
            drawPrimitive(PE_PanelMenu, option, painter, widget);
            return;
        }
        if (element == CE_MenuItem) {
            const auto* popup = dynamic_cast<const IconMenuPopup*>(widget);
            const IconMenuItem* r = RecordFor(widget);
            if (r && popup) {
                // Cannot be null here: a record is only found by looking up m_styledAction.
                const QAction* action = popup->m_styledAction;
                // The item rectangle in the menu's client area: the frame is not part of it.
                const QRect rc = option->rect;
                painter->save();
                // DrawItem uses the icon size as an absolute x, so the item has to start at x 0.
                // Only the horizontal offset goes into the painter; rcItem keeps the real top.
                painter->translate(rc.left(), 0);
                DrawItemStruct dis;
                dis.dc = painter;
                dis.rcItem = QRect(0, rc.top(), rc.width(), rc.height());
                dis.itemData = r;
                // The normal text colour even for a disabled item; DrawItem turns to grey by the
                // state bits.
                dis.textColor = option->palette.color(QPalette::Active, QPalette::WindowText);
                if (option->state & State_Selected)
                    dis.itemState |= ODS_SELECTED;
                if (!action->isEnabled())
                    dis.itemState |= ODS_GRAYED | ODS_DISABLED;
                if (action->isChecked())
                    dis.itemState |= ODS_CHECKED;
                m_menu->DrawItem(dis);
                if (action->menu()) {
                    // The submenu arrow is the platform's part of an owner-drawn item.
                    const int right = rc.width();
                    const int m = rc.top() + rc.height() / 2;
                    const QColor c = action->isEnabled() ? dis.textColor : kGreyText;
                    // Four columns, 7, 5, 3 and 1 pixels tall and centred on m, form a triangle
                    // that points right.
                    for (int i = 0; i < 4; ++i)
                        FillSolid(*painter, right - 9 + i, m - 3 + i, 1, 7 - 2 * i, c);
                }
                painter->restore();
                return;
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

private:
    // Null for a widget of another class, before QMenu has named an action, or for an action
    // PrepareMenu has not recorded. The callers then leave the work to Fusion.
    const IconMenuItem* RecordFor(const QWidget* widget) const
    {
        const auto* popup = dynamic_cast<const IconMenuPopup*>(widget);
        return popup && popup->m_styledAction ? m_menu->ItemRecord(popup->m_styledAction) : nullptr;
    }

    CIconMenu* m_menu;
};

}  // namespace

CIconMenu::CIconMenu() : m_font(QApplication::font("QMenu")), m_style(new IconMenuStyle(this)) {}

CIconMenu::~CIconMenu()
{
    // The popups use the style, so they go first.
    DestroyMenu();
}

QString CIconMenu::CommandText(const QAction* action)
{
    // Actions put into the popup without AddItem or Fill lack the property, so their own text
    // serves.
    const QVariant v = action->property(kTextProperty);
    return v.isValid() ? v.toString() : action->text();
}

int CIconMenu::CommandId(const QAction* action)
{
    // An action without data also gives 0, because an empty QVariant converts to 0, and its record
    // is then drawn as a separator.
    return action->isSeparator() ? 0 : action->data().toInt();
}

QMenu* CIconMenu::NewPopup(QWidget* parent)
{
    auto* popup = new IconMenuPopup(parent);
    // A widget does not take ownership of its style, so this one object serves the top popup and
    // its submenus.
    popup->setStyle(m_style.get());
    popup->setFont(m_font);
    // The resource's separators are shown as they stand, leading or doubled ones included.
    popup->setSeparatorsCollapsible(false);
    QObject::connect(popup, &QMenu::aboutToShow, popup, [this, popup] { OnAboutToShow(popup); });
    return popup;
}

void CIconMenu::AddItem(QMenu* popup, int id, const QString& text)
{
    if (id == 0) {
        popup->addSeparator();
        return;
    }
    // The menu's own layout adds the width of a key text after a tab to every item;
    // the whole text is ours to measure and draw, so it keeps only the mnemonic part.
    QAction* a = popup->addAction(text.section(u'\t', 0, 0));
    a->setProperty(kTextProperty, text);
    a->setData(id);
}

void CIconMenu::Fill(QMenu* popup, const std::vector<MenuEntry>& entries)
{
    for (const MenuEntry& e : entries) {
        // With no submenu, an entry whose id is 0 ends up as a separator even if it has text.
        if (e.submenu.empty()) {
            AddItem(popup, e.id, e.text);
            continue;
        }
        // As a child of popup the submenu is deleted with it, so deleting the top popup frees the
        // whole tree.
        QMenu* sub = NewPopup(popup);
        // The title becomes the text of the action addMenu returns, so it is cut at the tab as in
        // AddItem.
        sub->setTitle(e.text.section(u'\t', 0, 0));
        Fill(sub, e.submenu);
        QAction* a = popup->addMenu(sub);
        a->setProperty(kTextProperty, e.text);
        // A submenu item has no command of its own; it must not read as a separator.
        a->setData(e.id != 0 ? e.id : -1);
    }
}

bool CIconMenu::LoadMenu(const std::vector<MenuEntry>& entries)
{
    DestroyMenu();
    m_popup = NewPopup(nullptr);
    Fill(m_popup, entries);
    return true;
}

bool CIconMenu::CreatePopupMenu()
{
    DestroyMenu();
    m_popup = NewPopup(nullptr);
    return true;
}

bool CIconMenu::AppendMenu(int id, const QString& text)
{
    if (!m_popup)
        return false;
    AddItem(m_popup, id, text);
    return true;
}

bool CIconMenu::HasMenu() const { return !m_popup.isNull(); }

QMenu* CIconMenu::GetSubMenu() const { return m_popup.data(); }

// Pointers obtained from GetSubMenu or FindItem die here with the popup. The strip and the icon
// assignments are kept and apply by id to the next menu.
void CIconMenu::DestroyMenu()
{
    // Records point at the menu's actions; a new menu must never find stale ones.
    FreeRecords();
    delete m_popup.data();
    m_popup = nullptr;
}

void CIconMenu::FreeRecords()
{
    // The map holds plain pointers to objects owned by m_records, so it is emptied first.
    m_recordOf.clear();
    m_records.clear();
}

// The strip is borrowed and must stay alive even after a later call with null: m_strip is kept
// then, and MeasureItem still reads its height.
void CIconMenu::SetIcons(const QPixmap* bitmap, int iconSize)
{
    if (!bitmap) {
        m_iconSize = 0;
        return;
    }
    m_strip = bitmap;
    m_iconSize = iconSize;
    m_work = QImage();
    // The last column of each cell is left out, so a size of 24 gives a work image 23 wide. A size
    // of 1 or less leaves it null, and DrawItem paints no icon.
    if (iconSize > 1 && bitmap->height() > 0)
        m_work = QImage(iconSize - 1, bitmap->height(), QImage::Format_RGB32);
}

void CIconMenu::SetItemIcon(int id, int iconIndex, const QColor& key)
{
    // An id has at most one entry, so a repeated call replaces its icon; DrawItem stops at the
    // first match.
    for (IconAssignment& a : m_icons) {
        if (a.id == id) {
            a.index = iconIndex;
            a.key = key;
            return;
        }
    }
    m_icons.push_back({id, iconIndex, key});
}

void CIconMenu::PrepareMenu(QMenu* popup)
{
    // Only one popup has records at a time. Preparing another one drops these and returns the
    // earlier popup's items to Fusion's look.
    FreeRecords();
    if (!popup)
        return;
    const QList<QAction*> actions = popup->actions();
    for (qsizetype i = actions.size() - 1; i >= 0; --i) {
        const QAction* a = actions[i];
        auto record = std::make_unique<IconMenuItem>();
        record->text = a->isSeparator() ? QString() : CommandText(a);
        record->id = CommandId(a);
        // The record is a heap object of its own, so this pointer stays good while m_records
        // grows. The backward order is harmless, since lookups go through the map.
        m_recordOf[a] = record.get();
        m_records.push_back(std::move(record));
    }
    // The popup keeps its item sizes until something tells it they changed.
    QEvent changed(QEvent::StyleChange);
    // Must follow the loop, so that the new layout finds the records.
    QCoreApplication::sendEvent(popup, &changed);
}

const IconMenuItem* CIconMenu::ItemRecord(const QAction* action) const
{
    const auto it = m_recordOf.find(action);
    return it == m_recordOf.end() ? nullptr : it->second;
}

void CIconMenu::MeasureItem(MeasureItemStruct& mis) const
{
    const IconMenuItem* r = mis.itemData;
    if (!r)
        return;
    if (r->id == 0) {
        mis.itemHeight = 10;
        return;
    }
    const QFontMetrics fm(m_font);
    const QSize text = fm.size(Qt::TextSingleLine | Qt::TextExpandTabs, StripAmpersands(r->text));
    const int stripHeight = m_strip ? m_strip->height() : 0;
    // Text 80 by 15 with a strip 16 high and icon size 24 gives 18 high and 108 wide; the style
    // then adds kCheckRoom, making 120.
    mis.itemHeight = std::max(text.height(), stripHeight) + 2;
    mis.itemWidth = m_iconSize + text.width() + 4;
}

// Fills m_work from an icon of the same size, treating pixels that match key, alpha ignored, as
// background. A selected item gets a raised icon and a disabled one a grey icon; an item that is
// both gets the grey icon, not raised, on the highlight colour.
void CIconMenu::RecolourIcon(const QImage& icon, const QColor& key, bool selected, bool disabled)
{
    const int w = m_work.width(), h = m_work.height();
    const auto isKey = [&](QRgb px) {
        return qRed(px) == key.red() && qGreen(px) == key.green() && qBlue(px) == key.blue();
    };
    const auto grey = [](QRgb px) {
        // Averages the channels and lifts the result into the lighter range: 0 becomes 90, 128
        // becomes 172 and 255 becomes 254, as the fraction is cut off.
        const int g = (qRed(px) + qGreen(px) + qBlue(px)) / 3;
        const int c = int(90 + g * 0.6470588);
        return qRgb(c, c, c);
    };
    if (selected && !disabled) {
        // Raised: a shadow one pixel right and down, the icon itself one pixel left and up.
        m_work.fill(kHighlight);
        const QRgb shadow = kIconShadow.rgb();
        // The whole shadow goes down before the icon, which then covers it where they overlap.
        // Pixels shifted past an edge are dropped, so the shadow misses the icon's last row and
        // column, and the raised icon its first ones.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (!isKey(icon.pixel(x, y)) && x + 1 < w && y + 1 < h)
                    m_work.setPixel(x + 1, y + 1, shadow);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (!isKey(icon.pixel(x, y)) && x >= 1 && y >= 1)
                    m_work.setPixel(x - 1, y - 1, icon.pixel(x, y));
        return;
    }
    const QRgb keyFill = (selected ? kHighlight : kIconColumn).rgb();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const QRgb px = icon.pixel(x, y);
            if (isKey(px))
                m_work.setPixel(x, y, keyFill);
            else
                m_work.setPixel(x, y, disabled ? grey(px) : px);
        }
    }
}

void CIconMenu::DrawItem(const DrawItemStruct& dis)
{
    const IconMenuItem* r = dis.itemData;
    if (!r || !dis.dc)
        return;
    QPainter& p = *dis.dc;
    const int L = dis.rcItem.x(), T = dis.rcItem.y();
    const int R = L + dis.rcItem.width(), B = T + dis.rcItem.height();
    const int s = m_iconSize;

    // Painted from back to front: face and icon column, highlight, text, icon, check. Moving a
    // step earlier would let a later fill cover it.
    FillSolid(p, s, T, R - s, B - T, kItemFace);
    FillSolid(p, L, T, s - L, B - T, kIconColumn);

    if (r->id == 0) {
        // In a separator 10 pixels high the line lies at T + 5. The return comes before the
        // highlight, so a selected separator looks like any other.
        const int m = T + (B - T) / 2;
        Line(p, s + 4, m, R - 3, m, kSeparator);
        return;
    }

    const bool selected = dis.itemState & ODS_SELECTED;
    const bool disabled = dis.itemState & (ODS_GRAYED | ODS_DISABLED);
    if (selected) {
        uipaint::FrameInclusive(p, L, T, R - 1, B - 1, kHighlightFrame);
        FillSolid(p, L + 1, T + 1, R - L - 2, B - T - 2, kHighlight);
    }

    p.save();
    p.setFont(m_font);
    p.setPen(disabled ? kGreyText : dis.textColor);
    p.setBackgroundMode(Qt::TransparentMode);
    const int textHeight = QFontMetrics(m_font).height();
    // Centres the line by hand, as the text is drawn top-aligned: an item 26 high with text 15
    // high starts it 5 pixels down.
    const int textTop = T + (B - T - textHeight) / 2;
    const QRect textRect(s + 5, textTop, R - (s + 5), B - textTop);
    // The text keeps its "&" here, which TextShowMnemonic turns into an underline; MeasureItem
    // strips it so that it adds no width.
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextShowMnemonic | Qt::TextExpandTabs,
               r->text);
    p.restore();

    // After SetIcons with null, s is 0 while m_work keeps its old width, so the width test is what
    // keeps icons from being drawn.
    if (m_strip && !m_work.isNull() && m_work.width() == s - 1) {
        for (const IconAssignment& a : m_icons) {
            if (a.id != r->id)
                continue;
            // Outside the strip the copy reads as black, as a blit from beyond a bitmap does.
            QImage icon(m_work.size(), QImage::Format_RGB32);
            icon.fill(Qt::black);
            {
                QPainter ip(&icon);
                // Index 2 with s at 24 copies strip columns 48 to 70 and leaves out 71. The
                // painter ends with this block, before RecolourIcon reads the pixels.
                ip.drawPixmap(0, 0, *m_strip, a.index * s, 0, s - 1, m_strip->height());
            }
            RecolourIcon(icon, a.key, selected, disabled);
            p.drawImage(L + 1, T + 1, m_work);
            break;
        }
    }

    if (dis.itemState & ODS_CHECKED) {
        const QColor pen = disabled ? kGreyText : kCheck;
        // The check is 9 rows tall and centred: an item 26 high gives (26 - 9) / 2 = 8, so it runs
        // from T + 8 to T + 16.
        const int c = T + (B - T - 9) / 2;
        Line(p, R - 3, c, R - 11, c + 8, pen);
        Line(p, R - 4, c, R - 12, c + 8, pen);
        Line(p, R - 11, c + 8, R - 16, c + 3, pen);
        Line(p, R - 12, c + 6, R - 14, c + 4, pen);
        Line(p, R - 14, c + 4, R - 14, c + 2, pen);
        // The soft shades lie between the pen and the item face and smooth the edge there. Over
        // the highlight these pixels take the pen colour itself.
        const QColor soft = selected ? pen : (disabled ? kCheckSoftDisabled : kCheckSoft);
        for (const QPoint& pt : {QPoint(R - 16, c + 4), QPoint(R - 15, c + 3), QPoint(R - 14, c + 2),
                                 QPoint(R - 13, c + 3), QPoint(R - 12, c + 5), QPoint(R - 12, c + 8)})
            SetPixel(p, pt.x(), pt.y(), soft);
        SetPixel(p, R - 13, c + 4, pen);
        if (!selected)
            SetPixel(p, R - 12, c + 4, disabled ? kCheckSofterDisabled : kCheckSofter);
    }
}

// Searches depth first and returns the first match, so a submenu item with an id of its own is
// found before the items inside it. Id 0 is refused because it stands for separators.
QAction* CIconMenu::FindItem(int id) const
{
    if (!m_popup || id == 0)
        return nullptr;
    std::function<QAction*(const QMenu*)> find = [&](const QMenu* menu) -> QAction* {
        for (QAction* a : menu->actions()) {
            if (!a->isSeparator() && a->data().toInt() == id)
                return a;
            if (a->menu())
                if (QAction* inner = find(a->menu()))
                    return inner;
        }
        return nullptr;
    };
    return find(m_popup);
}

bool CIconMenu::CheckMenuItem(int id, bool checked)
{
    QAction* a = FindItem(id);
    if (!a)
        return false;
    // An action reads as checked only while it is checkable. It stays checkable from now on, and
    // Qt flips such an action when it is chosen, so the mark follows the owner's state only if it
    // is set again before the next show.
    a->setCheckable(true);
    a->setChecked(checked);
    return true;
}

bool CIconMenu::EnableMenuItem(int id, bool enabled)
{
    QAction* a = FindItem(id);
    if (!a)
        return false;
    a->setEnabled(enabled);
    return true;
}

// Submenus skip the preparing and go straight to the handler. Checks and greying set there still
// show, because the style reads them while drawing, but an item the handler adds has no record and
// gets Fusion's look.
void CIconMenu::OnAboutToShow(QMenu* popup)
{
    if (popup == m_popup)
        PrepareMenu(popup);
    if (m_initPopup)
        m_initPopup(popup);
}

int CIconMenu::TrackPopupMenu(const QPoint& globalPos, QWidget* owner)
{
    if (!m_popup)
        return 0;
    // Without the flags, setParent would turn the popup into an ordinary child inside the owner.
    // From here on the owner also deletes the popup when it is destroyed itself.
    if (owner && m_popup->parentWidget() != owner)
        m_popup->setParent(owner, m_popup->windowFlags());
    // exec runs its own event loop, in which the owner may be destroyed or the menu replaced. The
    // guarded copy is null in that case, and chosen, which may have gone with the popup, is then
    // left untouched.
    QPointer<QMenu> popup = m_popup;
    QAction* chosen = popup->exec(globalPos);
    if (!popup || !chosen)
        return 0;
    return CommandId(chosen);
}
