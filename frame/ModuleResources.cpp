/*
 * Holds the numbered resources of modules, searches them across modules and turns dialog templates
 * into widgets. A ModuleRegistration fills a ModuleResources and enters its address in one shared
 * list, which the Find functions walk in registration order until the first hit. The list keeps
 * bare pointers, so a table must outlive its registration.
 */
#include "ModuleResources.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <algorithm>

int AcceleratorTable::CommandFor(Qt::Key key, Qt::KeyboardModifiers modifiers) const
{
    // A keypad Enter carries an extra modifier bit; masked out, it matches an entry for the plain
    // key.
    const Qt::KeyboardModifiers relevant =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    for (const AccelEntry& e : entries) {
        if (e.key.key() == key && e.key.keyboardModifiers() == relevant)
            return e.command;
    }
    return 0;
}

QString ModuleResources::String(int id) const
{
    auto it = strings.find(id);
    return it == strings.end() ? QString() : it->second;
}

HACCEL ModuleResources::LoadAccelerators(int id) const
{
    auto it = accelerators.find(id);
    if (it == accelerators.end())
        return nullptr;
    // A copy, so the handle stays usable after the module is withdrawn.
    return std::make_shared<const AcceleratorTable>(it->second);
}

QPixmap ModuleResources::Bitmap(int id) const
{
    // The drawing function runs once per id, and even a null result is kept; replacing the
    // function after that changes nothing.
    auto cached = m_bitmapCache.find(id);
    if (cached != m_bitmapCache.end())
        return cached->second;
    auto it = bitmaps.find(id);
    if (it == bitmaps.end() || !it->second)
        return QPixmap();
    QPixmap pixmap = it->second();
    m_bitmapCache.emplace(id, pixmap);
    return pixmap;
}

const MenuRes* ModuleResources::Menu(int id) const
{
    // The pointer leads into the map and holds until that entry or the whole table goes.
    auto it = menus.find(id);
    return it == menus.end() ? nullptr : &it->second;
}

const DlgTemplateRes* ModuleResources::Dialog(int id) const
{
    auto it = dialogs.find(id);
    return it == dialogs.end() ? nullptr : &it->second;
}

bool ModuleResources::IsEmpty() const
{
    return strings.empty() && menus.empty() && accelerators.empty() && bitmaps.empty() && dialogs.empty();
}

namespace {

// Built inside the first registration's constructor, so it is destroyed after that static object,
// whose destructor still uses it.
std::vector<const ModuleResources*>& Registry()
{
    // Function-local: modules register from their static initialisers, in any order.
    static std::vector<const ModuleResources*> registry;
    return registry;
}

}  // namespace

AccelEntry AltKey(Qt::Key key, int command) { return AccelEntry{QKeyCombination(Qt::AltModifier, key), command}; }

ModuleRegistration::ModuleRegistration(ModuleResources& resources, const std::function<void(ModuleResources&)>& fill)
    : m_resources(resources)
{
    // Filled before registering, because an empty table is refused.
    if (fill)
        fill(resources);
    m_ok = RegisterModuleResources(&resources);
}

ModuleRegistration::~ModuleRegistration()
{
    // A refused table never entered the list, so there is nothing to withdraw.
    if (m_ok)
        UnregisterModuleResources(&m_resources);
}

bool RegisterModuleResources(const ModuleResources* resources)
{
    if (!resources || resources->IsEmpty() || resources->Name().isEmpty())
        return false;
    if (FindModuleResources(resources->Name()))
        return false;
    Registry().push_back(resources);
    return true;
}

void UnregisterModuleResources(const ModuleResources* resources)
{
    auto& r = Registry();
    // A pointer that is not in the list changes nothing.
    r.erase(std::remove(r.begin(), r.end(), resources), r.end());
}

const ModuleResources* FindModuleResources(const QString& name)
{
    for (const ModuleResources* m : Registry()) {
        if (m->Name() == name)
            return m;
    }
    return nullptr;
}

QString FindResourceString(int id)
{
    for (const ModuleResources* m : Registry()) {
        // Tests for the id, not for a text: an id with an empty string still ends the search.
        if (m->strings.count(id))
            return m->String(id);
    }
    return QString();
}

HACCEL FindAccelerators(int id)
{
    for (const ModuleResources* m : Registry()) {
        if (HACCEL table = m->LoadAccelerators(id))
            return table;
    }
    return nullptr;
}

QRect DialogUnitsToPixels(const QRect& units, const QFont& font)
{
    const QFontMetrics fm(font);
    // The average width over the Latin letters, rounded, as dialog units are defined.
    const int letters = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Rounds the width of 52 letters to a whole average: 390 pixels give 390 / 26 = 15, then (15 +
    // 1) / 2 = 8 for the true 7.5.
    const int avg = std::max(1, (letters / 26 + 1) / 2);
    const int h = std::max(1, fm.height());
    // Multiplied before dividing, to lose less: 50 units at an average of 7 give 350 / 4 = 87.
    auto x = [avg](int v) { return v * avg / 4; };
    auto y = [h](int v) { return v * h / 8; };
    return QRect(x(units.x()), y(units.y()), x(units.width()), y(units.height()));
}

std::map<int, QWidget*> BuildDialogItems(QWidget* dialog, const DlgTemplateRes& tmpl,
                                         const std::function<void(int)>& onCommand)
{
    std::map<int, QWidget*> created;
    // Items are measured with the font the dialog has now, so set the font first.
    const QFont font = dialog->font();
    for (const DlgItemRes& item : tmpl.items) {
        QWidget* w = nullptr;
        QAbstractButton* button = nullptr;
        switch (item.kind) {
        case DlgItemKind::Static: w = new QLabel(item.text, dialog); break;
        case DlgItemKind::PushButton:
        case DlgItemKind::DefPushButton: {
            auto* b = new QPushButton(item.text, dialog);
            b->setDefault(item.kind == DlgItemKind::DefPushButton);
            w = button = b;
            break;
        }
        case DlgItemKind::CheckBox: w = button = new QCheckBox(item.text, dialog); break;
        case DlgItemKind::RadioButton: w = button = new QRadioButton(item.text, dialog); break;
        case DlgItemKind::GroupBox: w = new QGroupBox(item.text, dialog); break;
        case DlgItemKind::Edit: w = new QLineEdit(item.text, dialog); break;
        case DlgItemKind::ListBox: w = new QListWidget(dialog); break;
        case DlgItemKind::ComboBox: w = new QComboBox(dialog); break;
        // Goes on to the next item, so a Custom one gets no entry in the result.
        case DlgItemKind::Custom: continue;  // the dialog puts its own component there
        }
        w->setObjectName(QString::number(item.id));
        w->setGeometry(DialogUnitsToPixels(item.rect, font));
        w->setEnabled(!(item.style & DS_DISABLED));
        // With the tab stop bit the widget keeps Qt's own focus policy.
        if (!(item.style & DS_TABSTOP))
            w->setFocusPolicy(item.kind == DlgItemKind::Static ? Qt::NoFocus : Qt::ClickFocus);
        w->setVisible(item.style & DS_VISIBLE);
        if (button && onCommand) {
            const int id = item.id;
            // The id is copied because item belongs to the template; with dialog as context the
            // connection ends when the dialog does.
            QObject::connect(button, &QAbstractButton::clicked, dialog, [onCommand, id] { onCommand(id); });
        }
        // With a repeated id the map keeps the first widget; the later one still exists as a child
        // of the dialog.
        created.emplace(item.id, w);
    }
    return created;
}
