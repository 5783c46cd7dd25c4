// The record-query view's frame: first start, column widths, toolbar, keys, settings written, commands.
#include "DBitmapButton.h"
#include "DemandDlg_Dem.h"
#include "DemandModule.h"
#include "MoveBar.h"
#include "PVVariant.h"
#include "Profile.h"
#include "TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QResizeEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

const QString kSection = QStringLiteral("Demand");

// The host stays hidden unless a test shows it, and each test owns its view. Settings are written
// at the latest when that view goes out of scope, which several tests rely on before they read the
// file.
class QueryViewFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_conn = MakeTestDatabase(m_dir.file(QStringLiteral("ledger.pvd")));
        // The view is given no connection: it takes the shared one from PVGetVariant, so this must
        // be set before Create.
        PVGetVariant().m_pConnection = m_conn;
        m_host.resize(1000, 600);
    }
    // Releases the shared reference, so that the next test does not start with this test's
    // database.
    void TearDown() override { PVGetVariant().m_pConnection.reset(); }

    // Only builds the view. Stored settings must be written before this call, and tests that need
    // a layout or visible panes call ShowDlg themselves.
    std::unique_ptr<CDemandDlg_Dem> Create()
    {
        auto dlg = std::make_unique<CDemandDlg_Dem>(&m_host);
        dlg->CreateDlg(&m_host);
        return dlg;
    }
    void Store(const char* key, const char* value)
    {
        ProfileWriteString(SettingsFilePath(), kSection, QString::fromLatin1(key), QString::fromLatin1(value));
    }
    int Stored(const char* key) const
    {
        // -9999 stands for a missing key, so it cannot be mistaken for a stored width or position.
        return ProfileGetInt(SettingsFilePath(), kSection, QString::fromLatin1(key), -9999);
    }

    TestDir m_dir;
    ConnectionPtr m_conn;
    QWidget m_host;
};

TEST_F(QueryViewFrame, FirstStartWithoutSettings)
{
    auto dlg = Create();
    EXPECT_EQ(dlg->ToolBar().x(), 50);
    CKestrinGrid& grid = dlg->Grid();
    EXPECT_EQ(grid.GetCols(), 8);
    EXPECT_EQ(grid.GetRows(), 1);  // no query runs at start
    // The default widths, made for the grid's font (its digits are wider than 6 pixels).
    const int widths[] = {20, 80, 70, 80, 80, 70, 70, 200};
    const char* headers[] = {"", "日期", "金额", "分类", "细类", "所属", "帐户", "备注"};
    for (int col = 0; col < 8; ++col) {
        // Column 0 keeps its 20 pixels; the other defaults are converted for the grid's font.
        EXPECT_EQ(grid.GetColWidth(col), col == 0 ? 20 : WidthForFont(widths[col], grid.font())) << col;
        if (col > 0) {
            EXPECT_EQ(grid.GetCellValue(0, col), QString::fromUtf8(headers[col])) << col;
        }
    }
    EXPECT_EQ(grid.GetColAlignment(2), 2);
    EXPECT_EQ(grid.GetColAlignment(7), 1);
    // The header cells have an alignment of their own, which stays 0 although their columns have 2
    // and 1.
    EXPECT_EQ(grid.GetCellHorAlignment(0, 2), 0);
    EXPECT_EQ(grid.GetCellHorAlignment(0, 7), 0);
    EXPECT_EQ(grid.GetColAlignment(1), 0);
}

TEST_F(QueryViewFrame, StoredWidthsAreClamped)
{
    // The lower limit is 10, the upper one 2000 for the remark column and 400 for the money and
    // sort columns. 400 and 10 lie on the limits and are kept, 401 becomes 400 and 5 becomes 10.
    Store("GCW_Date", "5");
    Store("GCW_Remark", "3000");
    Store("GCW_Money", "400");
    Store("GCW_Sort", "401");
    Store("GCW_Type", "10");
    auto dlg = Create();
    EXPECT_EQ(dlg->Grid().GetColWidth(1), 10);
    EXPECT_EQ(dlg->Grid().GetColWidth(7), 2000);
    EXPECT_EQ(dlg->Grid().GetColWidth(2), 400);
    EXPECT_EQ(dlg->Grid().GetColWidth(3), 400);
    EXPECT_EQ(dlg->Grid().GetColWidth(5), 10);
}

TEST_F(QueryViewFrame, ToolBarButtonsInOrderWithSeparators)
{
    auto dlg = Create();
    const std::vector<std::pair<int, QString>> buttons = {
        {23006, QStringLiteral("模式(&O)")}, {23015, QStringLiteral("打印(&P)")}, {23016, QStringLiteral("导出(&Q)")},
        {23025, QStringLiteral("排序(&T)")}, {23026, QStringLiteral("刷新(&R)")},
    };
    // Follows the expected left edge: it starts at 7, grows by each button's width, and by 4 more
    // for the separator before 23015 and 23025.
    int x = 7;
    for (const auto& [id, caption] : buttons) {
        SCOPED_TRACE(id);
        DBitmapButton* b = dlg->ToolBar().Button(id);
        // Not an ASSERT, so the remaining buttons are still looked at when one is missing.
        EXPECT_NE(b, nullptr) << id;
        if (!b)
            continue;
        EXPECT_EQ(b->text(), caption);
        if (id == 23015 || id == 23025)
            x += 4;
        EXPECT_EQ(b->x(), x) << id;
        x += b->width();
    }
}

TEST_F(QueryViewFrame, AcceleratorTable23027)
{
    auto dlg = Create();
    ASSERT_NE(dlg->m_hAccel, nullptr);
    // Alt+A is not in the table, and 0 is the answer for a key without a command.
    const std::pair<Qt::Key, int> keys[] = {{Qt::Key_O, 23006}, {Qt::Key_P, 23015}, {Qt::Key_Q, 23016},
                                            {Qt::Key_R, 23026}, {Qt::Key_T, 23025}, {Qt::Key_A, 0}};
    for (const auto& [key, command] : keys)
        EXPECT_EQ(dlg->m_hAccel->CommandFor(key, Qt::AltModifier), command) << key;
    dlg->DestroyWindow();
    // The table is dropped with the window, so m_hAccel must not be used after DestroyWindow.
    EXPECT_EQ(dlg->m_hAccel, nullptr);
}

TEST_F(QueryViewFrame, StoredMoveBarOffEitherEdgeIsKeptInsideAndWrittenBackInside)
{
    // The bar is 5 pixels wide and leaves kMoveBarMinPane on either side, so the largest left edge
    // is 755. The last value is the largest int: adding the bar's width to it before limiting it
    // would overflow.
    const struct {
        const char* stored;
        int expected;  // in a view 800 pixels wide
    } cases[] = {{"-50", kMoveBarMinPane}, {"3000", 800 - 5 - kMoveBarMinPane}, {"2147483647", 755}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        Store("MoveBar", c.stored);
        {
            auto dlg = Create();
            dlg->setGeometry(0, 60, 800, 400);
            dlg->ShowDlg(true);
            // The host is hidden, and Qt holds back the resize event of a widget that is not
            // visible, so the test sends one directly.
            QResizeEvent resize(QSize(800, 400), QSize());
            QApplication::sendEvent(dlg.get(), &resize);
            EXPECT_GE(dlg->Grid().width(), kMoveBarMinPane - 1);  // one pixel gap after the bar
            EXPECT_LE(dlg->Grid().geometry().right(), 800);
        }
        // Read after the inner scope, because the view writes the corrected position when it is
        // destroyed.
        EXPECT_EQ(Stored("MoveBar"), c.expected);
    }
}

TEST_F(QueryViewFrame, DestroyWritesMoveBarToolBarLeftAndWidthsInOrder)
{
    Store("MoveBar", "260");
    Store("ToolBarLeft", "140");
    {
        auto dlg = Create();
        EXPECT_EQ(dlg->ToolBar().x(), 140);
        // Column 4 and the toolbar change while the bar does not: the new values and the untouched
        // one must all be written.
        dlg->Grid().SetColWidth(4, 123);
        // 5 is below the limit applied when widths are read, but no limit is applied on writing.
        dlg->Grid().SetColWidth(1, 5);  // written as the grid reports it
        dlg->ToolBar().move(180, 0);
    }
    EXPECT_EQ(Stored("MoveBar"), 260);
    EXPECT_EQ(Stored("ToolBarLeft"), 180);
    EXPECT_EQ(Stored("GCW_SubSort"), 123);
    EXPECT_EQ(Stored("GCW_Date"), 5);

    // With the old file gone, the order of the lines is the order in which the view writes them.
    QFile::remove(SettingsFilePath());
    Create()->DestroyWindow();
    QFile f(SettingsFilePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QStringList keys;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.contains('='))
            keys << QString::fromUtf8(line.left(line.indexOf('='))).trimmed();
    // DemandMode is not among them, as it is written only when the mode is switched.
    EXPECT_EQ(keys, (QStringList{"MoveBar", "ToolBarLeft", "GCW_Date", "GCW_Money", "GCW_Sort", "GCW_SubSort",
                                 "GCW_Type", "GCW_Object", "GCW_Remark"}));
}

TEST_F(QueryViewFrame, CommandsByIdAndFromTheToolBar)
{
    // The menus and clicks below need the host on screen.
    m_host.show();
    auto dlg = Create();
    dlg->ShowDlg(true);
    // Records the id of each command the view dispatches, whether it came from a button or from
    // OnCommand.
    QSignalSpy spy(dlg.get(), &CModuleDlg::CommandDispatched);
    // Print and export are asked and cancelled; 刷新 in detail mode without a line says how to add one.
    RecordingResponder responder;
    responder.push(IDCANCEL);
    responder.push(IDCANCEL);
    for (int id : {23006, 23015, 23016, 23025, 23026}) {
        // The mode and sort buttons open a menu; it closes without a choice.
        QTimer::singleShot(0, [] {
            // The timer is started before the click, so it can fire while the menu is open.
            // Buttons without a menu leave no popup to close.
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
        });
        QTest::mouseClick(dlg->ToolBar().Button(id), Qt::LeftButton);
    }
    // Print, export and the refresh message; the two menu buttons ask nothing.
    EXPECT_EQ(responder.questions().size(), 3u);
    EXPECT_EQ(responder.lastText(), QStringLiteral("还没有查询条件：右键单击或按菜单键添加条件。"));
    for (int id : {32771, 32772, 1025, 1026, 1027, 1032, 23026})
        EXPECT_TRUE(dlg->OnCommand(id)) << id;
    // 1024 and 1033 lie just outside the sort commands. A refused id returns false and, as the
    // list below shows, is not dispatched either.
    for (int id : {1024, 1033, 20000})
        EXPECT_FALSE(dlg->OnCommand(id)) << id;
    std::vector<int> seen;
    for (const QList<QVariant>& call : spy)
        seen.push_back(call.at(0).toInt());
    EXPECT_EQ(seen, (std::vector<int>{23006, 23015, 23016, 23025, 23026, 32771, 32772, 1025, 1026, 1027, 1032, 23026}));
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    EXPECT_TRUE(dlg->isVisible());
    m_host.hide();
}

TEST_F(QueryViewFrame, DemandKeepsTheConditionAndRowColoursFollowTheType)
{
    auto dlg = Create();
    dlg->Demand(QStringLiteral("InOut.nType=1"));
    EXPECT_EQ(dlg->LastCondition(), QStringLiteral("InOut.nType=1"));
    // Types 3 to 6 share their colours with 100 to 103 in the same order. The values without a
    // colour of their own, 7 and -1, get that of type 1.
    const std::pair<int, QColor> colours[] = {
        {0, QColor(220, 255, 255)},   {1, QColor(255, 255, 240)}, {2, QColor(255, 220, 255)},
        {3, QColor(230, 230, 255)},   {100, QColor(230, 230, 255)}, {4, QColor(210, 220, 235)},
        {101, QColor(210, 220, 235)}, {5, QColor(210, 250, 220)}, {102, QColor(210, 250, 220)},
        {6, QColor(220, 210, 235)},   {103, QColor(220, 210, 235)}, {7, QColor(255, 255, 240)},
        {-1, QColor(255, 255, 240)},
    };
    for (const auto& [type, colour] : colours)
        EXPECT_EQ(dlg->RowColor(type), colour) << type;
}

TEST(QueryModuleResources, RegisteredWhileLoading)
{
    EXPECT_TRUE(DemandModuleLoaded());
    // Compares addresses: the lookup by name must return the same object, not an equal one.
    EXPECT_EQ(FindModuleResources(QStringLiteral("Demand")), &DemandResources());
    const MenuRes* mode = DemandResources().Menu(23008);
    ASSERT_NE(mode, nullptr);
    // An ASSERT, because the next check indexes into the popup.
    ASSERT_EQ(mode->items.at(0).popup.size(), 2u);
    // The resource keeps the private-use character; it is replaced by a wide blank only when the
    // menu is shown.
    EXPECT_EQ(mode->items[0].popup[0].text, QStringLiteral("详细模式(&P)") + QChar(0xE5E5));
    EXPECT_EQ(DemandResources().String(23501), QStringLiteral("记录查询列表"));
}

}  // namespace
