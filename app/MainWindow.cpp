/*
 * Runs the main window of the ledger program and its start from the command line. RunHost settles
 * the options and the settings folders, then builds the window, which loads the module table, and
 * opens a database before showing it. UseConnection swaps databases: it tears down the modules and
 * the session of the old one, puts the new connection into the shared PVGetVariant() and builds
 * everything again. The currency choice lives in that shared object too, so a change of currency
 * rebuilds the modules. m_present, m_modules and m_moduleActions are parallel by index once
 * modules exist, and m_modules is empty while none do.
 */
#include "MainWindow.h"

#include "BaseDataDialogs.h"
#include "BaseData.h"
#include "BaseDataNotice.h"
#include "DatabaseName.h"
#include "DatabaseSession.h"
#include "DbFileCheck.h"
#include "FileDialogs.h"
#include "DemandDlg_Dem.h"
#include "HostDatabase.h"
#include "LoanbookDlg_LN.h"
#include "MessageBoxes.h"
#include "ModuleDlg.h"
#include "OpeningDialog.h"
#include "PVVariant.h"
#include "Profile.h"
#include "RestoreBackupDialog.h"
#include "ServerConnectDialog.h"
#include "SettingsPlace.h"
#include "ToolArt.h"
#include "UserPrompt.h"

#include <QActionGroup>
#include <QApplication>
#include <QScreen>
#include <QCloseEvent>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QToolBar>
#include <cstdio>
#include <functional>

namespace {

// The section of the settings file under which the window size, the last module and the currency
// choice are read and written.
const QString kHostSection = QStringLiteral("Host");
// Serves as the item data of the "全部币种" entry, as the default of the CurrID setting and as the
// shared currency id when no single currency is chosen.
constexpr int kAllCurrencies = -1;

// Menu icons by index; the modules ask for 6 add, 7 edit, 8 delete, 9 print, 16 export, 19 repay.
const ToolGlyph kMenuIcons[24] = {
    ToolGlyph::Open,     ToolGlyph::Save,   ToolGlyph::Find,   ToolGlyph::Account,  ToolGlyph::Currency,
    ToolGlyph::Person,   ToolGlyph::Add,    ToolGlyph::Edit,   ToolGlyph::Delete,   ToolGlyph::Print,
    ToolGlyph::Calendar, ToolGlyph::Chart,  ToolGlyph::Settings, ToolGlyph::Help,   ToolGlyph::List,
    ToolGlyph::Refresh,  ToolGlyph::Export, ToolGlyph::Sort,   ToolGlyph::Mode,     ToolGlyph::Repay,
    ToolGlyph::Settle,   ToolGlyph::Info,   ToolGlyph::Lock,   ToolGlyph::Exit,
};
// Width and height of one cell: 24 icons of 24 pixels make a strip 576 pixels wide and 24 high.
constexpr int kMenuIconSize = 24;

}  // namespace

// Puts the icons side by side in one image without an alpha channel, so each cell's background is
// a key colour to be cut out later. Icon i starts at x = 24 * i, icon 19 for example at 456.
QPixmap PaintMenuIconStrip()
{
    const int count = int(std::size(kMenuIcons));
    QImage strip(count * kMenuIconSize, kMenuIconSize, QImage::Format_RGB32);
    QPainter p(&strip);
    for (int i = 0; i < count; ++i) {
        // The loans view cuts icon 19 out with black as its key colour, all others with red.
        const QColor key = i == 19 ? QColor(0, 0, 0) : QColor(255, 0, 0);
        p.drawImage(i * kMenuIconSize, 0, PaintKeyedGlyph(kMenuIcons[i], kMenuIconSize, key));
    }
    // The painter must let go of the image before it is turned into a pixmap.
    p.end();
    return QPixmap::fromImage(strip);
}

// The central area: a band at the top for the module strips, the module view below it.
class MainWindow::ClientPane : public QWidget {
public:
    ClientPane(MainWindow* owner) : QWidget(owner), m_owner(owner) {}

protected:
    // The modules' views are placed by hand and not by a layout, so each change of size has to
    // place them again. Before any module exists this does nothing visible.
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        m_owner->LayoutModules();
    }
    // Draws the band behind the module strips. The badge comes from the module table and not from
    // the dialog, so it needs no created module; it is centred in the height of the band.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QRect band(0, 0, width(), kToolBarBandHeight);
        p.drawTiledPixmap(band, m_owner->ToolBarBitmap());
        p.setPen(QColor(190, 196, 206));
        p.drawLine(band.bottomLeft(), band.bottomRight());
        // The band's left 50 pixels are the host's: the current module's badge.
        if (const PresentModule* shown = m_owner->Present(m_owner->CurrentModule()))
            p.drawPixmap(13, (kToolBarBandHeight - 24) / 2, PaintToolGlyph(shown->entry.glyph, GlyphTone::Normal, 24));
    }

private:
    MainWindow* m_owner;
};

// Brings a stored size between 640x480 and the free screen area. On an area of 1920x1040, a stored
// 32767x32767 gives 1920x1040 and a stored 100x100 gives 640x480.
QSize StoredWindowSize(int width, int height, const QRect& available)
{
    // A hand-edited or damaged setting must not ask for a window larger than the screen: one of
    // 32767 pixels square takes gigabytes and keeps the program painting.
    const auto fit = [](int stored, int minimum, int room) {
        // std::clamp needs its upper bound not to be below the lower one: a screen 600 wide still
        // gives 640 here. Without a known screen the room is 0 and 4096 is the limit.
        const int upper = room > 0 ? std::max(room, minimum) : 4096;
        return std::clamp(stored, minimum, upper);
    };
    return QSize(fit(width, 640, available.width()), fit(height, 480, available.height()));
}

// With no screen at all the result is a null rectangle of width and height 0, which
// StoredWindowSize takes as unknown room.
QRect MainWindow::AvailableScreenArea() const
{
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect();
}

MainWindow::MainWindow(QWidget* parent) : MainWindow(HostModuleTable(), parent) {}

// Builds the frame only: the modules need a connection and are created in UseConnection. The
// module table is loaded before CreateActions, which makes one action for each entry of m_present.
MainWindow::MainWindow(const std::vector<ModuleEntry>& modules, QWidget* parent) : QMainWindow(parent)
{
    QStringList missing;
    m_present = LoadModuleTable(modules, missing);
    m_menuBitmap = PaintMenuIconStrip();
    m_toolBarBitmap = PaintToolBarSkin(kToolBarBandHeight);

    setWindowIcon(PaintToolGlyph(ToolGlyph::Account, GlyphTone::Normal, 48));
    m_client = new ClientPane(this);
    m_client->setObjectName(QStringLiteral("clientArea"));
    setCentralWidget(m_client);
    CreateActions();
    m_statusPath = new QLabel(this);
    statusBar()->addWidget(m_statusPath, 1);
    // No module exists yet, so only the host's own bars count here; CreateModules calls this again
    // with the strips and views.
    UpdateMinimumSize();

    const QString ini = SettingsFilePath();
    resize(StoredWindowSize(ProfileGetInt(ini, kHostSection, QStringLiteral("Width"), 1000),
                            ProfileGetInt(ini, kHostSection, QStringLiteral("Height"), 680), AvailableScreenArea()));
    // A stored module that is not there (unknown, or its library missing) gives the first one that is.
    m_current = Module(ProfileGetInt(ini, kHostSection, QStringLiteral("Module"), 0));
    if (!Present(m_current) && !m_present.empty())
        m_current = Module(m_present.front().entry.settingsIndex);
    // The modules place their strips against this width when they are created.
    if (layout())
        layout()->activate();
    UpdateTitle();
    // On the application object the filter sees the events of every widget, including the children
    // of the modules; TranslateModuleKey narrows them to this window.
    qApp->installEventFilter(this);
    if (!missing.isEmpty())
        PVMessageBox(this, QStringLiteral("以下模块未能加载，本次不可用：\n%1").arg(missing.join(QLatin1Char('\n'))),
                     MsgIcon::Warning, MsgButtons::Ok);
}

QWidget* MainWindow::ClientArea() const { return m_client; }

// The filter goes first, so that no key reaches a module being destroyed. After a close the
// modules are gone already and DestroyModules finds an empty list.
MainWindow::~MainWindow()
{
    qApp->removeEventFilter(this);
    DestroyModules();
}

// The 视图 menu is created empty here and filled by CreateModuleActions, which needs the toolbar as
// well because each module action goes into both.
void MainWindow::CreateActions()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    QAction* open = file->addAction(PaintToolGlyph(ToolGlyph::Open, GlyphTone::Normal), QStringLiteral("打开数据库…"));
    open->setShortcut(QKeySequence::Open);
    connect(open, &QAction::triggered, this, &MainWindow::OnOpenDatabase);
    QAction* server = file->addAction(QStringLiteral("连接服务器数据库…"));
    server->setObjectName(QStringLiteral("connectServer"));
    connect(server, &QAction::triggered, this, &MainWindow::OnConnectServer);
    QAction* restore = file->addAction(QStringLiteral("恢复备份…"));
    restore->setObjectName(QStringLiteral("restoreBackup"));
    connect(restore, &QAction::triggered, this, &MainWindow::OnRestoreBackup);
    file->addSeparator();
    QAction* quit = file->addAction(PaintToolGlyph(ToolGlyph::Exit, GlyphTone::Normal), QStringLiteral("退出"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, this, &QWidget::close);

    QMenu* view = menuBar()->addMenu(QStringLiteral("视图(&V)"));

    QMenu* tools = menuBar()->addMenu(QStringLiteral("工具(&T)"));
    tools->setObjectName(QStringLiteral("toolsMenu"));
    QAction* accounts = tools->addAction(PaintToolGlyph(ToolGlyph::Account, GlyphTone::Normal), QStringLiteral("帐户(&A)…"));
    accounts->setObjectName(QStringLiteral("accountsAction"));
    connect(accounts, &QAction::triggered, this, [this] { ShowBaseData(AccountsList); });
    QAction* currencies = tools->addAction(PaintToolGlyph(ToolGlyph::Currency, GlyphTone::Normal), QStringLiteral("币种(&C)…"));
    currencies->setObjectName(QStringLiteral("currenciesAction"));
    connect(currencies, &QAction::triggered, this, [this] { ShowBaseData(CurrenciesList); });
    QAction* categories = tools->addAction(PaintToolGlyph(ToolGlyph::List, GlyphTone::Normal), QStringLiteral("收支类别(&K)…"));
    categories->setObjectName(QStringLiteral("categoriesAction"));
    connect(categories, &QAction::triggered, this, [this] { ShowBaseData(CategoriesList); });

    QToolBar* bar = addToolBar(QStringLiteral("主工具栏"));
    m_hostToolBar = bar;
    bar->setObjectName(QStringLiteral("hostToolBar"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    CreateModuleActions(view, bar);
    bar->addSeparator();
    bar->addWidget(new QLabel(QStringLiteral(" 币种： "), bar));
    m_currency = new QComboBox(bar);
    m_currency->setObjectName(QStringLiteral("currencyCombo"));
    m_currency->setMinimumContentsLength(8);
    m_currency->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Keys typed in the combo belong to the host, not to the module behind it.
    m_currency->setFocusPolicy(Qt::ClickFocus);
    bar->addWidget(m_currency);
    // The activated signal comes from a choice by the user and not from setCurrentIndex, so code
    // that sets the index must call OnCurrencyChosen itself if it wants the effect.
    connect(m_currency, &QComboBox::activated, this, &MainWindow::OnCurrencyChosen);
}

void MainWindow::CreateModuleActions(QMenu* view, QToolBar* bar)
{
    // One item per module that is there, in the 视图 menu and the module strip alike.
    m_moduleGroup = new QActionGroup(this);
    // The actions are added in the order of m_present; CreateModules and ModuleAction find a
    // module's action by that shared index.
    for (const PresentModule& m : m_present) {
        QAction* a = view->addAction(PaintToolGlyph(m.entry.glyph, GlyphTone::Normal), m.entry.caption);
        // Settings index 0 gets Ctrl+1 and index 8 gets Ctrl+9; beyond that there is no digit key
        // left, and the module has no shortcut.
        if (m.entry.settingsIndex >= 0 && m.entry.settingsIndex < 9)
            a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + m.entry.settingsIndex)));
        a->setCheckable(true);
        // The group is exclusive, so checking one module's action unchecks the one before.
        m_moduleGroup->addAction(a);
        const Module module = Module(m.entry.settingsIndex);
        // ShowModule checks the action again with setChecked, which does not emit triggered, so
        // the two do not call each other in a circle.
        connect(a, &QAction::triggered, this, [this, module] { ShowModule(module); });
        bar->addAction(a);
        m_moduleActions.push_back(a);
    }
}

// An empty path stands for the default database, the only one that is created when it does not
// exist; a path that was given must be there already. False means that no database is in use, and
// RunHost then ends the program.
bool MainWindow::OpenStartupDatabase(const QString& path)
{
    QString chosen = path;
    if (chosen.isEmpty()) {
        chosen = DefaultDatabasePath();
        const QString failure = EnsureDefaultDatabase();
        if (!failure.isEmpty()) {
            PVMessageBox(this, QStringLiteral("无法创建默认数据库：\n%1\n\n%2").arg(QDir::toNativeSeparators(chosen), failure),
                         MsgIcon::Stop, MsgButtons::Ok);
            chosen = AskForDatabaseFile(chosen);
            if (chosen.isEmpty())
                return false;
        }
    }
    return UseConnection(chosen, true);
}

// A failure is only reported, with no offer to choose another file, and the database open until
// now stays in use.
bool MainWindow::SwitchDatabase(const QString& path) { return UseConnection(path, false); }

QString MainWindow::DatabasePath() const
{
    const CPVVariant& v = PVGetVariant();
    return v.m_pConnection ? v.m_pConnection->Path() : QString();
}

// The new database is opened before anything of the old one is touched, so every return of false
// leaves the old one with its modules as it was. With askForAnother the loop goes on with the file
// chosen next until one opens or the user gives up.
bool MainWindow::UseConnection(const QString& firstPath, bool askForAnother)
{
    QString path = firstPath;
    for (;;) {
        OpenedDatabase db = OpenLedgerDatabase(path);
        if (db.connection) {
            // The order matters: the modules go first, then the session, whose destructor takes
            // its write hook off the old connection and waits for its worker thread. The shared
            // recordset is closed next, and only then is the connection replaced.
            DestroyModules();
            m_session.reset();
            CPVVariant& v = PVGetVariant();
            if (v.m_pRecordset && v.m_pRecordset->IsOpen())
                v.m_pRecordset->Close();
            v.m_pConnection = std::move(db.connection);
            // The file is checked in the background; a write waits for the check, and is refused
            // once the check has found damage.
            m_session = std::make_unique<DatabaseSession>(v.m_pConnection, this);
            // Connecting after the check has started misses nothing: the end of the worker thread
            // reaches the session through the event queue, thus not before control returns to an
            // event loop. A server database is taken as passed and starts no check.
            connect(m_session.get(), &DatabaseSession::BecameReadOnly, this, &MainWindow::OnDatabaseDamaged);
            // Filling the combo also sets the shared currency choice, which has to be in place
            // before the modules are built for it.
            FillCurrencyCombo();
            CreateModules();
            ShowModule(m_current);
            UpdateTitle();
            return true;
        }
        const QString text = QStringLiteral("无法打开数据库：\n%1\n\n%2").arg(LedgerDisplayName(path), db.reason);
        if (!askForAnother) {
            PVMessageBox(this, text, MsgIcon::Warning, MsgButtons::Ok);
            return false;
        }
        if (PVMessageBox(this, text + QStringLiteral("\n\n是否选择另一个数据库文件？"), MsgIcon::Warning, MsgButtons::YesNo)
            != IDYES)
            return false;
        // The name of a server database has no folder to start the file chooser in, so the default
        // database's folder is used.
        path = AskForDatabaseFile(IsServerDatabase(path) ? DefaultDatabasePath() : path);
        if (path.isEmpty())
            return false;
    }
}

// Only the folder of startPath is used, so "/a/b/x.pvd" starts the choice in "/a/b". An empty
// result means that the user cancelled.
QString MainWindow::AskForDatabaseFile(const QString& startPath)
{
    const QString caption = QStringLiteral("选择数据库文件");
    const QString filter = QStringLiteral("家庭账本数据库 (*.pvd);;所有文件 (*)");
    const QString dir = QFileInfo(startPath).absolutePath();
    UserQuestion q;
    q.kind = QStringLiteral("openfile");
    q.caption = caption;
    q.fields = {{QStringLiteral("directory"), dir}, {QStringLiteral("filter"), filter}};
    UserAnswer answer;
    // A responder that takes the question replaces the dialog; only when none does is the file
    // dialog shown. AskForServerName works the same way.
    if (AskResponder(q, answer))
        return answer.result == IDOK ? answer.fields.value(QStringLiteral("path")).toString() : QString();
    return AskOpenFileName(this, caption, dir, filter);
}

void MainWindow::OnOpenDatabase()
{
    const QString open = DatabasePath();
    const QString path = AskForDatabaseFile(open.isEmpty() || IsServerDatabase(open) ? DefaultDatabasePath() : open);
    if (!path.isEmpty())
        SwitchDatabase(path);
}

// Returns the name for UseConnection, or an empty text when the question or the dialog was
// cancelled.
QString MainWindow::AskForServerName()
{
    // The fields start from the server database open now, else the user's own name on this computer.
    ServerNameParts preset = ServerNamePartsOf(DatabasePath());
    if (!IsServerDatabase(DatabasePath()))
        preset.user = qEnvironmentVariable("USER");
    UserQuestion q;
    q.kind = QStringLiteral("connectserver");
    q.caption = QStringLiteral("连接服务器数据库");
    q.fields = {{QStringLiteral("host"), preset.host},
                {QStringLiteral("port"), preset.port},
                {QStringLiteral("database"), preset.database},
                {QStringLiteral("user"), preset.user},
                {QStringLiteral("sslmode"), preset.sslmode}};
    UserAnswer answer;
    if (AskResponder(q, answer)) {
        if (answer.result != IDOK)
            return QString();
        ServerNameParts p;
        p.host = answer.fields.value(QStringLiteral("host")).toString();
        // Text that is not a number, or a missing field, arrives as port 0.
        p.port = answer.fields.value(QStringLiteral("port")).toInt();
        p.database = answer.fields.value(QStringLiteral("database")).toString();
        p.user = answer.fields.value(QStringLiteral("user")).toString();
        p.sslmode = answer.fields.value(QStringLiteral("sslmode")).toString();
        return BuildServerName(p);
    }
    ServerConnectDialog dlg(preset, this);
    return dlg.exec() == QDialog::Accepted ? dlg.Name() : QString();
}

// Unlike SwitchDatabase, a failed connection leads to the offer to choose a database file instead.
void MainWindow::OnConnectServer()
{
    const QString name = AskForServerName();
    if (!name.isEmpty())
        UseConnection(name, true);
}

// The session has set its state to damaged before it sends the signal, so UpdateTitle already adds
// the read-only mark. A write held in WaitForCheck goes on, and is refused, only after this
// handler has returned.
void MainWindow::OnDatabaseDamaged()
{
    UpdateTitle();
    if (m_session)
        PVMessageBox(this, m_session->DamageMessage(), MsgIcon::Warning, MsgButtons::Ok);
}

// ListBackups gets no path here, so backups of any database count, not just those of the open one.
void MainWindow::OnRestoreBackup()
{
    if (ListBackups().empty()) {
        PVMessageBox(this, QStringLiteral("备份文件夹“%1”中还没有备份。\n\n每次打开数据库后第一次保存修改之前，程序会在这里备份一次。")
                               .arg(QDir::toNativeSeparators(BackupDirectory())),
                     MsgIcon::Information, MsgButtons::Ok);
        return;
    }
    RestoreBackupDialog dlg(this);
    if (dlg.exec() == QDialog::Accepted && !dlg.ChosenBackup().isEmpty())
        OpenBackupCopy(dlg.ChosenBackup());
}

// The backup itself is not opened as a ledger: it is copied, and the copy becomes the open
// database, so later changes do not go into the backup.
bool MainWindow::OpenBackupCopy(const QString& backupPath)
{
    // Read before the switch, since afterwards DatabasePath() names the copy and the closing
    // message could not tell which database was left.
    const QString live = DatabasePath();
    const QString copy = RestoredCopyPath(backupPath, live);
    try {
        BackupDatabaseFile(backupPath, copy);
    } catch (const DbError& e) {
        PVMessageBox(this, QStringLiteral("无法复制备份“%1”：\n%2").arg(QDir::toNativeSeparators(backupPath), e.description()),
                     MsgIcon::Warning, MsgButtons::Ok);
        return false;
    }
    // SwitchDatabase has shown its own message by then, so nothing is added here.
    if (!SwitchDatabase(copy))
        return false;
    QString text = QStringLiteral("已把备份“%1”复制为“%2”并打开了这个副本。")
                       .arg(QFileInfo(backupPath).fileName(), QDir::toNativeSeparators(copy));
    if (!live.isEmpty())
        text += QStringLiteral("\n\n原来的数据库“%1”没有改动；要继续用这个副本，以后请打开它。").arg(LedgerDisplayName(live));
    PVMessageBox(this, text, MsgIcon::Information, MsgButtons::Ok);
    return true;
}

// Needs an open connection and the currency choice already applied. It makes one slot per entry of
// m_present, then connects the modules with the one that answers queries.
void MainWindow::CreateModules()
{
    if (!PVGetVariant().m_pConnection)
        return;
    DestroyModules();
    for (std::size_t i = 0; i < m_present.size(); ++i) {
        // A module that could not be created still takes its slot as a null pointer; without it
        // the later entries would no longer match m_present and m_moduleActions.
        m_modules.push_back(m_present[i].binding->create(m_client, &m_menuBitmap, &m_toolBarBitmap));
        m_moduleActions[i]->setEnabled(m_modules.back() != nullptr);
    }
    // A module that lists figures opens their movements in the module that answers queries.
    for (std::size_t i = 0; i < m_present.size(); ++i) {
        // Looks for the first created module with a demand binding; the break at the end of the
        // loop body leaves any further one unused.
        if (!m_modules[i] || !m_present[i].binding->demand)
            continue;
        const Module query = Module(m_present[i].entry.settingsIndex);
        const auto demand = m_present[i].binding->demand;
        for (const std::unique_ptr<CModuleDlg>& dlg : m_modules) {
            if (!dlg || dlg.get() == m_modules[i].get())
                continue;
            // The target is looked up by its module number at each call and not kept as a pointer,
            // because a change of currency replaces all the dialogs.
            dlg->m_fnDemand = [this, query, demand](const QString& condition) {
                CModuleDlg* target = ModuleDialog(query);
                if (!target)
                    return;
                // The query module is brought to the front before it gets the condition.
                ShowModule(query);
                demand(*target, condition);
            };
        }
        break;
    }
    // The strips and views now exist, so the smallest window size can take them into account, and
    // the views get their places below the band.
    UpdateMinimumSize();
    LayoutModules();
}

void MainWindow::UpdateMinimumSize()
{
    // Wide enough for the host's toolbar and for each module's strip at its leftmost place;
    // high enough for the menus, the toolbar, the strip band, the views and the status bar.
    // Every button then stays on screen.
    int width = m_hostToolBar->sizeHint().width();
    int viewHeight = kMinimumViewHeight;
    for (const std::unique_ptr<CModuleDlg>& dlg : m_modules) {
        if (dlg) {
            width = std::max(width, ToolBarLeftFor(0, 0, 0) + dlg->ToolBar().width());
            // A view whose panes keep controls at fixed places says how high it must be.
            viewHeight = std::max(viewHeight, dlg->minimumSizeHint().height());
        }
    }
    const int height = menuBar()->sizeHint().height() + m_hostToolBar->sizeHint().height() + kToolBarBandHeight +
                       viewHeight + statusBar()->sizeHint().height();
    // Qt enlarges a window that is smaller than its new minimum, so creating modules can make the
    // window grow.
    setMinimumSize(width, height);
}

// Every window is destroyed before the first object is deleted. May be called repeatedly;
// afterwards ModuleDialog returns null for each module until CreateModules has run.
void MainWindow::DestroyModules()
{
    // Window first (its OnDestroy writes the settings), then the object.
    for (const std::unique_ptr<CModuleDlg>& dlg : m_modules) {
        if (dlg)
            dlg->DestroyWindow();
    }
    for (std::unique_ptr<CModuleDlg>& dlg : m_modules)
        dlg.reset();
    m_modules.clear();
}

// Tells whether the module was loaded from the table, whether or not its dialog exists;
// ModuleDialog asks for the dialog.
const PresentModule* MainWindow::Present(Module module) const
{
    for (const PresentModule& m : m_present) {
        if (m.entry.settingsIndex == module)
            return &m;
    }
    return nullptr;
}

// Null when no modules are created, when the module is not in the table, or when its dialog could
// not be made. The loop runs over m_modules because that list may be empty while m_present is not.
CModuleDlg* MainWindow::ModuleDialog(Module module) const
{
    for (std::size_t i = 0; i < m_modules.size(); ++i) {
        if (m_present[i].entry.settingsIndex == module)
            return m_modules[i].get();
    }
    return nullptr;
}

QAction* MainWindow::ModuleAction(Module module) const
{
    for (std::size_t i = 0; i < m_present.size(); ++i) {
        if (m_present[i].entry.settingsIndex == module)
            return m_moduleActions[i];
    }
    return nullptr;
}

// The cast is not checked at run time: it relies on the module table binding this number to this
// dialog class. A null dialog stays null. The same holds for DemandView.
CLoanbookDlg_LN* MainWindow::Loanbook() const { return static_cast<CLoanbookDlg_LN*>(ModuleDialog(LoansModule)); }

CDemandDlg_Dem* MainWindow::DemandView() const { return static_cast<CDemandDlg_Dem*>(ModuleDialog(QueryModule)); }

void MainWindow::ShowModule(Module module)
{
    // A module without a dialog gives way to the first one that has one. If module 3 could not be
    // created and module 0 could, 0 is shown, becomes m_current and is what SaveHostSettings
    // stores.
    if (!ModuleDialog(module)) {
        for (std::size_t i = 0; i < m_modules.size(); ++i) {
            if (m_modules[i]) {
                module = Module(m_present[i].entry.settingsIndex);
                break;
            }
        }
    }
    CModuleDlg* shown = ModuleDialog(module);
    for (const std::unique_ptr<CModuleDlg>& other : m_modules) {
        if (other && other.get() != shown)
            other->ShowDlg(false);
    }
    // Only a module from the table becomes the current one; with no dialogs at all m_current still
    // changes, so the badge and the checked action agree.
    if (Present(module))
        m_current = module;
    if (shown) {
        shown->ShowDlg(true);
        shown->setFocus();
    }
    if (QAction* a = ModuleAction(m_current))
        a->setChecked(true);
    // Repaints just the left end of the band, where ClientPane draws the current module's badge.
    m_client->update(0, 0, 50, kToolBarBandHeight);
}

void MainWindow::LayoutModules()
{
    // A strip dragged to the right of a window made narrower comes back inside it.
    if (isVisible()) {
        for (const std::unique_ptr<CModuleDlg>& dlg : m_modules) {
            if (!dlg)
                continue;
            CBtnToolBar& strip = dlg->ToolBar();
            const int left = ToolBarLeftFor(strip.x(), strip.width(), m_client->width());
            if (left != strip.x())
                strip.move(left, strip.y());
        }
    }
    // Views go below the strip band; the strips keep the places their modules gave them.
    const QRect area(0, kToolBarBandHeight, m_client->width(), std::max(0, m_client->height() - kToolBarBandHeight));
    // Hidden views get the same place as the shown one, so ShowModule has nothing to lay out when
    // it switches between them.
    for (const std::unique_ptr<CModuleDlg>& dlg : m_modules) {
        if (dlg)
            dlg->setGeometry(area);
    }
}

// Runs while a database is being opened, before its modules exist. It therefore applies the
// currency directly instead of through OnCurrencyChosen, which would also write the setting.
void MainWindow::FillCurrencyCombo()
{
    const QSignalBlocker block(m_currency);
    m_currency->clear();
    m_currency->addItem(QStringLiteral("全部币种"), kAllCurrencies);
    CPVVariant& v = PVGetVariant();
    try {
        Recordset rs;
        rs.Open(QStringLiteral("SELECT nID, sName FROM [Currency] ORDER BY nSerial, nID"), v.m_pConnection.get());
        while (!rs.IsEOF()) {
            m_currency->addItem(rs.GetText("sName", true), rs.GetLong("nID"));
            rs.MoveNext();
        }
        rs.Close();
    } catch (const DbError& e) {
        ReportErrorAndExit(e);
    }
    const int saved = ProfileGetInt(SettingsFilePath(), kHostSection, QStringLiteral("CurrID"), kAllCurrencies);
    // A saved currency that this database lacks falls back to the first entry: with CurrID 3 and
    // only currencies 1 and 2, findData gives -1 and index 0, all currencies, is taken. The
    // setting keeps its 3 for another database.
    const int index = m_currency->findData(saved);
    m_currency->setCurrentIndex(index < 0 ? 0 : index);
    ApplyCurrency(m_currency->currentData().toInt());
}

void MainWindow::ShowBaseData(BaseDataList list)
{
    CPVVariant& v = PVGetVariant();
    if (!v.m_pConnection)
        return;
    Connection& conn = *v.m_pConnection;
    const auto changed = [this] { OnBaseDataChanged(); };
    std::unique_ptr<QDialog> dlg;
    switch (list) {
    case AccountsList: dlg = std::make_unique<AccountsDialog>(conn, changed, this); break;
    case CurrenciesList: dlg = std::make_unique<CurrenciesDialog>(conn, changed, this); break;
    case CategoriesList: dlg = std::make_unique<CategoriesDialog>(conn, changed, this); break;
    }
    // The dialog is modal, so the menus of this window cannot switch the database while it works
    // on the connection.
    dlg->exec();
}

void MainWindow::OnBaseDataChanged()
{
    // The chooser keeps its choice while that currency is still there.
    const int chosen = m_currency->currentData().toInt();
    // The chosen id has been read above, before clear() drops it. With the signals blocked, the
    // refill stays unseen by anything connected to the combo.
    const QSignalBlocker block(m_currency);
    m_currency->clear();
    m_currency->addItem(QStringLiteral("全部币种"), kAllCurrencies);
    try {
        for (const basedata::Currency& c : basedata::Currencies(*PVGetVariant().m_pConnection))
            m_currency->addItem(c.sName, c.nID);
    } catch (const DbError& e) {
        ReportErrorAndExit(e);
    }
    const int index = m_currency->findData(chosen);
    if (index >= 0) {
        m_currency->setCurrentIndex(index);
    } else {
        m_currency->setCurrentIndex(0);
        // The chosen currency is gone: going through the handler stores the new choice and
        // rebuilds the modules, which would otherwise stay on a currency that no longer exists.
        OnCurrencyChosen(0);
    }
    // The open modules refresh what they list from the same rows.
    PVNotifyBaseDataChanged();
}

// Sets the flag and the id together so that they agree: 3 gives true and 3, while 0 or -1 gives
// false and -1. It refreshes nothing; modules that exist already must be rebuilt by the caller.
void MainWindow::ApplyCurrency(int nCurrID)
{
    // All currencies: no currency chosen (below 1), so totals convert into the main currency.
    CPVVariant& v = PVGetVariant();
    v.m_bOneCurrency = nCurrID >= 1;
    v.m_nCurrID = nCurrID >= 1 ? nCurrID : kAllCurrencies;
}

// An id that is not in the combo is ignored. Setting the index does not send activated, so the
// handler is called by hand.
void MainWindow::ChooseCurrency(int nCurrID)
{
    const int index = m_currency->findData(nCurrID);
    if (index < 0)
        return;
    m_currency->setCurrentIndex(index);
    OnCurrencyChosen(index);
}

void MainWindow::OnCurrencyChosen(int index)
{
    const int id = m_currency->itemData(index).toInt();
    const CPVVariant& v = PVGetVariant();
    // Must be worked out before ApplyCurrency overwrites the old choice. From all currencies to 2
    // the flags differ; from 2 to 5 the flags match but the ids differ; from all to all nothing
    // has changed.
    const bool changed = v.m_bOneCurrency != (id >= 1) || (id >= 1 && v.m_nCurrID != id);
    ApplyCurrency(id);
    // Written even when nothing changed: after a fallback in FillCurrencyCombo, choosing all
    // currencies explicitly replaces the stale id in the setting.
    ProfileWriteInt(SettingsFilePath(), kHostSection, QStringLiteral("CurrID"), id >= 1 ? id : kAllCurrencies);
    if (!changed)
        return;
    // The modules build their lists and totals for one currency choice: rebuild them for the new
    // one, keeping what the user set up in them.
    std::vector<std::function<void(CModuleDlg&)>> keep(m_present.size());
    // What each module wants kept is taken while the old dialogs are alive, and given after the
    // rebuild to the new dialog with the same index.
    for (std::size_t i = 0; i < m_modules.size(); ++i) {
        if (m_modules[i] && m_present[i].binding->keepView)
            keep[i] = m_present[i].binding->keepView(*m_modules[i]);
    }
    DestroyModules();
    CreateModules();
    for (std::size_t i = 0; i < m_modules.size(); ++i) {
        if (m_modules[i] && keep[i])
            keep[i](*m_modules[i]);
    }
    // The new dialogs need one of them shown and the others hidden; m_current still names the
    // module the user was in.
    ShowModule(m_current);
}

// Qt's width() and height() leave out the window frame, as resize() in the constructor does, so
// the window does not grow from one run to the next. The currency is not saved here because
// OnCurrencyChosen writes it at once.
void MainWindow::SaveHostSettings() const
{
    const QString ini = SettingsFilePath();
    ProfileWriteInt(ini, kHostSection, QStringLiteral("Module"), int(m_current));
    ProfileWriteInt(ini, kHostSection, QStringLiteral("Width"), width());
    ProfileWriteInt(ini, kHostSection, QStringLiteral("Height"), height());
}

// Has to be called again whenever the database or its read-only state changes. Without a database
// both the title and the status text are empty.
void MainWindow::UpdateTitle()
{
    const QString path = DatabasePath();
    // Qt adds the program's display name: "Default.pvd — 家庭账本".
    const bool readOnly = m_session && m_session->IsReadOnly();
    setWindowTitle(path.isEmpty() ? QString()
                                  : LedgerTitleName(path) + (readOnly ? QStringLiteral("（只读）") : QString()));
    if (m_statusPath)
        m_statusPath->setText(path.isEmpty() ? QString() : LedgerDisplayName(path));
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A window can be closed more than once; the settings are saved and the modules destroyed only
    // the first time, while the connection is still open.
    if (!m_closed) {
        m_closed = true;
        SaveHostSettings();
        DestroyModules();
    }
    event->accept();
}

// Returning true stops the event, so the widget that has the focus does not see a key that a
// module has used.
bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)
        && TranslateModuleKey(watched, event))
        return true;
    return QMainWindow::eventFilter(watched, event);
}

bool MainWindow::TranslateModuleKey(QObject* watched, QEvent* event)
{
    // Keys anywhere in this window go through the shown module's accelerator table first,
    // as the message loop's translation does; dialogs of their own (other windows) are left alone.
    auto* widget = qobject_cast<QWidget*>(watched);
    // Qt also sends key events to the native window object, which is not a widget; those pass
    // through here and are looked at when they reach the focused widget.
    if (!widget || widget->window() != this)
        return false;
    CModuleDlg* dlg = ModuleDialog(m_current);
    if (!dlg || !dlg->m_hAccel || dlg->isHidden())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const int command = dlg->m_hAccel->CommandFor(Qt::Key(key->key()), key->modifiers());
    if (command == 0)
        return false;
    // One key stroke comes twice, first as a shortcut override and then as a key press. The
    // command runs only for the second, so once per stroke.
    if (event->type() == QEvent::ShortcutOverride) {
        key->accept();  // claim the key, so that it arrives as a key press rather than a shortcut
        return true;
    }
    dlg->OnCommand(command);
    return true;
}

namespace {
// The help text is our own (below); the parser only reads the options.
struct HostOptions {
    // The value name makes this option take an argument; the other two are plain switches.
    QCommandLineOption settingsDir{QStringLiteral("settings-dir"), QString(), QStringLiteral("DIR")};
    QCommandLineOption version{QStringLiteral("version")};
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}};
};

const char kHostUsage[] = "用法：pvhost [--settings-dir DIR] [数据库文件 | postgresql://用户@服务器:端口/数据库]\n";

// Used for both passes over the command line, in AnswerWithoutWindow and in RunHost, so that they
// accept the same options.
void SetUpParser(QCommandLineParser& parser, const HostOptions& o)
{
    parser.addOption(o.settingsDir);
    parser.addOption(o.version);
    parser.addOption(o.help);
    parser.addPositionalArgument(QStringLiteral("database"), QString());
}
}  // namespace

// True means that the run is finished and exitCode holds its result; false leaves exitCode alone
// and lets RunHost go on to the window.
bool AnswerWithoutWindow(const QStringList& arguments, int& exitCode)
{
    // The host shows its questions on screen: message boxes, and its dialog for an opening row.
    InstallMessageBoxes();
    InstallOpeningDialog();
    QCommandLineParser parser;
    const HostOptions o;
    SetUpParser(parser, o);
    // parse() reports an error through its result instead of ending the program, so the text and
    // exit code 2 are chosen here.
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        const QString why = unknown.isEmpty() ? QStringLiteral("选项 --settings-dir 缺少文件夹。")
                                              : QStringLiteral("未知的选项“%1”。").arg(unknown.first());
        std::fprintf(stderr, "%s\n%s", why.toUtf8().constData(), kHostUsage);
        exitCode = 2;
        return true;
    }
    // Looked at before the help option, so with both given the version is printed.
    if (parser.isSet(o.version)) {
        std::fprintf(stdout, "pvhost %s\n", PV_VERSION);
        exitCode = 0;
        return true;
    }
    if (parser.isSet(o.help)) {
        std::fprintf(stdout, "%s",
                     (QString::fromUtf8(kHostUsage) +
                     QStringLiteral("家庭账本：家庭收支、借贷管理和记录查询。\n\n"
                                    "  数据库文件           要打开的账本数据库；不给时打开默认数据库\n"
                                    "  postgresql://…       服务器上的账本数据库；密码从 ~/.pgpass 或 PGPASSWORD 读取，\n"
                                    "                       不写在名字里\n"
                                    "  --settings-dir DIR   把 PVSet.ini 和 Data/ 保存在 DIR 中\n"
                                    "  --version            显示版本号后退出\n"
                                    "  -h, --help           显示本帮助后退出\n"))
                         .toUtf8()
                         .constData());
        exitCode = 0;
        return true;
    }
    return false;
}

int RunHost(const QStringList& arguments)
{
    int exitCode = 0;
    if (AnswerWithoutWindow(arguments, exitCode))
        return exitCode;
    QCommandLineParser parser;
    const HostOptions o;
    SetUpParser(parser, o);
    // The result can be ignored: AnswerWithoutWindow has already parsed the same arguments with
    // the same options and would have ended the run on an error.
    parser.parse(arguments);

    InstallWriteFailureReport();
    const SettingsPlace place = ChooseSettingsPlace(
        SettingsInputsFor(parser.value(o.settingsDir), ExecutableDirectory(), QCoreApplication::applicationName()));
    PrepareSettingsPlace(place);
    // Must come before the window is built: its constructor reads the settings file, and the
    // default database lies in the data folder.
    SetAppDirectories(place.settingsDir, place.dataDir);

    // Only the first positional argument is used, and none at all leaves the name empty, which
    // OpenStartupDatabase takes as the default database.
    const QStringList positional = parser.positionalArguments();
    // A server database is a name, not a path to make absolute.
    QString database = positional.isEmpty() ? QString() : positional.first();
    // An empty name must stay empty, and a relative path is fixed against the current folder now,
    // so the title and later file choices work with the full path.
    if (!database.isEmpty() && !IsServerDatabase(database))
        database = QFileInfo(database).absoluteFilePath();

    MainWindow window;
    // The database is opened before the window is shown, so giving up here ends the program with
    // code 1 without an empty window having appeared.
    if (!window.OpenStartupDatabase(database))
        return 1;
    window.show();
    return qApp->exec();
}
