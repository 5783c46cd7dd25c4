// ModuleBinding: what the host calls of a module library — its dialog's creation, its view kept across a rebuild, its query.
#pragma once

#include <QString>
#include <functional>
#include <memory>

class CModuleDlg;
class QPixmap;
class QWidget;

struct ModuleBinding {
    // True when the library registered its resources while loading; the host uses no module whose registration failed.
    bool (*loaded)() = nullptr;
    // Constructs the exported dialog with parent as its parent, hands it the host's two bitmaps
    // and creates its (hidden) window inside parent.
    std::function<std::unique_ptr<CModuleDlg>(QWidget* parent, const QPixmap* menuBitmap, const QPixmap* toolBarBitmap)>
        create;
    // What the user set up in the view, kept while the host rebuilds it (a currency change): the
    // function returned puts it back into the rebuilt dialog. Empty when the module keeps nothing.
    std::function<std::function<void(CModuleDlg&)>(const CModuleDlg&)> keepView;
    // Runs a condition in a module that answers queries (the record query's Demand); else empty.
    std::function<void(CModuleDlg&, const QString&)> demand;
};

// The binding of a module whose dialog Dlg is made by Dlg(parent) and CreateDlg(parent) and keeps
// its view as Dlg::ViewState (SaveViewState / RestoreViewState).
template <class Dlg>
ModuleBinding MakeModuleBinding(bool (*loaded)(), std::function<void(CModuleDlg&, const QString&)> demand = {})
{
    ModuleBinding b;
    b.loaded = loaded;
    b.create = [](QWidget* parent, const QPixmap* menuBitmap, const QPixmap* toolBarBitmap) -> std::unique_ptr<CModuleDlg> {
        auto dlg = std::make_unique<Dlg>(parent);
        dlg->m_pMenuBitmap = menuBitmap;
        dlg->m_pToolBarBitmap = toolBarBitmap;
        dlg->CreateDlg(parent);
        return dlg;
    };
    b.keepView = [](const CModuleDlg& dlg) -> std::function<void(CModuleDlg&)> {
        const typename Dlg::ViewState state = static_cast<const Dlg&>(dlg).SaveViewState();
        return [state](CModuleDlg& rebuilt) { static_cast<Dlg&>(rebuilt).RestoreViewState(state); };
    };
    b.demand = std::move(demand);
    return b;
}

// A module library the host loads by its file name exports this function (extern "C", named
// kModuleBindingSymbol); the binding lives as long as the library.
using ModuleBindingFunction = const ModuleBinding* (*)();
inline constexpr char kModuleBindingSymbol[] = "PVModuleBinding";
