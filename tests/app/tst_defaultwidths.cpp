// Figures shown whole at the default widths: the loans list, the repayment list, the query grid,
// the loan editor's currency and the totals under the grids, in the host on a demo ledger. The
// default widths were made for narrower digits than the fonts here; a width the user stored
// stays as stored.
#include "../loanbook/LoanDialogs.h"
#include "DemandDlg_Dem.h"
#include "DemoLedger.h"
#include "KestrinGrid.h"
#include "LoanEditDlg.h"
#include "LoanbookDlg_LN.h"
#include "LoanbookModule.h"
#include "MainWindow.h"
#include "ModuleDlg.h"
#include "MoneyText.h"
#include "PVVariant.h"
#include "Profile.h"
#include "ReturnListDlg.h"
#include "StatusStrip.h"
#include "TestSupport.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <gtest/gtest.h>
#include <algorithm>
#include <initializer_list>

namespace {

// The cells of these columns whose text the grid does not show whole ("###" or elided).
QStringList CutCells(const CKestrinGrid& grid, std::initializer_list<int> cols)
{
    QStringList cut;
    for (int r = grid.GetFixRows(); r < grid.GetRows(); ++r)
        for (int c : cols) {
            const QString text = CKestrinGrid::DisplayText(grid.GetCellValue(r, c));
            if (grid.ShownText(r, c) != text)
                cut << QStringLiteral("(%1,%2) %3 → %4").arg(r).arg(c).arg(text, grid.ShownText(r, c));
        }
    return cut;
}

// The widest text of a column, so that a test shows which figures it read.
QString WidestCell(const CKestrinGrid& grid, int col)
{
    const QFontMetrics fm(grid.font());
    QString widest;
    for (int r = grid.GetFixRows(); r < grid.GetRows(); ++r)
        if (fm.horizontalAdvance(grid.GetCellValue(r, col)) > fm.horizontalAdvance(widest))
            widest = grid.GetCellValue(r, col);
    return widest;
}

QStringList CutPanes(const CStatusStrip& strip)
{
    QStringList cut;
    for (int i = 0; i < strip.GetPaneCount(); ++i)
        if (strip.ShownPaneText(i) != strip.GetPaneText(i))
            cut << strip.GetPaneText(i) + QStringLiteral(" → ") + strip.ShownPaneText(i);
    return cut;
}

std::string Lines(const QStringList& l) { return l.join(QLatin1Char('\n')).toStdString(); }

class DefaultWidths : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (m_window)
            m_window->DestroyModules();
        m_window.reset();
        PVGetVariant().m_pConnection.reset();
        PVGetVariant().m_bOneCurrency = false;
        PVGetVariant().m_nCurrID = -1;
    }
    // The host on a demo ledger of the given size, with no PVSet.ini: every width a default.
    MainWindow& Host(std::int64_t movements)
    {
        const QString path = m_dir.file(QStringLiteral("demo.pvd"));
        MakeDemoLedger(path, movements);
        return HostOn(path);
    }
    MainWindow& HostOn(const QString& path)
    {
        m_window = std::make_unique<MainWindow>();
        EXPECT_TRUE(m_window->OpenStartupDatabase(path));
        m_window->resize(1200, 800);
        m_window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        return *m_window;
    }

    TestDir m_dir;  // also the folder of PVSet.ini
    std::unique_ptr<MainWindow> m_window;
};
}  // namespace

TEST(WidthForFont, ScaledByTheDigitsWidthNeverNarrower)
{
    QFont font(QStringLiteral("宋体"), 9);
    InstallDialogFontSubstitutes();
    const int digit = QFontMetrics(font).horizontalAdvance(QLatin1Char('0'));
    ASSERT_GT(digit, 6) << "the dialog font's digits are as narrow as the original's";
    for (int width : {20, 70, 75, 80, 200})
        EXPECT_EQ(WidthForFont(width, font), (width * digit + 5) / 6) << width;
    QFont narrow(QStringLiteral("DejaVu Sans"), 4);
    EXPECT_EQ(WidthForFont(80, narrow), 80);
}

TEST(ReadColumnWidth, StoredWidthsStayDefaultsFollowTheFont)
{
    TestDir dir;
    const QString ini = dir.file(QStringLiteral("PVSet.ini"));
    QFont font(QStringLiteral("宋体"), 9);
    InstallDialogFontSubstitutes();
    ProfileWriteInt(ini, QStringLiteral("Loanbook"), QStringLiteral("GCW_Money"), 80);
    ProfileWriteInt(ini, QStringLiteral("Loanbook"), QStringLiteral("GCW_OK"), 5);
    ProfileWriteInt(ini, QStringLiteral("Loanbook"), QStringLiteral("GCW_Remark"), 3000);
    ProfileWriteInt(ini, QStringLiteral("Loanbook"), QStringLiteral("GCW_Person"), -2147483647 - 1);
    const struct {
        const char* key;
        int defaultWidth, maximum, width;
    } cases[] = {
        {"GCW_Money", 80, 400, 80},        // as the user left it, though the default is wider now
        {"GCW_OK", 30, 100, 10},           // stored widths keep their clamps
        {"GCW_Remark", 200, 1500, 1500},
        {"GCW_Person", 100, 400, 10},
        {"GCW_LNDate", 75, 400, WidthForFont(75, font)},  // none stored: made for the font
        {"GCW_Action", 390, 400, 400},     // a made default stays within the maximum
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadColumnWidth(ini, QStringLiteral("Loanbook"), QString::fromLatin1(c.key), c.defaultWidth,
                                  c.maximum, font),
                  c.width)
            << c.key;
}

TEST_F(DefaultWidths, LoansListShowsTheDemoLedgersFiguresWhole)
{
    MainWindow& w = Host(5000);
    CLoanbookDlg_LN* loans = w.Loanbook();
    ASSERT_TRUE(loans);
    const CKestrinGrid& grid = loans->Grid();
    ASSERT_GT(grid.GetRows(), 20);
    // Dates, amounts, repaid sums and accounts.
    EXPECT_EQ(CutCells(grid, {1, 4, 5, 6, 8}), QStringList()) << Lines(CutCells(grid, {1, 4, 5, 6, 8}));
    EXPECT_EQ(WidestCell(grid, 4).size(), QStringLiteral("¥19,795.99").size()) << WidestCell(grid, 4).toStdString();
    EXPECT_EQ(CutPanes(loans->StatusStrip()), QStringList()) << Lines(CutPanes(loans->StatusStrip()));
}

TEST_F(DefaultWidths, QueryGridAndTotalsShowTheDemoLedgersFiguresWhole)
{
    MainWindow& w = Host(5000);
    w.ShowModule(MainWindow::QueryModule);
    CDemandDlg_Dem* query = w.DemandView();
    ASSERT_TRUE(query);
    query->Demand(QStringLiteral("1=1"));
    const CKestrinGrid& grid = query->Grid();
    ASSERT_GT(grid.GetRows(), 4000);
    EXPECT_EQ(CutCells(grid, {1, 2}), QStringList()) << Lines(CutCells(grid, {1, 2}));
    const QString widest = WidestCell(grid, 2);
    EXPECT_GE(widest.size(), QStringLiteral("¥192,959.61").size()) << widest.toStdString();
    EXPECT_EQ(CutPanes(query->StatusStrip()), QStringList()) << Lines(CutPanes(query->StatusStrip()));
}

TEST_F(DefaultWidths, TwelveDigitTotalsShowTheirLabelsWhole)
{
    // Sixty loans, incomes and expenses of ¥21,000,000.00 each way: totals of ¥1,260,000,000.00.
    const QString path = m_dir.file(QStringLiteral("large.pvd"));
    {
        ConnectionPtr conn = MakeTestDatabase(path);
        RecordsetPtr rs = std::make_shared<Recordset>();
        LoanPoster poster(conn, rs);
        for (int i = 0; i < 60; ++i) {
            poster.Loan(0, QStringLiteral("张三"), 2100000000, 20210101 + i);
            poster.Loan(1, QStringLiteral("李四"), 2100000000, 20210101 + i);
        }
        IOTableOper ledger(conn, rs);
        rs->Open(QStringLiteral("SELECT min(nID) AS n FROM InExpSubSort"), conn.get());
        const std::int32_t sub = rs->GetLong("n");
        rs->Close();
        conn->BeginTrans();
        for (int i = 0; i < 60; ++i) {
            ledger.AddInOut(1, 1, 2100000000, 20210301 + i, sub, QStringLiteral("工资"), 1);
            ledger.AddInOut(1, 1, -2100000000, 20210301 + i, sub, QStringLiteral("房款"), 1);
        }
        conn->CommitTrans();
    }
    MainWindow& w = HostOn(path);
    CLoanbookDlg_LN* loans = w.Loanbook();
    ASSERT_TRUE(loans);
    EXPECT_TRUE(loans->StatusStrip().GetPaneText(0).contains(QStringLiteral("1,260,000,000.00")))
        << loans->StatusStrip().GetPaneText(0).toStdString();
    EXPECT_EQ(CutPanes(loans->StatusStrip()), QStringList()) << Lines(CutPanes(loans->StatusStrip()));

    w.ShowModule(MainWindow::QueryModule);
    CDemandDlg_Dem* query = w.DemandView();
    query->Demand(QStringLiteral("InOut.nType=1"));
    const CStatusStrip& strip = query->StatusStrip();
    QStringList totals;
    for (int i = 0; i < strip.GetPaneCount(); ++i)
        totals << strip.GetPaneText(i);
    EXPECT_TRUE(totals.join(QString()).contains(QStringLiteral("1,260,000,000.00"))) << Lines(totals);
    EXPECT_EQ(CutPanes(strip), QStringList()) << Lines(CutPanes(strip));
}

TEST_F(DefaultWidths, AStoredWidthStaysAsStored)
{
    const QString ini = m_dir.file(QStringLiteral("PVSet.ini"));
    ProfileWriteInt(ini, QStringLiteral("Loanbook"), QStringLiteral("GCW_Money"), 61);
    ProfileWriteInt(ini, QStringLiteral("Demand"), QStringLiteral("GCW_Money"), 57);
    MainWindow& w = Host(300);
    EXPECT_EQ(w.Loanbook()->Grid().GetColWidth(4), 61);
    EXPECT_EQ(w.DemandView()->Grid().GetColWidth(2), 57);
    // The others are defaults, made for the font.
    const QFont font = w.Loanbook()->Grid().font();
    EXPECT_EQ(w.Loanbook()->Grid().GetColWidth(6), WidthForFont(80, font));
    EXPECT_EQ(w.DemandView()->Grid().GetColWidth(1), WidthForFont(80, font));
    // And written back as shown, so the next start reads the same.
    w.DestroyModules();
    EXPECT_EQ(ProfileGetInt(ini, QStringLiteral("Loanbook"), QStringLiteral("GCW_Money"), 0), 61);
    EXPECT_EQ(ProfileGetInt(ini, QStringLiteral("Loanbook"), QStringLiteral("GCW_ReMoney"), 0), WidthForFont(80, font));
}

// The repayment list and the loan editor, on a loan of the demo ledger's size in 人民币.
class DefaultWidthsDialogs : public LoanDialogFixture {};

TEST_F(DefaultWidthsDialogs, RepaymentListShowsLargeRepaymentsWhole)
{
    // The demo ledger's largest amount, half of it and an ordinary one repaid.
    const std::int32_t loan = poster.Loan(1, QStringLiteral("王五"), 19295961, 20210101);
    poster.Repay(loan, 9647980, 20210201);
    poster.Repay(loan, 1192520, 20210301);
    CreateView();
    EXPECT_EQ(CutCells(view->Grid(), {1, 4, 6}), QStringList()) << Lines(CutCells(view->Grid(), {1, 4, 6}));
    view->SelectGridRow(loan);
    bool seen = false;
    OnNextModal<CReturnListDlg>([&](CReturnListDlg& d) {
        seen = true;
        ASSERT_EQ(d.Grid().GetRows(), 3);
        EXPECT_EQ(d.Grid().GetCellValue(1, 2), QStringLiteral("¥96,479.80"));
        EXPECT_EQ(CutCells(d.Grid(), {1, 2, 3}), QStringList()) << Lines(CutCells(d.Grid(), {1, 2, 3}));
        d.OnCommand(IDC_CANCEL);
    });
    view->OnCommand(ln::IDC_BUTTON_RETURN);
    EXPECT_TRUE(seen);
}

TEST_F(DefaultWidthsDialogs, LoanEditorShowsTheCurrencyNameWhole)
{
    {
        // Several currencies: the template with the currency field.
        CLoanEditDlg dlg(false);
        dlg.m_pConnection = conn;
        dlg.m_pRecordset = rs;
        bool seen = false;
        OnNextModal<CLoanEditDlg>([&](CLoanEditDlg& d) {
            seen = true;
            auto* combo = qobject_cast<QComboBox*>(d.GetDlgItem(ln::IDC_CURRENCY));
            ASSERT_TRUE(combo);
            EXPECT_EQ(combo->currentText(), QStringLiteral("人民币"));
            // The room the style gives the closed field's text, as the combo paints it.
            QStyleOptionComboBox opt;
            opt.initFrom(combo);
            opt.editable = false;
            opt.frame = true;
            opt.currentText = combo->currentText();
            const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
            EXPECT_LE(combo->fontMetrics().horizontalAdvance(combo->currentText()), field.width() - 2)
                << "field " << field.width() << " px";
            EXPECT_LE(combo->geometry().right(), d.width() - 1);
            d.reject();
        });
        dlg.DoModal();
        EXPECT_TRUE(seen);
    }
}
