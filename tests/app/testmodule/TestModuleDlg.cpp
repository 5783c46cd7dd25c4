// A module library for the host's tests only: the least dialog on the module frame's base, with a
// strip of one button, one key and a setting, loaded by the host by its file name like any module.
#include "ModuleBinding.h"
#include "ModuleDlg.h"
#include "PVVariant.h"
#include "ToolArt.h"
#include "pvtestmodule_export.h"

namespace {

constexpr int IDD_TESTMODULE = 29000;
constexpr int IDC_BUTTON_TEST = 29001;
// Shares 29001 with IDC_BUTTON_TEST without a clash, since this one keys the string table and the
// other is a command id.
constexpr int IDS_CAPTION_TEST = 29001;
constexpr int IDB_TEST = 29010;
constexpr int IDR_ACCEL = 29020;

ModuleResources g_resources(QStringLiteral("TestModule"));
// Must stay below g_resources: objects in one source file are initialised in order of definition,
// and this one is handed that object.
ModuleRegistration g_registration(g_resources, [](ModuleResources& r) {
    r.dialogs[IDD_TESTMODULE] = DlgTemplateRes{IDD_TESTMODULE, QString(), QStringLiteral("宋体"), 9, QRect(0, 0, 300, 200), {}};
    r.strings[IDS_CAPTION_TEST] = QStringLiteral("测试");
    // Alt+K carries the button's own id, so key and click stand for one command.
    r.accelerators[IDR_ACCEL] = AcceleratorTable{{AltKey(Qt::Key_K, IDC_BUTTON_TEST)}};
    AddToolBitmaps(r, {{IDB_TEST, ToolGlyph::List, GlyphTone::Normal},
                       {IDB_TEST + 1, ToolGlyph::List, GlyphTone::Hot},
                       {IDB_TEST + 2, ToolGlyph::List, GlyphTone::Pressed}});
});

class CTestModuleDlg : public CModuleDlg {
public:
    explicit CTestModuleDlg(QWidget* parent) : CModuleDlg(IDD_TESTMODULE, g_resources, PVGetVariant(), parent) {}
    void CreateDlg(QWidget* parent) { Create(parent); }
    void OnBtnToolBarBnClicked(int, int buttonId) override { RouteToolBarClick(buttonId); }

protected:
    bool OnInitDialog() override
    {
        CModuleDlg::OnInitDialog();
        m_hAccel = m_res.LoadAccelerators(IDR_ACCEL);
        // 50 is the position used when none has been stored; OnDestroy writes the same key.
        PlaceToolBar(GetProfileInt(QStringLiteral("ToolBarLeft"), 50));
        AddToolBarButtons({{IDC_BUTTON_TEST, IDS_CAPTION_TEST, IDB_TEST, IDB_TEST + 1, IDB_TEST + 2}});
        return true;
    }
    // True marks the id as handled; the button's command has no other effect here.
    bool OnModuleCommand(int id) override { return id == IDC_BUTTON_TEST; }
    void OnDestroy() override
    {
        m_hAccel.reset();
        WriteProfileInt(QStringLiteral("ToolBarLeft"), ToolBarLeft());
    }
};

bool Loaded() { return g_registration.ok(); }

}  // namespace

extern "C" PVTESTMODULE_EXPORT const ModuleBinding* PVModuleBinding()
{
    // Static, so the returned pointer stays valid after the call and repeated calls give the same
    // binding.
    static const ModuleBinding binding{
        &Loaded,
        [](QWidget* parent, const QPixmap*, const QPixmap* toolBarBitmap) -> std::unique_ptr<CModuleDlg> {
            auto dlg = std::make_unique<CTestModuleDlg>(parent);
            // Set ahead of CreateDlg so that the bitmap is in place for whatever runs during
            // creation. Only the pointer is passed on, and the first pixmap is ignored.
            dlg->m_pToolBarBitmap = toolBarBitmap;
            dlg->CreateDlg(parent);
            return dlg;
        },
        {},
        {},
    };
    return &binding;
}
