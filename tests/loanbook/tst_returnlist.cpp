// The repayment list and the repayment editor, opened from the loans view and driven through
// command ids, typed keys and their popup menus, on small real ledgers.
#include "GuiSupport.h"
#include "LoanDialogs.h"
#include "LoanEditDlg.h"
#include "LoanbookModule.h"
#include "MoneyText.h"
#include "Profile.h"
#include "ReturnEditDlg.h"
#include "ReturnListDlg.h"

#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>

namespace {

// Drives the repayment list and the editor it opens, from the loans view down to the stored rows.
// WithList selects a loan in the view, sends the repay command and lets a callback act on the open
// list before closing it; EditWith does the same one level deeper for the editor. A callback has
// to be registered before the command that opens its dialog, because the command returns only
// after the dialog has closed. The tests then compare the grid's cells, the LNReturn and InOut
// rows, and the messages a responder recorded.
class ReturnList : public LoanDialogFixture {
protected:
    // Opens the list on the loan through the view's repay command and runs act inside it.
    void WithList(std::int32_t loan, const std::function<void(CReturnListDlg&)>& act)
    {
        // An existing view is used again as it stands. Tests that post another loan after a view
        // was made reset it first, so that the new loan has a row to select.
        if (!view)
            CreateView();
        view->SelectGridRow(loan);
        // A failure here leaves only this helper: act does not run, and the test goes on after the
        // call.
        ASSERT_EQ(view->Grid().GetRowData(view->Grid().GetFocusRow()), unsigned(loan));
        OnNextModal<CReturnListDlg>([&](CReturnListDlg& d) {
            act(d);
            // Sent even when an ASSERT inside act failed, since that returns from act alone;
            // without it the list would stay open and the repay command would not return.
            d.OnCommand(IDC_CANCEL);
        });
        view->OnCommand(ln::IDC_BUTTON_RETURN);
    }

    struct Typed {
        QString amount;
        QDate date;
        QString remark;
        // Cases that leave the account out of their braces pay through the bank.
        int account = kBank;
    };
    // Runs a command of the list that opens the repayment editor, and types into the editor.
    static void EditWith(CReturnListDlg& d, int command, const Typed& t)
    {
        // Typed is copied into the callback, which therefore does not depend on the caller's
        // temporary.
        OnNextModal<CReturnEditDlg>([t](CReturnEditDlg& e) {
            dynamic_cast<CDatePicker*>(e.GetDlgItem(ln::IDC_RETURN_DATE))->setDate(t.date);
            TypeInto(&e.AmountEdit(), t.amount);
            // findData gives -1 for an account the editor does not offer, which clears the
            // selection; OK is then refused and the editor stays open.
            e.AccountCombo()->setCurrentIndex(e.AccountCombo()->findData(t.account));
            auto* remark = qobject_cast<QLineEdit*>(e.GetDlgItem(ln::IDC_REMARK));
            TypeInto(remark, t.remark);
            // Return in the remark field submits the editor, so the OK handling runs as it does
            // for a user at the keyboard.
            QTest::keyClick(remark, Qt::Key_Return);
        });
        d.OnCommand(command);
    }

    static QString Field(CReturnListDlg& d, int id) { return qobject_cast<QLineEdit*>(d.GetDlgItem(id))->text(); }
    static QStringList Column(CReturnListDlg& d, int col)
    {
        QStringList cells;
        // Row 0 holds the headers, so a list without repayments gives an empty result and GetRows
        // is one more than the number of repayments.
        for (int r = 1; r < d.Grid().GetRows(); ++r)
            cells << d.Grid().GetCellValue(r, col);
        return cells;
    }
    std::int32_t RepaymentMove(std::int32_t repayment, const char* field)
    {
        // LNReturn only links a repayment to its loan and movement; amount, type, date, account
        // and currency are columns of InOut. The field goes into the SQL as it is, so it must be a
        // column name.
        return Scalar(QString("SELECT InOut.%1 AS n FROM LNReturn INNER JOIN InOut ON LNReturn.nInOutID=InOut.nID "
                              "WHERE LNReturn.nID=%2")
                          .arg(field)
                          .arg(repayment));
    }
    std::int32_t RepaymentCount(std::int32_t loan)
    {
        return Scalar(QString("SELECT count(*) AS n FROM LNReturn WHERE nLNID=%1").arg(loan));
    }

    static void RightClickGrid(CReturnListDlg& d)
    {
        // Half a row below the top edge lies in the header row, so the click needs no repayment to
        // be listed.
        QTest::mouseClick(d.Grid().viewport(), Qt::RightButton, {}, QPoint(40, d.Grid().RowHeight() / 2));
    }
    static QStringList Texts(QMenu* popup)
    {
        QStringList texts;
        // Separators become empty strings and disabled items get a suffix, so one list comparison
        // covers the order, grouping, wording and graying of a popup.
        for (QAction* a : popup->actions())
            texts << (a->isSeparator() ? QString() : a->text() + (a->isEnabled() ? "" : " [grey]"));
        return texts;
    }
    static void Choose(QMenu* popup, int id)
    {
        // Clicks the item where it is drawn instead of triggering its action, so the popup's own
        // mouse handling takes part.
        if (QAction* a = ActionOf(popup, id)) {
            QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(a).center());
            return;
        }
        // A missing item still has to close the popup, or the code waiting for it would hang
        // instead of reporting the failure.
        ADD_FAILURE() << "no item " << id;
        popup->close();
    }
};

TEST_F(ReturnList, ShowsTheLoanAndItsRepaymentsFromTemplate20011)
{
    // Amounts are posted in hundredths, so 123456 shows as 1,234.56. The later repayment is posted
    // first, which makes the date order below the list's own work.
    const std::int32_t loan = poster.Loan(0, "张三", 123456, 20240301);
    poster.Repay(loan, 2000, 20240320);
    poster.Repay(loan, 1000, 20240310);
    // The highest movement id belongs to the repayment posted last, the one of 2024-03-10; with
    // account 0 it is listed as 现金.
    conn->Execute("UPDATE InOut SET nAccountID=0 WHERE nID=(SELECT max(nInOutID) FROM LNReturn)");
    RecordingResponder responder;
    WithList(loan, [&](CReturnListDlg& d) {
        const QFont font = d.font();
        EXPECT_EQ(d.windowTitle(), QStringLiteral("还款记录"));
        EXPECT_EQ(d.size(), DialogUnitsToPixels(QRect(0, 0, 291, 211), font).size());
        EXPECT_EQ(d.Grid().geometry(), DialogUnitsToPixels(QRect(7, 63, 277, 117), font));
        EXPECT_EQ(d.GetDlgItem(ln::IDC_BUTTON_MORE)->geometry(), DialogUnitsToPixels(QRect(208, 188, 20, 16), font));
        EXPECT_EQ(Field(d, ln::IDC_LOAN_DATE), QStringLiteral("2024-03-01"));
        EXPECT_EQ(Field(d, ln::IDC_LOAN_ACTION), QStringLiteral("借给别人"));
        EXPECT_EQ(Field(d, ln::IDC_AMOUNT), QStringLiteral("1,234.56"));
        EXPECT_EQ(Field(d, ln::IDC_PERSON), QStringLiteral("张三"));
        EXPECT_TRUE(qobject_cast<QLineEdit*>(d.GetDlgItem(ln::IDC_AMOUNT))->isReadOnly());
        // The OK button exists in the dialog but is hidden and disabled; the list is left through
        // its cancel button.
        QWidget* ok = d.GetDlgItem(IDC_OK);
        EXPECT_FALSE(ok->isVisible());
        EXPECT_FALSE(ok->isEnabled());
        EXPECT_FALSE(d.GetDlgItem(ln::IDC_BUTTON_PRINT)->isVisible());
        EXPECT_TRUE(d.GetDlgItem(ln::IDC_BUTTON_SETTLE)->isEnabled());
        EXPECT_EQ(qobject_cast<QPushButton*>(d.GetDlgItem(ln::IDC_BUTTON_SETTLE))->text(), QStringLiteral("结清"));
        CKestrinGrid& g = d.Grid();
        EXPECT_EQ(g.GetCols(), 5);
        const QStringList headers = {"还款日期", "还款金额", "对象", "备注"};
        for (int c = 1; c <= 4; ++c)
            EXPECT_EQ(g.GetCellValue(0, c), headers[c - 1]);
        EXPECT_EQ(g.GetColAlignment(1), 0);
        EXPECT_EQ(g.GetColAlignment(2), 2);
        EXPECT_EQ(g.GetColAlignment(4), 1);
        // The header cells keep alignment 0 even where their column uses 2 or 1.
        EXPECT_EQ(g.GetCellHorAlignment(0, 2), 0);
        EXPECT_EQ(g.GetCellHorAlignment(0, 4), 0);
        // In date order; the one without an account is cash.
        EXPECT_EQ(Column(d, 1), (QStringList{"2024-03-10", "2024-03-20"}));
        EXPECT_EQ(Column(d, 2), (QStringList{"¥10.00", "¥20.00"}));
        EXPECT_EQ(Column(d, 3), (QStringList{"现金", "银行储蓄卡"}));
        // The grid has the keyboard focus from the start, but no row is focused until the user
        // picks one.
        EXPECT_EQ(g.GetFocusRow(), -1);
        EXPECT_EQ(QApplication::focusWidget(), &g);
    });
    EXPECT_TRUE(responder.questions().empty());
}

TEST_F(ReturnList, RepaymentsOfLentAndBorrowedLoansAreSignedAndShownPositive)
{
    // Money coming back on a lent loan (action 0) is stored as +3000, money paid back on a
    // borrowed one (action 1) as -3000. The typed 30 and the shown amount are positive in both,
    // with the sign of the loan's currency.
    const struct {
        int action;
        int curr;
        std::int32_t stored;
        const char* shown;
    } cases[] = {{0, kCny, 3000, "¥30.00"}, {1, kUsd, -3000, "$30.00"}};
    RecordingResponder responder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        const std::int32_t loan = poster.Loan(c.action, "李四", 10000, 20240301, c.curr);
        // The next WithList builds a fresh view that lists the loan just posted.
        view.reset();
        WithList(loan, [&](CReturnListDlg& d) {
            EditWith(d, ln::IDC_BUTTON_ADD, {"30", QDate(2024, 4, 1), QStringLiteral("现金还")});
            EXPECT_EQ(d.Grid().GetRows(), 2);
            // The lines below read row 1, which exists only if the repayment was added. Returning
            // here still lets WithList close the dialog.
            if (d.Grid().GetRows() != 2)
                return;
            EXPECT_EQ(Column(d, 2), QStringList{c.shown});
            EXPECT_EQ(Column(d, 4), QStringList{"现金还"});
            const auto id = std::int32_t(d.Grid().GetRowData(1));
            EXPECT_EQ(RepaymentMove(id, "nInOut"), c.stored);
            // 102 is the movement type of a repayment; other tests count repayments by it.
            EXPECT_EQ(RepaymentMove(id, "nType"), 102);
            EXPECT_EQ(RepaymentMove(id, "nCurrID"), c.curr);
            EXPECT_EQ(RepaymentMove(id, "nDate"), 20240401);
            // The editor opens the repayment with the positive amount again.
            d.Grid().SetFocusRow(1);
            OnNextModal<CReturnEditDlg>([&](CReturnEditDlg& e) {
                EXPECT_EQ(e.AmountEdit().text(), QStringLiteral("30.00"));
                EXPECT_EQ(qobject_cast<QLineEdit*>(e.GetDlgItem(ln::IDC_REMARK))->text(), QStringLiteral("现金还"));
                EXPECT_EQ(e.AccountCombo()->currentData().toInt(), kBank);
                // Leaves the repayment as it was, so the view's sum checked below comes from the
                // added one alone.
                e.reject();
            });
            d.OnCommand(ln::IDC_BUTTON_EDIT);
        });
        // Closed: the view lists the repaid sum and selects the loan again.
        const int row = view->Grid().GetFocusRow();
        // Rules out both the header row 0 and the -1 of no focus before the row is read.
        EXPECT_GT(row, 0);
        if (row <= 0)
            continue;
        EXPECT_EQ(view->Grid().GetRowData(row), unsigned(loan));
        EXPECT_EQ(view->Grid().GetCellValue(row, 6), QString(c.shown));
        ExpectLedgerHolds(*conn);
    }
}

TEST_F(ReturnList, EditorUsesTemplate20012AndRefusesOkWithoutAnAccount)
{
    const std::int32_t loan = poster.Loan(0, "张三", 10000, 20240301);
    // Done after the loan is posted, so the loan keeps its account while the editor has none to
    // offer.
    conn->Execute("UPDATE Account SET bEnable=0");
    RecordingResponder responder;
    WithList(loan, [&](CReturnListDlg& d) {
        OnNextModal<CReturnEditDlg>([&](CReturnEditDlg& e) {
            const QFont font = e.font();
            EXPECT_EQ(e.windowTitle(), QStringLiteral("还款"));
            EXPECT_EQ(e.size(), DialogUnitsToPixels(QRect(0, 0, 196, 123), font).size());
            EXPECT_EQ(e.AmountEdit().geometry(), DialogUnitsToPixels(QRect(51, 38, 126, 14), font));
            EXPECT_EQ(qobject_cast<QPushButton*>(e.GetDlgItem(IDC_CANCEL))->text(), QStringLiteral("放弃"));
            EXPECT_EQ(e.AmountEdit().text(), QStringLiteral("0.00"));
            EXPECT_EQ(QApplication::focusWidget(), e.GetDlgItem(ln::IDC_RETURN_DATE));
            // The second round shows that a refusal leaves the editor able to refuse again in the
            // same way, with a message of its own.
            for (int attempt = 0; attempt < 2; ++attempt) {
                e.OnCommand(IDC_OK);
                EXPECT_TRUE(e.isVisible());
                EXPECT_EQ(responder.lastText(), QStringLiteral("请选择操作对象。"));
                EXPECT_EQ(QApplication::focusWidget(), e.AccountCombo());
            }
            EXPECT_EQ(responder.questions().size(), 2u);
            QTest::keyClick(&e, Qt::Key_Escape);
        });
        d.OnCommand(ln::IDC_BUTTON_ADD);
        // One row is the header alone: leaving the editor by Escape added nothing.
        EXPECT_EQ(d.Grid().GetRows(), 1);
    });
    EXPECT_EQ(RepaymentCount(loan), 0);
}

// A repayment whose account is no longer enabled opens with no account; OK is refused until one is
// chosen, and moving it to an account without an opening row that day keeps the ledger sound.
TEST_F(ReturnList, ARepaymentOnADisabledAccountNeedsANewOne)
{
    // The wallet gets no opening row here, which is what makes the move to it ask for one.
    conn->Execute("INSERT INTO Account (sName, nType, bEnable, nSerial) VALUES ('钱包', 1, 1, 2)");
    const auto wallet = std::int32_t(conn->LastInsertRowId());
    const std::int32_t loan = poster.Loan(0, "张三", 10000, 20240301);
    poster.Repay(loan, 1000, 20240310);
    // Disabled only after the repayment was posted, so the stored row still names an account that
    // the editor's list no longer has.
    conn->Execute(QString("UPDATE Account SET bEnable=0 WHERE nID=%1").arg(kBank));
    RecordingResponder responder;
    WithList(loan, [&](CReturnListDlg& d) {
        d.Grid().SetFocusRow(1);
        OnNextModal<CReturnEditDlg>([&](CReturnEditDlg& e) {
            EXPECT_EQ(e.AccountCombo()->currentIndex(), -1);
            EXPECT_EQ(e.AmountEdit().text(), QStringLiteral("10.00"));
            e.OnCommand(IDC_OK);
            EXPECT_TRUE(e.isVisible());
            EXPECT_EQ(responder.lastText(), QStringLiteral("请选择操作对象。"));
            e.AccountCombo()->setCurrentIndex(e.AccountCombo()->findData(wallet));
            e.OnCommand(IDC_OK);
        });
        d.OnCommand(ln::IDC_BUTTON_EDIT);
        EXPECT_EQ(Column(d, 3), QStringList{"钱包"});
    });
    // The wallet's opening row was asked for (dated the repayment's day by default) and goes first.
    ASSERT_EQ(responder.questions().size(), 2u);
    EXPECT_EQ(responder.questions()[1].kind, QStringLiteral("opening"));
    // The opening row and the moved repayment.
    EXPECT_EQ(Scalar(QString("SELECT count(*) AS n FROM InOut WHERE nAccountID=%1").arg(wallet)), 2);
    ExpectLedgerHolds(*conn);
}

// A new repayment starts on the loan's own account when the editor offers it, on the first
// account otherwise (a loan from cash, or from an account disabled since).
TEST_F(ReturnList, ANewRepaymentStartsOnTheLoansAccount)
{
    conn->Execute("INSERT INTO Account (sName, nType, bEnable, nSerial) VALUES ('钱包', 1, 1, 2)");
    const auto wallet = std::int32_t(conn->LastInsertRowId());
    // This account is enabled while its loan is posted and disabled before the lists open.
    conn->Execute("INSERT INTO Account (sName, nType, bEnable, nSerial) VALUES ('旧卡', 1, 1, 3)");
    const auto old = std::int32_t(conn->LastInsertRowId());
    // Index 0 is the bank and also the fallback, so the wallet's index 1 is the case that proves
    // the loan's own account is looked up. A disabled account is not offered and falls back as
    // cash does.
    const struct {
        const char* name;
        int account;
        int offeredIndex;
    } cases[] = {
        {"the wallet", wallet, 1},
        {"the bank", kBank, 0},
        {"cash", 0, 0},
        {"a disabled account", old, 0},
    };
    std::vector<std::int32_t> loans;
    // All loans are posted before the first WithList, so the one view lists them all and needs no
    // reset in the loop.
    for (const auto& c : cases)
        loans.push_back(poster.Loan(0, "张三", 10000, 20240301, kCny, c.account));
    conn->Execute(QString("UPDATE Account SET bEnable=0 WHERE nID=%1").arg(old));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        WithList(loans[i], [&](CReturnListDlg& d) {
            // currentIndex gives -1 at the lowest, so -2 survives only if the editor did not open,
            // and then the comparison below fails.
            int index = -2;
            OnNextModal<CReturnEditDlg>([&](CReturnEditDlg& e) {
                index = e.AccountCombo()->currentIndex();
                e.OnCommand(IDC_CANCEL);
            });
            d.OnCommand(ln::IDC_BUTTON_ADD);
            EXPECT_EQ(index, cases[i].offeredIndex);
        });
    }
}

TEST_F(ReturnList, TheNewRepaymentsRowGetsTheFocusWhateverItsDate)
{
    const std::int32_t loan = poster.Loan(0, "张三", 10000, 20240301);
    poster.Repay(loan, 1000, 20240310);
    poster.Repay(loan, 1000, 20240320);
    RecordingResponder responder;
    WithList(loan, [&](CReturnListDlg& d) {
        // The date falls between the two stored ones, so the new row lands in the middle; focusing
        // the first or the last row instead would show up here.
        EditWith(d, ln::IDC_BUTTON_ADD, {"5", QDate(2024, 3, 15), "中间"});
        ASSERT_EQ(d.Grid().GetRows(), 4);
        EXPECT_EQ(Column(d, 1), (QStringList{"2024-03-10", "2024-03-15", "2024-03-20"}));
        EXPECT_EQ(d.Grid().GetFocusRow(), 2);
        // Column 0 carries sign 1 in the focused row and 0 in the one after it.
        EXPECT_EQ(d.Grid().GetCellSign(2, 0), 1);
        EXPECT_EQ(d.Grid().GetCellSign(3, 0), 0);
        // So an immediate 删除 removes the one just added.
        d.OnCommand(ln::IDC_BUTTON_DELETE);
        // The question's text holds a %d for the number of repayments to be deleted.
        EXPECT_EQ(responder.lastText(), LoanbookResources().String(20701).replace("%d", "1"));
        EXPECT_EQ(Column(d, 1), (QStringList{"2024-03-10", "2024-03-20"}));
        // The focus stays at index 2, which is now the repayment of 2024-03-20.
        EXPECT_EQ(d.Grid().GetFocusRow(), 2);
        // A change keeps the focus on the changed repayment, which now lists first.
        d.Grid().SetFocusRow(2);
        // Remembered by id, because the new date moves the repayment from row 2 to row 1.
        const auto changed = std::int32_t(d.Grid().GetRowData(2));
        EditWith(d, ln::IDC_BUTTON_EDIT, {"7", QDate(2024, 3, 5), "改"});
        EXPECT_EQ(Column(d, 1), (QStringList{"2024-03-05", "2024-03-10"}));
        EXPECT_EQ(d.Grid().GetRowData(d.Grid().GetFocusRow()), unsigned(changed));
        EXPECT_EQ(d.Grid().GetFocusRow(), 1);
        // The typed 7 is stored as 700 hundredths, positive because the loan was lent.
        EXPECT_EQ(RepaymentMove(changed, "nInOut"), 700);
    });
    ExpectLedgerHolds(*conn);
}

// A double click on a repayment's row, or Enter on the focused row, opens its change; not while
// the loan is settled (修改 is disabled then).
TEST_F(ReturnList, DoubleClickAndEnterOnARowOpenItsChange)
{
    const std::int32_t loan = poster.Loan(0, "张三", 10000, 20240301);
    // Different amounts let the test tell from the editor's text which of the two rows was opened.
    poster.Repay(loan, 1000, 20240310);
    poster.Repay(loan, 3000, 20240320);
    WithList(loan, [&](CReturnListDlg& d) {
        CKestrinGrid& g = d.Grid();
        ASSERT_EQ(g.GetRows(), 3);
        const struct {
            const char* name;
            int row;
            std::function<void()> open;
        } routes[] = {
            {"double click", 2, [&] { QTest::mouseDClick(g.viewport(), Qt::LeftButton, {}, g.CellRect(2, 2).center()); }},
            {"Enter", 1, [&] {
                 // The click moves the focus from row 2, where the double click left it, to row 1;
                 // Enter then acts on the focused row.
                 QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.CellRect(1, 2).center());
                 QTest::keyClick(&g, Qt::Key_Return);
             }},
        };
        for (const auto& route : routes) {
            SCOPED_TRACE(route.name);
            // Stays 0 if no editor opens, which matches neither row's id.
            std::int32_t opened = 0;
            QString amount;
            OnNextModal<CReturnEditDlg>([&](CReturnEditDlg& e) {
                opened = e.m_nID;
                amount = e.AmountEdit().text();
                e.OnCommand(IDC_CANCEL);
            });
            route.open();
            EXPECT_EQ(opened, std::int32_t(g.GetRowData(route.row)));
            EXPECT_EQ(amount, route.row == 1 ? QStringLiteral("10.00") : QStringLiteral("30.00"));
        }
        d.OnCommand(ln::IDC_BUTTON_SETTLE);
        // Counts and closes an editor should one open, so that a wrong one fails the test instead
        // of blocking it.
        CancelEveryModal<CReturnEditDlg> none;
        for (const auto& route : routes)
            route.open();
        // Lets pending events run, so an editor opened with a delay would still be counted.
        QTest::qWait(20);
        EXPECT_EQ(none.count(), 0);
        // On a settled loan Enter must not close the list either.
        EXPECT_TRUE(d.isVisible());
    });
}

// The repayment editor hands back a new account and a new date together, and the movement goes there.
TEST_F(ReturnList, ChangingDateAndAccountTogetherMovesTheRepayment)
{
    conn->Execute("INSERT INTO Account (sName,sCode,nType,bEnable,nSerial) VALUES ('钱包','',1,1,2)");
    const auto wallet = std::int32_t(conn->LastInsertRowId());
    const std::int32_t loan = poster.Loan(0, "张三", 10000, 20240301);
    poster.Repay(loan, 1000, 20240310);
    // The loan has a single repayment, so the highest id is that one. It is fetched before the
    // change to show that the same LNReturn row is kept.
    const auto rep = Scalar(QString("SELECT max(nID) AS n FROM LNReturn WHERE nLNID=%1").arg(loan));
    RecordingResponder responder;
    WithList(loan, [&](CReturnListDlg& d) {
        d.Grid().SetFocusRow(1);
        // Both fields differ from the stored repayment: 2024-03-10 becomes 2024-03-12, and the
        // bank becomes the wallet.
        EditWith(d, ln::IDC_BUTTON_EDIT, {"10", QDate(2024, 3, 12), "改", wallet});
        EXPECT_EQ(Column(d, 1), QStringList{"2024-03-12"});
        EXPECT_EQ(Column(d, 3), QStringList{"钱包"});
    });
    EXPECT_EQ(RepaymentMove(rep, "nAccountID"), wallet);
    EXPECT_EQ(RepaymentMove(rep, "nDate"), 20240312);
    // No repayment movement stays behind on the bank: it was moved, not copied.
    EXPECT_EQ(Scalar(QString("SELECT count(*) AS n FROM InOut WHERE nAccountID=%1 AND nType=102").arg(kBank)), 0);
    ExpectLedgerHolds(*conn);
}

TEST_F(ReturnList, DatesBeforeTheOpeningAreRefusedWithTheirMessage)
{
    const std::int32_t loan = poster.Loan(0, "张三", 10000, 20240301);  // the bank opens 2020-01-01
    poster.Repay(loan, 1000, 20240310);
    RecordingResponder responder;
    WithList(loan, [&](CReturnListDlg& d) {
        // The bank had its opening row: the dates, not STR 20704's "opening added".
        EditWith(d, ln::IDC_BUTTON_ADD, {"5", QDate(2019, 1, 1), ""});
        EXPECT_EQ(responder.lastText(),
                  QStringLiteral("添加还款记录失败，记录日期 2019-01-01 早于开户日期 2020-01-01。\n\n还款记录没有保存。"));
        // The header and the repayment posted at the start; the refused one is not listed.
        EXPECT_EQ(d.Grid().GetRows(), 2);
        d.Grid().SetFocusRow(1);
        // The change is refused by the same date rule but worded as not modified, and the row
        // keeps its old date.
        EditWith(d, ln::IDC_BUTTON_EDIT, {"5", QDate(2019, 1, 1), ""});
        EXPECT_TRUE(responder.lastText().contains(QStringLiteral("没有修改"))) << responder.lastText().toStdString();
        EXPECT_EQ(Column(d, 1), QStringList{"2024-03-10"});
        EXPECT_TRUE(d.isVisible());
    });
    // One message for the refused addition and one for the refused change.
    EXPECT_EQ(responder.questions().size(), 2u);
    EXPECT_EQ(RepaymentCount(loan), 1);
    ExpectLedgerHolds(*conn);
}

TEST_F(ReturnList, DeletesAskAboutEachRowOnceAndMoveTheFocus)
{
    const std::int32_t loan = poster.Loan(1, "张三", 10000, 20240301);
    // Gives amounts of 100 to 500 on 10 to 14 March, which fill rows 1 to 5 in that order.
    for (int i = 0; i < 5; ++i)
        poster.Repay(loan, 100 * (i + 1), 20240310 + i);
    host.show();
    // The clicks below go to cell positions, so the host window is waited for before the list
    // opens over it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    RecordingResponder responder;
    WithList(loan, [&](CReturnListDlg& d) {
        CKestrinGrid& g = d.Grid();
        // A click followed by a Shift click selects a block of cells. Its last column varies so
        // that rows are selected across one or several cells.
        auto select = [&](int row, int lastRow, int lastCol) {
            QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.CellRect(row, 1).center());
            QTest::mouseClick(g.viewport(), Qt::LeftButton, Qt::ShiftModifier, g.CellRect(lastRow, lastCol).center());
        };
        // The cases run on what the one before left. From six rows with the header, No keeps 6,
        // two deletions leave 4, two more leave 2 and the last leaves the header. Rows 2 to 3 over
        // columns 1 to 4 are eight cells but ask about two repayments.
        const struct {
            const char* name;
            int row, lastRow, lastCol;
            int answer, asked, rowsAfter, focusAfter;
        } cases[] = {
            {"one row, answered No", 2, 2, 4, IDNO, 1, 6, 2},
            {"two rows", 2, 3, 2, IDYES, 2, 4, 3},
            {"the last rows", 2, 3, 4, IDYES, 2, 2, 1},  // the new last row
            {"the rest", 1, 1, 3, IDYES, 1, 1, -1},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            select(c.row, c.lastRow, c.lastCol);
            // The Shift click has moved the focus to the last row of the block; for rows 2 to 3 it
            // is 3.
            const int f = g.GetFocusRow();
            // Queued before the command, which asks its question and reads the answer before it
            // returns.
            responder.push(c.answer);
            d.OnCommand(ln::IDC_BUTTON_DELETE);
            EXPECT_EQ(responder.lastText(), LoanbookResources().String(20701).replace("%d", QString::number(c.asked)));
            EXPECT_EQ(g.GetRows(), c.rowsAfter);
            EXPECT_EQ(RepaymentCount(loan), c.rowsAfter - 1);
            // The focus keeps its index as far as rows remain, else goes to the new last row: from
            // 3 with two rows left it becomes min(3, 1) = 1. With only the header left it is -1.
            EXPECT_EQ(g.GetFocusRow(), c.rowsAfter > 1 ? std::min(f, c.rowsAfter - 1) : -1);
            EXPECT_EQ(g.GetFocusRow(), c.focusAfter);
            ExpectLedgerHolds(*conn);
        }
        // Nothing focused: delete and change do nothing at all.
        const std::size_t asked = responder.questions().size();
        d.OnCommand(ln::IDC_BUTTON_DELETE);
        d.OnCommand(ln::IDC_BUTTON_EDIT);
        EXPECT_EQ(responder.questions().size(), asked);
    });
    // Only the loan's own movement and the opening row are left.
    EXPECT_EQ(Scalar("SELECT count(*) AS n FROM InOut WHERE nType=102"), 0);
}

// An empty or zero repayment is refused with a message on the real box; the editor stays open
// with the text as typed, in a new repayment and in a change alike.
TEST_F(ReturnList, AnEmptyOrZeroRepaymentIsRefused)
{
    const std::int32_t loan = poster.Loan(0, "张三", 10000, 20240301);
    poster.Repay(loan, 100, 20240310);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // Shows actual message boxes instead of recorded answers, so the focus really leaves the
    // editor and has to come back.
    RealMessageBoxes boxes;
    WithList(loan, [&](CReturnListDlg& d) {
        for (int command : {ln::IDC_BUTTON_ADD, ln::IDC_BUTTON_EDIT}) {
            SCOPED_TRACE(command);
            // Needed by the change, which acts on the focused row; the addition does not depend on
            // it.
            d.Grid().SetFocusRow(1);
            OnNextModal<CReturnEditDlg>([&](CReturnEditDlg& e) {
                // "-0.00" is not empty and has a sign, yet counts as zero.
                for (const char* typed : {"", "0", "-0.00"}) {
                    SCOPED_TRACE(typed);
                    TypeInto(&e.AmountEdit(), typed);
                    QString said;
                    // Set up before the key press, because the box blocks until it is answered.
                    PressOnNextBox(Qt::Key_Return, &said);
                    QTest::keyClick(&e.AmountEdit(), Qt::Key_Return);
                    EXPECT_EQ(said, QStringLiteral("请输入金额：金额不能为空，也不能为零。"));
                    EXPECT_TRUE(e.isVisible());
                    // The typed text is not reformatted: "0" does not turn into "0.00".
                    EXPECT_EQ(e.AmountEdit().text(), QString(typed));
                    EXPECT_EQ(e.focusWidget(), &e.AmountEdit());  // the box gone, the focus comes back here
                }
                e.OnCommand(IDC_CANCEL);
            });
            d.OnCommand(command);
        }
    });
    EXPECT_EQ(RepaymentCount(loan), 1);
    // Had a refused addition been stored, the count above would be 2; had a refused change been
    // stored, this amount would no longer be 100.
    EXPECT_EQ(Scalar("SELECT nInOut AS n FROM InOut WHERE nType=102"), 100);
}

// On the real box a stray Enter or Space answers 否, the default; only 是 itself deletes.
TEST_F(ReturnList, TheRealDeleteQuestionDefaultsToNo)
{
    const std::int32_t loan = poster.Loan(1, "张三", 10000, 20240301);
    poster.Repay(loan, 100, 20240310);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    RealMessageBoxes boxes;
    WithList(loan, [&](CReturnListDlg& d) {
        CKestrinGrid& g = d.Grid();
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.CellRect(1, 1).center());
        ASSERT_EQ(g.GetFocusRow(), 1);
        // The keys are sent to the box itself and must hit its default button, whichever of them
        // is used.
        const struct {
            const char* name;
            Qt::Key key;
        } keys[] = {{"Enter", Qt::Key_Return}, {"keypad Enter", Qt::Key_Enter}, {"Space", Qt::Key_Space}};
        for (const auto& k : keys) {
            SCOPED_TRACE(k.name);
            QString asked;
            // Has to be in place before the delete command, which waits inside the box.
            PressOnNextBox(k.key, &asked);
            d.OnCommand(ln::IDC_BUTTON_DELETE);
            EXPECT_EQ(asked, LoanbookResources().String(20701).replace("%d", "1"));
            // The repayment is still there and still focused, so the next key is asked about the
            // same row.
            EXPECT_EQ(RepaymentCount(loan), 1);
            EXPECT_TRUE(d.isVisible());
        }
        // Yes is clicked as a button, since the keys above do not reach it.
        ClickOnNextBox(QMessageBox::Yes);
        d.OnCommand(ln::IDC_BUTTON_DELETE);
        EXPECT_EQ(RepaymentCount(loan), 0);
    });
    ExpectLedgerHolds(*conn);
}

// An amount beyond what the ledger can store is refused with the message naming the largest one;
// the editor stays open with the text as typed.
TEST_F(ReturnList, ARepaymentBeyondTheLedgerIsRefusedNotCut)
{
    const std::int32_t loan = poster.Loan(0, "张三", 10000, 20240301);
    RecordingResponder responder;
    WithList(loan, [&](CReturnListDlg& d) {
        OnNextModal<CReturnEditDlg>([&](CReturnEditDlg& e) {
            // In hundredths this is 9999999999900, far above the 2147483647 of the 32-bit integers
            // in which these tests read amounts.
            TypeInto(&e.AmountEdit(), "99999999999");
            QTest::keyClick(&e.AmountEdit(), Qt::Key_Return);
            EXPECT_TRUE(e.isVisible());
            EXPECT_EQ(responder.lastText(), AmountOutOfRangeMessage());
            EXPECT_EQ(e.AmountEdit().text(), QStringLiteral("99999999999"));
            EXPECT_EQ(QApplication::focusWidget(), &e.AmountEdit());
            // The same editor then accepts a valid amount, so the refusal left nothing behind that
            // blocks a second try.
            TypeInto(&e.AmountEdit(), "30");
            QTest::keyClick(&e.AmountEdit(), Qt::Key_Return);
        });
        d.OnCommand(ln::IDC_BUTTON_ADD);
        EXPECT_EQ(Column(d, 2), QStringList{"¥30.00"});
    });
    EXPECT_EQ(RepaymentCount(loan), 1);
    ExpectLedgerHolds(*conn);
}

// A database error inside a repayment's write or the settle (here a trigger refuses the row) is
// shown, the write is rolled back and the program ends with status 1.
TEST_F(ReturnList, ADatabaseErrorInAWriteIsShownRolledBackAndEndsTheProgram)
{
    const std::int32_t loan = poster.Loan(0, "张三", 10000, 20240301);
    poster.Repay(loan, 1000, 20240310);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // Each command is paired with the statement it ends in: the list's three commands write
    // LNReturn, settling updates the Loanbook row.
    const struct {
        const char* name;
        const char* what;
        const char* table;
        int command;
    } cases[] = {
        {"add", "INSERT", "LNReturn", ln::IDC_BUTTON_ADD},
        {"change", "UPDATE", "LNReturn", ln::IDC_BUTTON_EDIT},
        {"delete", "DELETE", "LNReturn", ln::IDC_BUTTON_DELETE},
        {"settle", "UPDATE", "Loanbook", ln::IDC_BUTTON_SETTLE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The block runs in a child process, so ending the program ends only that child and the
        // loop goes on. The pattern is matched against the child's error output: the trigger's
        // refusal first, then the rollback.
        EXPECT_EXIT(
            {
                WithList(loan, [&](CReturnListDlg& d) {
                    CKestrinGrid& g = d.Grid();
                    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.CellRect(1, 1).center());
                    // Installed once the list is open and a row is focused, so the command's own
                    // write is the first to meet the trigger.
                    RefuseWrites(*conn, c.what, c.table);
                    // Takes the ledger's rows before the command, as the state the rollback has to
                    // restore.
                    RollbackWitness witness(*conn, LoanLedgerRows(*conn));
                    // Adding and changing go through the editor and need typed values; the other
                    // two act straight from the list.
                    if (c.command == ln::IDC_BUTTON_ADD || c.command == ln::IDC_BUTTON_EDIT)
                        EditWith(d, c.command, {"30", QDate(2024, 3, 20), QStringLiteral("还")});
                    else
                        d.OnCommand(c.command);
                });
            },
            ::testing::ExitedWithCode(1), "触发器拒绝.*已回滚");
    }
    // The parent process finds the one repayment posted at the start, neither deleted nor doubled.
    EXPECT_EQ(RepaymentCount(loan), 1);
    ExpectLedgerHolds(*conn);
}

TEST_F(ReturnList, SettleAndReopenThroughTheMenuWithItsGraying)
{
    const std::int32_t loan = poster.Loan(0, "张三", 10000, 20240301);
    poster.Repay(loan, 1000, 20240310);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    RecordingResponder responder;
    // The two blanks at the end of the settle item belong to its text and are compared with it.
    const QStringList open = {"还款(&A)", "修改(&E)", "删除(&D)", "", "结清(&O)  ", "", "打印(&P)", "导出(&Q)"};
    const QStringList settled = {"还款(&A) [grey]", "修改(&E) [grey]", "删除(&D) [grey]", "", "取消结清(&O)",
                                 "", "打印(&P)", "导出(&Q)"};
    WithList(loan, [&](CReturnListDlg& d) {
        // The second case starts from the loan the first one settled, so their order matters. The
        // items are those shown before the choice, settledAfter is the state after it.
        const struct {
            const char* name;
            QStringList items;
            bool settledAfter;
        } cases[] = {{"settle", open, true}, {"reopen", settled, false}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_TRUE(WithPopup([&] { RightClickGrid(d); }, [&](QMenu* popup) {
                // Compared while the popup is open and before the choice, which changes the state
                // these texts depend on.
                EXPECT_EQ(Texts(popup), c.items);
                Choose(popup, ln::ID_MENU_SETTLE);
            }));
            EXPECT_EQ(Scalar(QString("SELECT nOK AS n FROM Loanbook WHERE nID=%1").arg(loan)), c.settledAfter ? 1 : 0);
            for (int id : {ln::IDC_BUTTON_ADD, ln::IDC_BUTTON_EDIT, ln::IDC_BUTTON_DELETE})
                EXPECT_EQ(d.GetDlgItem(id)->isEnabled(), !c.settledAfter) << id;
            EXPECT_EQ(qobject_cast<QPushButton*>(d.GetDlgItem(ln::IDC_BUTTON_SETTLE))->text(),
                      c.settledAfter ? QStringLiteral("取消结清") : QStringLiteral("结清"));
            // The ">>" popup has print and export only, settled or not.
            EXPECT_TRUE(WithPopup([&] { d.OnCommand(ln::IDC_BUTTON_MORE); }, [&](QMenu* popup) {
                EXPECT_EQ(Texts(popup), (QStringList{"打印(&P)", "导出(&Q)"}));
                popup->close();
            }));
        }
        // The settle button toggles the same way.
        d.OnCommand(ln::IDC_BUTTON_SETTLE);
        EXPECT_FALSE(d.GetDlgItem(ln::IDC_BUTTON_ADD)->isEnabled());
    });
    // Neither settling nor reopening asks for confirmation.
    EXPECT_TRUE(responder.questions().empty());
    // Reopened from stored state: a settled loan's list starts with the three buttons disabled.
    WithList(loan, [&](CReturnListDlg& d) {
        EXPECT_FALSE(d.GetDlgItem(ln::IDC_BUTTON_DELETE)->isEnabled());
        EXPECT_EQ(qobject_cast<QPushButton*>(d.GetDlgItem(ln::IDC_BUTTON_SETTLE))->text(), QStringLiteral("取消结清"));
    });
    // The view's column 7 marks the settled loan once the list has closed.
    EXPECT_EQ(view->Grid().GetCellValue(view->Grid().GetFocusRow(), 7), QStringLiteral("√"));
    ExpectLedgerHolds(*conn);
}

TEST_F(ReturnList, ExportTitleNamesTheLoanForEachPersonAndAction)
{
    // The action picks between lending and borrowing wording, and an empty person gives 别人 without
    // the angle brackets. The posted 123450 hundredths appear as 1,234.50.
    const struct {
        int action;
        const char* person;
        const char* title;
    } cases[] = {
        {0, "张三", "于2024-03-01借给<张三> 1,234.50元"},
        {0, "", "于2024-03-01借给别人 1,234.50元"},
        {1, "李四", "于2024-03-01向<李四>借款 1,234.50元"},
        {1, "", "于2024-03-01向别人借款 1,234.50元"},
    };
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    RecordingResponder responder;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const std::int32_t loan = poster.Loan(c.action, c.person, 123450, 20240301);
        poster.Repay(loan, 1000, 20240310);
        // The view from the previous case does not list the loan just posted.
        view.reset();
        const QString csv = dir.file(QString("export%1.csv").arg(++n));
        // Queued before the list opens; the export's file question takes it and writes to this
        // path. A new number per case keeps the files apart.
        responder.push(UserAnswer{IDOK, {{"path", csv}}});
        WithList(loan, [&](CReturnListDlg& d) {
            EXPECT_TRUE(WithPopup([&] { d.OnCommand(ln::IDC_BUTTON_MORE); },
                                  [&](QMenu* popup) { Choose(popup, ln::ID_MENU_EXPORT); }));
        });
        EXPECT_EQ(responder.questions().back().kind, QStringLiteral("savefile"));
        QFile f(csv);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        // The byte order mark would otherwise be part of the first line, and the line end after
        // the last row would give an empty fifth part.
        const QStringList lines =
            QString::fromUtf8(f.readAll()).remove(QChar(0xFEFF)).split("\r\n", Qt::SkipEmptyParts);
        EXPECT_EQ(lines.size(), 4);  // title, subtitle, header, one repayment
        // Guards the indexing: with fewer lines the count above has already failed, and reading on
        // would go out of bounds.
        if (lines.size() == 4) {
            EXPECT_EQ(lines[0], QStringLiteral("还款列表"));
            EXPECT_EQ(lines[1], '"' + QString(c.title) + '"');  // quoted for its grouping comma
            EXPECT_EQ(lines[2], QStringLiteral("还款日期,还款金额,对象,备注"));
            EXPECT_TRUE(lines[3].startsWith(QStringLiteral("2024-03-10,¥10.00,银行储蓄卡")));
        }
        // The title function gives the same text when called directly, without a dialog or a file.
        EXPECT_EQ(CReturnListDlg::ExportTitle("2024-03-01", c.action, c.person, "1,234.50"), QString(c.title));
    }
}

TEST_F(ReturnList, PrintsTheListTitledRepaymentList)
{
    const std::int32_t loan = poster.Loan(0, "张三", 10000, 20240301);
    poster.Repay(loan, 2500, 20240310);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    RecordingResponder responder;
    const QString pdf = dir.file("returns.pdf");
    // Answers the print question with a file path, so the output can be read back as text.
    responder.push(UserAnswer{IDOK, {{"path", pdf}}});
    WithList(loan, [&](CReturnListDlg& d) {
        EXPECT_TRUE(WithPopup([&] { RightClickGrid(d); }, [&](QMenu* popup) { Choose(popup, ln::ID_MENU_PRINT); }));
    });
    // Stops here if nothing was asked, because the next lines index the first question.
    ASSERT_EQ(responder.questions().size(), 1u);
    EXPECT_EQ(responder.questions()[0].kind, QStringLiteral("print"));
    EXPECT_EQ(responder.questions()[0].text, QStringLiteral("还款列表"));
    const QString text = PdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("还款列表")));
    EXPECT_TRUE(text.contains(QStringLiteral("¥25.00")));
    // The print ends with the sum repaid, after the last row.
    ASSERT_TRUE(text.contains(QStringLiteral("已还金额：¥25.00")));
    // A repayment's date after the sum would mean that the sum was printed before the last row.
    EXPECT_FALSE(text.mid(text.indexOf(QStringLiteral("已还金额："))).contains("2024-03-10"));
}

TEST_F(ReturnList, ColumnWidthsAreClampedWhenReadAndWrittenWhenClosed)
{
    const std::int32_t loan = poster.Loan(0, "张三", 10000, 20240301);
    const QString ini = SettingsFilePath();
    // One value lies below the lower limit and two above their upper ones: 5 becomes 10, 201
    // becomes 200 and 5000 becomes 1000. The object column is left unset on purpose to meet its
    // default.
    ProfileWriteInt(ini, "Loanbook", "ReGCW_Date", 5);
    ProfileWriteInt(ini, "Loanbook", "ReGCW_Money", 201);
    ProfileWriteInt(ini, "Loanbook", "ReGCW_Remark", 5000);
    WithList(loan, [&](CReturnListDlg& d) {
        EXPECT_EQ(d.Grid().GetColWidth(0), 20);
        EXPECT_EQ(d.Grid().GetColWidth(1), 10);
        EXPECT_EQ(d.Grid().GetColWidth(2), 200);
        EXPECT_EQ(d.Grid().GetColWidth(3), WidthForFont(70, d.Grid().font()));  // not stored: the default
        EXPECT_EQ(d.Grid().GetColWidth(4), 1000);
        // Changes a column that has no stored width, to show that closing writes the width in use.
        d.Grid().SetColWidth(3, 123);
    });
    // The clamped widths replace the values stored above, and the changed object column appears as
    // 123. A key that was not written would read as -1.
    const struct {
        const char* key;
        int width;
    } written[] = {{"ReGCW_Date", 10}, {"ReGCW_Money", 200}, {"ReGCW_Object", 123}, {"ReGCW_Remark", 1000}};
    for (const auto& w : written)
        EXPECT_EQ(ProfileGetInt(ini, "Loanbook", w.key, -1), w.width) << w.key;
}

// The remark column takes the room the others leave in the dialog's grid while its width is the
// default: the list scrolls sideways neither empty nor once it scrolls down. A width the user
// stored stays as stored, and scrolls.
TEST_F(ReturnList, TheGridFitsItsColumnsWithoutSidewaysScrolling)
{
    const std::int32_t empty = poster.Loan(0, "张三", 10000, 20240301);
    const std::int32_t many = poster.Loan(0, "李四", 100000, 20240301);
    // Twenty repayments from 11 to 30 March are more than the grid can show at once.
    for (int day = 1; day <= 20; ++day)
        poster.Repay(many, 100, 20240310 + day);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    for (std::int32_t loan : {empty, many}) {
        SCOPED_TRACE(loan == empty ? "empty" : "scrolling down");
        WithList(loan, [&](CReturnListDlg& d) {
            CKestrinGrid& g = d.Grid();
            QTest::qWait(0);  // the scroll bars follow the rows once laid out
            // Only the long list scrolls down, and its scroll bar takes width from the columns;
            // that is the harder case for the fit.
            EXPECT_EQ(g.verticalScrollBar()->isVisible(), loan == many);
            EXPECT_FALSE(g.horizontalScrollBar()->isVisible());
            // A maximum of 0 means there is nothing to scroll to, so the bar is not merely hidden.
            EXPECT_EQ(g.horizontalScrollBar()->maximum(), 0);
            // The first three columns keep their default widths; the remark column alone gives
            // way.
            EXPECT_EQ(g.GetColWidth(1) + g.GetColWidth(2) + g.GetColWidth(3),
                      WidthForFont(70, g.font()) + WidthForFont(80, g.font()) + WidthForFont(70, g.font()));
            // The fitted column is narrower than the 200 stored below but still wide enough for
            // its header text.
            EXPECT_LT(g.GetColWidth(4), 200);
            EXPECT_GE(g.GetColWidth(4), g.fontMetrics().horizontalAdvance(QStringLiteral("备注")));
        });
    }
    // Written after the lists above have closed, because a closing list stores its own widths. The
    // other columns leave less than 200, so this width overflows the grid.
    ProfileWriteInt(SettingsFilePath(), "Loanbook", "ReGCW_Remark", 200);
    WithList(empty, [&](CReturnListDlg& d) {
        QTest::qWait(0);
        EXPECT_EQ(d.Grid().GetColWidth(4), 200);
        EXPECT_TRUE(d.Grid().horizontalScrollBar()->isVisible());
    });
}

}  // namespace
