// The loan editor and the loans view's add, change and delete commands, driven through command ids
// and typed keys, on small real ledgers; the ledger's invariants after every write.
#include "LoanDialogs.h"
#include "LoanEditDlg.h"
#include "LoanbookModule.h"
#include "MoneyText.h"

#include <QComboBox>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>

namespace {

// Drives the loan editor through its dialog and through the view's commands, then compares what
// the ledger holds, what the grid shows and which questions were asked. A typical test posts loans
// with LoanPoster, creates the view, arms OnNextModal with the user's actions and sends the
// command, which returns after the dialog has closed. RecordingResponder stands in for the message
// boxes and keeps their questions; RealMessageBoxes is used where focus or default buttons matter.
// The database, the recordset and the host state are shared by the poster, the view and the
// helpers here.
const QString kAll = QStringLiteral("【全部借款人员】");

// A loan together with its movement, as stored. The -1 defaults stay when no row is found, so a
// check against a missing loan fails instead of matching a valid action or mark.
struct LoanRecord {
    int action = -1, ok = -1, type = -1;
    QString person, remark, intRe;
    std::int32_t inout = 0, date = 0, account = 0, curr = 0;
};

class LoanEdit : public LoanDialogFixture {
protected:
    // Reads the loan and its movement in one row; the inner join means that a loan without its
    // movement counts as not found. The amount keeps its stored sign: negative for lent, positive
    // for borrowed.
    LoanRecord Loan(std::int32_t id)
    {
        LoanRecord r;
        rs->Open(QString("SELECT Loanbook.nAction, Loanbook.nOK, Loanbook.sPerson, Loanbook.dateIntRe, InOut.* FROM "
                         "Loanbook INNER JOIN InOut ON Loanbook.nInOutID=InOut.nID WHERE Loanbook.nID=%1")
                     .arg(id),
                 conn.get());
        if (!rs->IsEOF()) {
            r.action = rs->GetByte("nAction");
            r.ok = rs->GetByte("nOK");
            r.type = rs->GetShort("nType");
            r.person = rs->GetText("sPerson", true);
            r.remark = rs->GetText("sRemark", true);
            // Cut to ten characters, the date part, such as 2024-12-31.
            r.intRe = rs->GetText("dateIntRe", true).left(10);
            r.inout = rs->GetLong("nInOut");
            r.date = rs->GetLong("nDate");
            r.account = rs->GetLong("nAccountID");
            r.curr = rs->GetLong("nCurrID");
        }
        // The poster, Scalar and the host state use this same recordset, so it must be closed
        // before the next of them opens it.
        rs->Close();
        return r;
    }
    // The loan added last, taken as the highest nID. With no loans max gives NULL, which Scalar
    // turns into -1.
    std::int32_t LastLoan() { return Scalar("SELECT max(nID) AS n FROM Loanbook"); }
    std::int32_t LoanCount() { return Scalar("SELECT count(*) AS n FROM Loanbook"); }
    // Counts opening rows and repayments as well as the loans' own movements, so an unchanged
    // count shows that a refused write left none of them behind.
    std::int32_t MovementCount() { return Scalar("SELECT count(*) AS n FROM InOut"); }

    // These three casts give null when the control is missing or of another type, and the callers
    // use the result directly, so the id has to belong to the matching kind of control.
    static QRadioButton* Radio(CLoanEditDlg& d, int id) { return qobject_cast<QRadioButton*>(d.GetDlgItem(id)); }
    static QLineEdit* Edit(CLoanEditDlg& d, int id) { return qobject_cast<QLineEdit*>(d.GetDlgItem(id)); }
    static CDatePicker* Date(CLoanEditDlg& d, int id) { return dynamic_cast<CDatePicker*>(d.GetDlgItem(id)); }

    // Fills the editor with keys (the dates set directly) and confirms with Enter.
    struct Typed {
        int action = 0;
        QString amount, person, remark;
        // Tests that leave the dates out rely on these defaults, for instance when they expect
        // 20240501 in the ledger.
        QDate date = QDate(2024, 5, 1), intRe = QDate(2024, 12, 31);
    };
    // Enter in the remark field confirms the editor, so it comes last, and whatever Fill does not
    // cover, such as currency or account, must be chosen before the call. If the editor refuses
    // the input it is still open when Fill returns.
    static void Fill(CLoanEditDlg& d, const Typed& t)
    {
        QTest::mouseClick(Radio(d, t.action == 0 ? ln::IDC_RADIO_LENT : ln::IDC_RADIO_BORROWED), Qt::LeftButton);
        Date(d, ln::IDC_DATE)->setDate(t.date);
        Date(d, ln::IDC_INTRE_DATE)->setDate(t.intRe);
        TypeInto(&d.AmountEdit(), t.amount);
        TypeInto(Edit(d, ln::IDC_PERSON), t.person);
        TypeInto(Edit(d, ln::IDC_REMARK), t.remark);
        QTest::keyClick(Edit(d, ln::IDC_REMARK), Qt::Key_Return);
    }

    // Adds a loan through the view's add command, typing into the editor.
    void AddThroughView(const Typed& t)
    {
        // Armed before the command, because OnCommand does not return until the editor is closed.
        // That also keeps t and the captured references alive while the action runs.
        OnNextModal<CLoanEditDlg>([&](CLoanEditDlg& d) { Fill(d, t); });
        view->OnCommand(ln::IDC_BUTTON_ADD);
    }
};

TEST_F(LoanEdit, EditorUsesItsTemplateAtDialogUnitPositions)
{
    // The amount field starts at 74. With a currency list it ends at 74 + 87 = 161 and the list
    // runs from 163 to 202; with one currency it is 128 wide and reaches 202 itself, the list
    // being hidden.
    const struct {
        bool one;
        int tmpl;
        int amountWidth;  // dialog units
        bool currencyShown;
    } cases[] = {{true, ln::IDD_LOANEDIT_ONE, 128, false}, {false, ln::IDD_LOANEDIT, 87, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tmpl);
        CLoanEditDlg dlg(c.one);
        dlg.m_pConnection = conn;
        dlg.m_pRecordset = rs;
        OnNextModal<CLoanEditDlg>([&](CLoanEditDlg& d) {
            EXPECT_EQ(d.TemplateId(), c.tmpl);
            EXPECT_EQ(d.windowTitle(), QStringLiteral("借贷"));
            const QFont font = d.font();
            EXPECT_EQ(font.pointSize(), 9);
            // Dialog units depend on the font, so the expected pixels are worked out from the
            // dialog's own font and not written as fixed numbers.
            EXPECT_EQ(d.size(), DialogUnitsToPixels(QRect(0, 0, 226, 169), font).size());
            EXPECT_EQ(d.AmountEdit().geometry(), DialogUnitsToPixels(QRect(74, 52, c.amountWidth, 14), font));
            EXPECT_EQ(d.GetDlgItem(ln::IDC_DATE)->geometry(), DialogUnitsToPixels(QRect(74, 16, 128, 15), font));
            EXPECT_EQ(d.GetDlgItem(ln::IDC_REMARK)->geometry(), DialogUnitsToPixels(QRect(74, 117, 128, 14), font));
            EXPECT_EQ(d.GetDlgItem(IDC_OK)->geometry(), DialogUnitsToPixels(QRect(54, 146, 50, 16), font));
            EXPECT_EQ(d.CurrencyCombo()->isVisible(), c.currencyShown);
            EXPECT_EQ(d.CurrencyCombo()->x(), DialogUnitsToPixels(QRect(c.one ? 180 : 163, 52, 39, 90), font).x());
            EXPECT_NE(dynamic_cast<CQXButton*>(d.GetDlgItem(IDC_OK)), nullptr);
            EXPECT_TRUE(d.AmountEdit().GetKeypad() != nullptr);
            // A new loan: lent, amount 0, the first account, the main currency; the loan date has the focus.
            EXPECT_TRUE(Radio(d, ln::IDC_RADIO_LENT)->isChecked());
            EXPECT_EQ(d.AmountEdit().text(), QStringLiteral("0.00"));
            EXPECT_EQ(d.AccountCombo()->currentText(), QStringLiteral("银行储蓄卡"));
            EXPECT_EQ(d.CurrencyCombo()->currentText(), QStringLiteral("人民币"));
            EXPECT_EQ(Date(d, ln::IDC_DATE)->date(), QDate::currentDate());
            EXPECT_EQ(QApplication::focusWidget(), d.GetDlgItem(ln::IDC_DATE));
            // Escape ends the modal loop with IDCANCEL, which DoModal returns below.
            QTest::keyClick(&d, Qt::Key_Escape);
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_FALSE(dlg.m_pConnection);  // references released when the window went
        EXPECT_FALSE(dlg.m_pRecordset);
    }
}

TEST_F(LoanEdit, TabWalksTheFieldsInTemplateOrder)
{
    CLoanEditDlg dlg(false);
    dlg.m_pConnection = conn;
    dlg.m_pRecordset = rs;
    OnNextModal<CLoanEditDlg>([&](CLoanEditDlg& d) {
        // The two radio buttons are one stop: Tab goes to the checked one, here lent, and then on
        // to the amount. The template with the currency list is used, so that the list is a stop
        // as well.
        const int order[] = {ln::IDC_DATE, ln::IDC_RADIO_LENT, ln::IDC_AMOUNT, ln::IDC_CURRENCY, ln::IDC_PERSON,
                             ln::IDC_INTRE_DATE, ln::IDC_ACCOUNT, ln::IDC_REMARK, IDC_OK, IDC_CANCEL};
        d.activateWindow();
        for (int id : order) {
            SCOPED_TRACE(id);
            // The focus is checked before Tab is sent, so the first round proves where the editor
            // starts and Cancel is the last stop checked.
            EXPECT_EQ(QApplication::focusWidget(), d.GetDlgItem(id));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        d.reject();
    });
    dlg.DoModal();
}

TEST_F(LoanEdit, LoansAreStoredSignedAndShownPositiveAgain)
{
    // Answers the questions without showing a box and records them, which lets the end of the test
    // count what the user was asked.
    RecordingResponder responder;
    CreateView();
    // 0.29 must become 29: in binary floating point 0.29 x 100 is slightly below 29, and cutting
    // it would give 28. 12.345 becomes 1234, so a third decimal is dropped, not rounded up.
    const struct {
        int action;
        const char* amount;
        std::int32_t stored;
        const char* shown;
    } cases[] = {
        {0, "100", -10000, "100.00"},
        {1, "100", 10000, "100.00"},
        {0, "0.29", -29, "0.29"},
        {1, "12.345", 1234, "12.34"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.amount) + (c.action ? " borrowed" : " lent"));
        AddThroughView({c.action, c.amount, QStringLiteral("  张三 "), QStringLiteral(" 借 条 ")});
        const std::int32_t id = LastLoan();
        const LoanRecord r = Loan(id);
        EXPECT_EQ(r.inout, c.stored);
        EXPECT_EQ(r.type, 5);
        EXPECT_EQ(r.action, c.action);
        EXPECT_EQ(r.ok, 0);
        EXPECT_EQ(r.person, QStringLiteral("张三"));        // trimmed
        EXPECT_EQ(r.remark, QStringLiteral(" 借 条 "));     // as typed
        EXPECT_EQ(r.date, 20240501);
        EXPECT_EQ(r.intRe, QStringLiteral("2024-12-31"));
        EXPECT_EQ(r.account, kBank);
        EXPECT_EQ(r.curr, kCny);
        ExpectLedgerHolds(*conn);
        // The new loan is the focused row, and the editor opens on it with the positive amount.
        const int row = view->Grid().GetFocusRow();
        EXPECT_GT(row, 0);
        if (row <= 0)
            continue;
        // The row data is the loan's nID, which is how the tests tie a grid row to a ledger row.
        // Sign 1 in column 0 marks the focused row.
        EXPECT_EQ(view->Grid().GetRowData(row), unsigned(id));
        EXPECT_EQ(view->Grid().GetCellSign(row, 0), 1);
        OnNextModal<CLoanEditDlg>([&](CLoanEditDlg& d) {
            EXPECT_EQ(d.AmountEdit().text(), QString(c.shown));
            EXPECT_TRUE(Radio(d, c.action == 0 ? ln::IDC_RADIO_LENT : ln::IDC_RADIO_BORROWED)->isChecked());
            EXPECT_EQ(Edit(d, ln::IDC_PERSON)->text(), QStringLiteral("张三"));
            EXPECT_EQ(Edit(d, ln::IDC_REMARK)->text(), QStringLiteral(" 借 条 "));
            EXPECT_EQ(Date(d, ln::IDC_INTRE_DATE)->date(), QDate(2024, 12, 31));
            // Without repayments the action may still be changed.
            EXPECT_TRUE(Radio(d, ln::IDC_RADIO_LENT)->isEnabled());
            d.reject();
        });
        // The command acts on the focused row, which is the loan just added, so nothing is
        // selected first.
        view->OnCommand(ln::IDC_BUTTON_EDIT);
    }
    // The first add asked for the account's opening row; nothing else was asked.
    ASSERT_EQ(responder.questions().size(), 1u);
    EXPECT_EQ(responder.questions()[0].kind, QStringLiteral("opening"));
    EXPECT_EQ(responder.questions()[0].text,
              QStringLiteral("帐户“银行储蓄卡”在币种“人民币”下还没有开户金额。\n请输入开户金额和开户日期："));
}

TEST_F(LoanEdit, ChangingALoanWritesEveryFieldAndKeepsItsSettledMark)
{
    const std::int32_t id = poster.Loan(0, "张三", 5000, 20240301);
    // The editor has no field for the settled mark, so it is set directly; a change that rewrote
    // the loan as new would reset it to 0.
    conn->Execute(QString("UPDATE Loanbook SET nOK=1 WHERE nID=%1").arg(id));
    RecordingResponder responder;
    CreateView();
    view->SelectGridRow(id);
    OnNextModal<CLoanEditDlg>([&](CLoanEditDlg& d) {
        EXPECT_EQ(d.AmountEdit().text(), QStringLiteral("50.00"));
        EXPECT_EQ(Date(d, ln::IDC_DATE)->date(), QDate(2024, 3, 1));
        // Chosen before Fill, whose last key confirms the editor.
        d.CurrencyCombo()->setCurrentIndex(d.CurrencyCombo()->findData(kUsd));
        Fill(d, {1, "75.5", QStringLiteral("李四 "), QString(), QDate(2024, 3, 2), QDate(2025, 1, 2)});
    });
    view->OnCommand(ln::IDC_BUTTON_EDIT);
    const LoanRecord r = Loan(id);
    EXPECT_EQ(r.action, 1);
    // The loan was lent at -5000 and is now borrowed, so 75.50 is stored as +7550: the sign
    // follows the new action.
    EXPECT_EQ(r.inout, 7550);
    EXPECT_EQ(r.curr, kUsd);
    EXPECT_EQ(r.person, QStringLiteral("李四"));
    EXPECT_EQ(r.remark, QString());
    EXPECT_EQ(r.date, 20240302);
    EXPECT_EQ(r.intRe, QStringLiteral("2025-01-02"));
    EXPECT_EQ(r.ok, 1);
    // The changed date may move the row, so the focus is checked by the loan's id and not by its
    // position.
    EXPECT_EQ(view->Grid().GetRowData(view->Grid().GetFocusRow()), unsigned(id));
    ExpectLedgerHolds(*conn);
}

// The editor hands back a new account and a new date together, and the loan's movement goes there.
TEST_F(LoanEdit, ChangingDateAndAccountTogetherMovesTheLoan)
{
    conn->Execute("INSERT INTO Account (sName,sCode,nType,bEnable,nSerial) VALUES ('钱包','',1,1,2)");
    // Read at once, because the poster's inserts below change the connection's last row id.
    const auto wallet = std::int32_t(conn->LastInsertRowId());
    const std::int32_t id = poster.Loan(1, "张三", 5000, 20240301);
    RecordingResponder responder;
    CreateView();
    view->SelectGridRow(id);
    OnNextModal<CLoanEditDlg>([&](CLoanEditDlg& d) {
        EXPECT_EQ(d.AccountCombo()->currentData().toInt(), kBank);
        // The date is changed by Fill, so both changes reach the ledger in one write.
        d.AccountCombo()->setCurrentIndex(d.AccountCombo()->findData(wallet));
        Fill(d, {1, "50", QStringLiteral("张三"), QString(), QDate(2024, 3, 7)});
    });
    view->OnCommand(ln::IDC_BUTTON_EDIT);
    const LoanRecord r = Loan(id);
    EXPECT_EQ(r.account, wallet);
    EXPECT_EQ(r.date, 20240307);
    EXPECT_EQ(r.inout, 5000);
    // Type 5 is a loan's movement. Limiting the count to it leaves out the bank's opening row,
    // which stays; zero proves that the movement was moved and not copied.
    EXPECT_EQ(Scalar(QString("SELECT count(*) AS n FROM InOut WHERE nAccountID=%1 AND nType=5").arg(kBank)), 0);
    EXPECT_EQ(view->Grid().GetCellValue(view->Grid().GetFocusRow(), 8), QStringLiteral("钱包"));
    ExpectLedgerHolds(*conn);
}

// A loan whose currency row is gone opens with that currency named and chosen; a change of its
// person is written and the loan keeps its currency.
TEST_F(LoanEdit, ALoanWhoseCurrencyIsGoneNamesItAndKeepsIt)
{
    const std::int32_t id = poster.Loan(0, "张三", 5000, 20240301, kUsd);
    // Deleted after the loan was posted, since posting needs the currency and its opening row. The
    // loan's movement keeps id 2, which no longer has a name.
    conn->Execute(QString("DELETE FROM [Currency] WHERE nID=%1").arg(kUsd));
    RecordingResponder responder;
    CreateView();
    view->SelectGridRow(id);
    OnNextModal<CLoanEditDlg>([&](CLoanEditDlg& d) {
        EXPECT_EQ(d.CurrencyCombo()->currentText(), QStringLiteral("币种 %1（已删除）").arg(kUsd));
        // The entry carries the real id, so confirming without touching the list writes 2 back.
        EXPECT_EQ(d.CurrencyCombo()->currentData().toInt(), kUsd);
        TypeInto(Edit(d, ln::IDC_PERSON), "李四");
        d.OnCommand(IDC_OK);
    });
    view->OnCommand(ln::IDC_BUTTON_EDIT);
    // A lookup that finds nothing gives -1; the loop makes sure that this number does not reach
    // the user as if it were a currency.
    for (const UserQuestion& q : responder.questions())
        EXPECT_FALSE(q.text.contains(QStringLiteral("-1"))) << q.text.toStdString();
    EXPECT_TRUE(responder.questions().empty());
    EXPECT_EQ(Loan(id).person, QStringLiteral("李四"));
    EXPECT_EQ(Loan(id).curr, kUsd);
    // A new loan is not offered the gone currency.
    OnNextModal<CLoanEditDlg>([&](CLoanEditDlg& d) {
        // findData gives -1 when no entry has that id; the extra entry exists for the loan that
        // needs it.
        EXPECT_EQ(d.CurrencyCombo()->findData(kUsd), -1);
        d.reject();
    });
    view->OnCommand(ln::IDC_BUTTON_ADD);
}

TEST_F(LoanEdit, ALoanWithRepaymentsKeepsItsActionAndCurrency)
{
    const std::int32_t id = poster.Loan(0, "张三", 10000, 20240301);
    // One repayment is enough to lock the action and the currency. Its sign and currency follow
    // the loan's, so changing either would leave the two at odds.
    poster.Repay(id, 3000, 20240310);
    RecordingResponder responder;
    CreateView();
    view->SelectGridRow(id);
    OnNextModal<CLoanEditDlg>([&](CLoanEditDlg& d) {
        EXPECT_TRUE(d.HasReturns());
        EXPECT_FALSE(Radio(d, ln::IDC_RADIO_LENT)->isEnabled());
        EXPECT_FALSE(Radio(d, ln::IDC_RADIO_BORROWED)->isEnabled());
        EXPECT_FALSE(d.CurrencyCombo()->isEnabled());
        // A click on the disabled radio does nothing; a change that got through anyway is put back by OK.
        QTest::mouseClick(Radio(d, ln::IDC_RADIO_BORROWED), Qt::LeftButton);
        EXPECT_TRUE(Radio(d, ln::IDC_RADIO_LENT)->isChecked());
        // Disabling a control stops the user, not a call from code, so these two lines create the
        // state that OK has to put right.
        Radio(d, ln::IDC_RADIO_BORROWED)->setChecked(true);
        d.CurrencyCombo()->setCurrentIndex(d.CurrencyCombo()->findData(kUsd));
        TypeInto(&d.AmountEdit(), "80");
        TypeInto(Edit(d, ln::IDC_PERSON), "张三丰");
        d.OnCommand(IDC_OK);
    });
    view->OnCommand(ln::IDC_BUTTON_EDIT);
    const LoanRecord r = Loan(id);
    EXPECT_EQ(r.action, 0);
    EXPECT_EQ(r.curr, kCny);
    // The amount is still free to change. 80 is stored as -8000, which shows that the sign was
    // taken from the restored action and not from the radio button set above.
    EXPECT_EQ(r.inout, -8000);
    EXPECT_EQ(r.person, QStringLiteral("张三丰"));
    EXPECT_TRUE(responder.questions().empty());
    ExpectLedgerHolds(*conn);
}

TEST_F(LoanEdit, OneCurrencyModeGivesANewLoanTheHostsCurrencyAndKeepsAChangedLoansOwn)
{
    const std::int32_t cnyLoan = poster.Loan(1, "张三", 5000, 20240301, kCny);
    RecordingResponder responder;
    // Set before the view is created, so that it opens in one-currency mode. The fixture resets
    // the host state after the test.
    PVGetVariant().m_bOneCurrency = true;
    PVGetVariant().m_nCurrID = kUsd;
    CreateView();
    AddThroughView({0, "20", QStringLiteral("王五"), QString()});
    const std::int32_t usdLoan = LastLoan();
    // Had the add failed, LastLoan would give the yuan loan and the checks below would look at the
    // wrong record.
    ASSERT_NE(usdLoan, cnyLoan);
    EXPECT_EQ(Loan(usdLoan).curr, kUsd);
    EXPECT_EQ(Loan(usdLoan).inout, -2000);

    // The dollar view does not list the yuan loan; its editor opens on it all the same.
    CLoanEditDlg dlg(true);
    dlg.m_pConnection = conn;
    dlg.m_pRecordset = rs;
    // With an id the editor opens on that loan; left unset, as in the tests above, it starts a new
    // one.
    dlg.m_nID = cnyLoan;
    OnNextModal<CLoanEditDlg>([&](CLoanEditDlg& d) {
        EXPECT_FALSE(d.CurrencyCombo()->isVisible());
        TypeInto(&d.AmountEdit(), "60");
        d.OnCommand(IDC_OK);
    });
    // The editor is run without the view's command, so the result is checked in the input it hands
    // back. The currency must be the loan's own, not the dollar set in the host state.
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.Input().nCurrID, kCny);
    EXPECT_EQ(dlg.Input().nInOut, 6000);
    ExpectLedgerHolds(*conn);
}

TEST_F(LoanEdit, WithoutAnEnabledAccountOkIsRefusedEachTime)
{
    // With all accounts disabled the editor's account list is empty and a loan has nowhere to go.
    conn->Execute("UPDATE Account SET bEnable=0");
    RecordingResponder responder;
    CreateView();
    OnNextModal<CLoanEditDlg>([&](CLoanEditDlg& d) {
        EXPECT_EQ(d.AccountCombo()->count(), 0);
        TypeInto(&d.AmountEdit(), "10");
        // Repeated to show that a refusal leaves nothing behind: each Enter brings exactly one
        // message, and the editor neither closes nor falls silent on a later try.
        for (int attempt = 0; attempt < 3; ++attempt) {
            SCOPED_TRACE(attempt);
            QTest::keyClick(&d.AmountEdit(), Qt::Key_Return);
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(responder.questions().size(), std::size_t(attempt + 1));
            EXPECT_EQ(responder.lastText(), QStringLiteral("请选择操作对象。"));
            EXPECT_EQ(responder.questions().back().icon, MsgIcon::None);
            // The focus moves to the field the message is about, so the next round sends its key
            // to the amount field explicitly.
            EXPECT_EQ(QApplication::focusWidget(), d.AccountCombo());
        }
        d.OnCommand(IDC_CANCEL);
    });
    view->OnCommand(ln::IDC_BUTTON_ADD);
    EXPECT_EQ(LoanCount(), 0);
    // No movement at all, so the refusal came before an opening row was asked for or written.
    EXPECT_EQ(MovementCount(), 0);
}

// An amount beyond what the ledger can store is refused with the message naming the largest one;
// the editor stays open with the text as typed, and takes a fitting amount afterwards.
TEST_F(LoanEdit, AnAmountBeyondTheLedgerIsRefusedNotCut)
{
    RecordingResponder responder;
    CreateView();
    OnNextModal<CLoanEditDlg>([&](CLoanEditDlg& d) {
        QTest::mouseClick(Radio(d, ln::IDC_RADIO_BORROWED), Qt::LeftButton);
        // The largest amount is 2,147,483,647 hundredths, or 21,474,836.47. The second text is one
        // hundredth above it; the third exceeds 32 bits even before it is multiplied by 100.
        for (const char* typed : {"99999999999", "21474836.48", "2147483648"}) {
            SCOPED_TRACE(typed);
            const std::size_t asked = responder.questions().size();
            TypeInto(&d.AmountEdit(), typed);
            QTest::keyClick(&d.AmountEdit(), Qt::Key_Return);
            EXPECT_TRUE(d.isVisible());
            // A failed ASSERT leaves just this lambda. OnNextModal then finds the editor open,
            // reports it and closes it, so the test cannot hang.
            ASSERT_EQ(responder.questions().size(), asked + 1);
            EXPECT_EQ(responder.lastText(), AmountOutOfRangeMessage());
            EXPECT_TRUE(responder.lastText().contains(QStringLiteral("21,474,836.47")));
            EXPECT_EQ(d.AmountEdit().text(), QString(typed));
            EXPECT_EQ(QApplication::focusWidget(), &d.AmountEdit());
        }
        TypeInto(&d.AmountEdit(), "21474836.47");
        QTest::keyClick(&d.AmountEdit(), Qt::Key_Return);
    });
    view->OnCommand(ln::IDC_BUTTON_ADD);
    ASSERT_EQ(LoanCount(), 1);
    // The limit itself is accepted and stored exactly.
    EXPECT_EQ(Loan(LastLoan()).inout, 2147483647);
    ExpectLedgerHolds(*conn);
}

// An empty or zero amount would store a loan of nothing: refused with a message on the real
// box, the editor open with the text as typed and the focus back on it; 0.01 is taken.
TEST_F(LoanEdit, AnEmptyOrZeroAmountIsRefused)
{
    poster.Loan(0, "张三", 5000, 20240301);  // the bank opens 2020-01-01: no question about it
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // Puts the real boxes in place until the end of the test, since a recorded answer would not
    // show where the focus goes once a box has closed.
    RealMessageBoxes boxes;
    CreateView();
    OnNextModal<CLoanEditDlg>([&](CLoanEditDlg& d) {
        // These are judged by the amount in hundredths, not by the text: 0.001 is not zero as
        // typed but has no whole hundredth, and -0 is zero with a sign.
        for (const char* typed : {"", "0", "0.00", ".0", "0.001", "-0"}) {
            SCOPED_TRACE(typed);
            TypeInto(&d.AmountEdit(), typed);
            QString said;
            // Armed before Enter is sent, because that key click returns only after the box has
            // been answered; by then said holds the box's text.
            PressOnNextBox(Qt::Key_Return, &said);
            QTest::keyClick(&d.AmountEdit(), Qt::Key_Return);
            EXPECT_EQ(said, QStringLiteral("请输入金额：金额不能为空，也不能为零。"));
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(d.AmountEdit().text(), QString(typed));
            // Asks the editor for its own focus widget, which does not depend on the window being
            // the active one at that moment.
            EXPECT_EQ(d.focusWidget(), &d.AmountEdit());  // the box gone, the focus comes back here
        }
        TypeInto(&d.AmountEdit(), "+");  // the sign back to positive
        TypeInto(&d.AmountEdit(), "0.01");
        QTest::keyClick(&d.AmountEdit(), Qt::Key_Return);
    });
    view->OnCommand(ln::IDC_BUTTON_ADD);
    ASSERT_EQ(LoanCount(), 2);
    // The editor starts on lent, so the smallest amount is stored as -1.
    EXPECT_EQ(Loan(LastLoan()).inout, -1);
    ExpectLedgerHolds(*conn);
}

TEST_F(LoanEdit, DatesBeforeTheOpeningAreRefusedWithTheirMessage)
{
    const std::int32_t id = poster.Loan(0, "张三", 5000, 20240301);  // the bank opens 2020-01-01
    RecordingResponder responder;
    CreateView();
    // Taken after the first loan, so it already includes that loan and the bank's opening row.
    const std::int32_t movements = MovementCount();

    // Adding before an opening that was there: the dates, and nothing written.
    AddThroughView({0, "10", QStringLiteral("李四"), QString(), QDate(2019, 6, 1)});
    // One question only: the bank already has an opening in yuan, so the date is compared with it
    // and the refusal follows directly.
    ASSERT_EQ(responder.questions().size(), 1u);
    EXPECT_EQ(responder.lastText(),
              QStringLiteral("添加借贷记录失败，记录日期 2019-06-01 早于开户日期 2020-01-01。\n\n借贷记录没有保存。"));
    EXPECT_EQ(LoanCount(), 1);
    EXPECT_EQ(MovementCount(), movements);

    // A chain without an opening row: STR 20700, and the opening the user gives (dated after the loan) stays.
    responder.push(UserAnswer{IDOK, {{"amount", 100000}, {"date", 20240601}}});
    // The answer queued above opens the dollars with 1,000.00 on 2024-06-01, a month after the
    // loan's date. The opening is accepted first, and then the loan is refused for being earlier.
    OnNextModal<CLoanEditDlg>([&](CLoanEditDlg& d) {
        d.CurrencyCombo()->setCurrentIndex(d.CurrencyCombo()->findData(kUsd));
        Fill(d, {0, "10", QStringLiteral("李四"), QString(), QDate(2024, 5, 1)});
    });
    view->OnCommand(ln::IDC_BUTTON_ADD);
    // The earlier refusal, the opening question and the new refusal make three.
    ASSERT_EQ(responder.questions().size(), 3u);
    EXPECT_EQ(responder.questions()[1].kind, QStringLiteral("opening"));
    EXPECT_EQ(responder.lastText(), LoanbookResources().String(20700));
    EXPECT_EQ(LoanCount(), 1);
    // The refused loan does not take the opening back: the user's answer is kept as a row of its
    // own.
    EXPECT_EQ(Scalar(QString("SELECT count(*) AS n FROM InOut WHERE nCurrID=%1 AND nDate=20240601").arg(kUsd)), 1);

    // Changing: a message says the loan was not changed, and it was not.
    view->SelectGridRow(id);
    OnNextModal<CLoanEditDlg>([&](CLoanEditDlg& d) {
        Fill(d, {0, "99", QStringLiteral("张三"), QString(), QDate(2019, 6, 1)});
    });
    view->OnCommand(ln::IDC_BUTTON_EDIT);
    ASSERT_EQ(responder.questions().size(), 4u);
    EXPECT_TRUE(responder.lastText().contains(QStringLiteral("没有修改"))) << responder.lastText().toStdString();
    // The amount typed was valid, so the old amount still in place shows that the change is
    // refused as a whole, not just its date.
    EXPECT_EQ(Loan(id).inout, -5000);
    EXPECT_EQ(Loan(id).date, 20240301);
    EXPECT_FALSE(view->isHidden());  // the program goes on
    ExpectLedgerHolds(*conn);
}

// The ledger's own refusal (a balance beyond the 32-bit range) is shown, nothing of the loan stays,
// and the program goes on.
TEST_F(LoanEdit, ALedgerRefusalIsShownAndWritesNothing)
{
    RecordingResponder responder;
    CreateView();
    // 20,000,000.00 is 2,000,000,000 hundredths, which fits. Borrowing it twice takes the balance
    // to 4,000,000,000, above 2,147,483,647, although each amount alone is allowed by the editor.
    AddThroughView({1, "20000000", QStringLiteral("银行"), QString()});
    ASSERT_EQ(LoanCount(), 1);
    const std::int32_t movements = MovementCount();
    // Counted after the first add, which also asked for the opening.
    const std::size_t asked = responder.questions().size();
    AddThroughView({1, "20000000", QStringLiteral("银行"), QString()});
    ASSERT_EQ(responder.questions().size(), asked + 1);
    // The text comes from the ledger, so the test requires that there is one and leaves its
    // wording open.
    EXPECT_FALSE(responder.lastText().isEmpty());
    EXPECT_EQ(responder.questions().back().kind, QStringLiteral("message"));
    EXPECT_EQ(LoanCount(), 1);
    EXPECT_EQ(MovementCount(), movements);
    // An open transaction would pull later writes into the failed one; depth 0 shows that it was
    // ended.
    EXPECT_EQ(conn->TransactionDepth(), 0);
    EXPECT_FALSE(view->isHidden());
    // The header and the first loan.
    EXPECT_EQ(view->Grid().GetRows(), 2);
    ExpectLedgerHolds(*conn);
}

// A database error inside a loan's write (here a trigger refuses the Loanbook row) is shown, the
// write is rolled back (its movements and repayments included) and the program ends with status 1.
TEST_F(LoanEdit, ADatabaseErrorInAWriteIsShownRolledBackAndEndsTheProgram)
{
    const std::int32_t id = poster.Loan(0, "张三", 5000, 20240301);
    // Gives the delete case a repayment that must come back with its loan.
    poster.Repay(id, 1000, 20240310);
    const struct {
        const char* name;
        const char* what;
        int command;
    } cases[] = {
        {"add", "INSERT", ln::IDC_BUTTON_ADD},
        {"change", "UPDATE", ln::IDC_BUTTON_EDIT},
        {"delete", "DELETE", ln::IDC_BUTTON_DELETE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The statement runs in a child process, which has to end by itself with status 1. Inside
        // it the row is chosen first, then the trigger is set, and the witness takes its copy of
        // the rows last, just before the command. Deleting opens no editor; the witness answers
        // its question with yes. The output must show the trigger's message first and then the
        // witness's report that the rows are unchanged and no transaction is open.
        EXPECT_EXIT(
            {
                CreateView();
                view->SelectGridRow(id);
                RefuseWrites(*conn, c.what, "Loanbook");
                RollbackWitness witness(*conn, LoanLedgerRows(*conn));
                if (c.command != ln::IDC_BUTTON_DELETE)
                    OnNextModal<CLoanEditDlg>([](CLoanEditDlg& d) {
                        Fill(d, {1, "80", QStringLiteral("李四"), QString(), QDate(2024, 3, 5)});
                    });
                view->OnCommand(c.command);
            },
            ::testing::ExitedWithCode(1), "触发器拒绝.*已回滚");
    }
    // The parent's ledger is as it was.
    EXPECT_EQ(Loan(id).inout, -5000);
    ExpectLedgerHolds(*conn);
}

TEST_F(LoanEdit, ChangeAndDeleteWithoutAFocusedRowOnlyTellTheUser)
{
    poster.Loan(0, "张三", 5000, 20240301);
    RecordingResponder responder;
    CreateView();
    // A newly created view has no focused row, and that is the state all three commands are tried
    // in.
    const struct {
        int command;
        const char* text;
    } cases[] = {
        {ln::IDC_BUTTON_EDIT, "请在表格中选择需要修改的记录。"},
        {ln::IDC_BUTTON_DELETE, "请在表格中选择需要删除的记录。"},
        {ln::IDC_BUTTON_RETURN, "请在表格中选择需要进行还款操作的借贷记录。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const std::size_t asked = responder.questions().size();
        view->OnCommand(c.command);
        EXPECT_EQ(responder.questions().size(), asked + 1);
        // Without a new question lastText would belong to an earlier case or to none, so the
        // remaining checks are skipped.
        if (responder.questions().size() != asked + 1)
            continue;
        EXPECT_EQ(responder.lastText(), QString(c.text));
        EXPECT_EQ(responder.questions().back().icon, MsgIcon::Information);
    }
    EXPECT_EQ(LoanCount(), 1);
}

// A double click on a loan's row, or Enter on the focused row, opens 修改 on that loan; a
// double click on the header and Enter with no row focused open nothing.
TEST_F(LoanEdit, DoubleClickAndEnterOnARowOpenItsChange)
{
    const std::int32_t first = poster.Loan(0, "张三", 5000, 20240301);
    const std::int32_t second = poster.Loan(1, "李四", 7000, 20240302);
    CreateView();
    CKestrinGrid& g = view->Grid();
    ASSERT_EQ(g.GetRows(), 3);
    // Finds a loan's row by the id in its row data, starting at 1 to skip the header; -1 when it
    // is not listed. It is called when the click is made, so it follows the grid's order at that
    // time.
    auto rowOf = [&](std::int32_t loan) {
        for (int r = 1; r < g.GetRows(); ++r)
            if (g.GetRowData(r) == unsigned(loan))
                return r;
        return -1;
    };
    {
        // Cancels an editor that opens by mistake, so that the test fails on the count instead of
        // waiting in a modal loop.
        CancelEveryModal<CLoanEditDlg> none;
        QTest::keyClick(&g, Qt::Key_Return);  // no row focused yet
        QTest::mouseDClick(g.viewport(), Qt::LeftButton, {}, g.CellRect(0, 3).center());
        // Gives an editor opened with a delay time to appear: 20 ms covers several of the 5 ms
        // polls.
        QTest::qWait(20);
        EXPECT_EQ(none.count(), 0);
    }
    const struct {
        const char* name;
        std::int32_t loan;
        // The double click is sent to a row that was not selected before, so the click itself has
        // to choose the loan. Both Enter keys act on the row already focused.
        std::function<void()> open;
    } routes[] = {
        {"double click", second, [&] { QTest::mouseDClick(g.viewport(), Qt::LeftButton, {}, g.CellRect(rowOf(second), 3).center()); }},
        {"Enter", first, [&] {
             view->SelectGridRow(first);
             QTest::keyClick(&g, Qt::Key_Return);
         }},
        {"keypad Enter", second, [&] {
             view->SelectGridRow(second);
             QTest::keyClick(&g, Qt::Key_Enter, Qt::KeypadModifier);
         }},
    };
    for (const auto& route : routes) {
        SCOPED_TRACE(route.name);
        // Stays 0 if no editor opens, which matches neither loan.
        std::int32_t opened = 0;
        OnNextModal<CLoanEditDlg>([&](CLoanEditDlg& d) {
            opened = d.m_nID;
            EXPECT_EQ(d.AmountEdit().text(), route.loan == first ? QStringLiteral("50.00") : QStringLiteral("70.00"));
            d.OnCommand(IDC_CANCEL);
        });
        route.open();
        EXPECT_EQ(opened, route.loan);
    }
    EXPECT_EQ(LoanCount(), 2);
}

// Six loans of one person, lent and borrowed in turn, for tests that remove rows. Their dates rise
// with the index and the grid lists the newest first, so row 1 is loans[5] and row 6 is loans[0].
class LoanDelete : public LoanEdit {
protected:
    // Six loans of one person, each repaid once.
    void SetUp() override
    {
        LoanEdit::SetUp();
        for (int i = 0; i < 6; ++i) {
            loans[i] = poster.Loan(i % 2, QStringLiteral("张三"), 1000 * (i + 1), 20240301 + i);
            // With these the ledger holds 13 movements: six loans, six repayments and the opening
            // of the one account and currency in use.
            poster.Repay(loans[i], 100, 20240310 + i);
        }
    }
    // The nID of the loan shown in a grid row; row 1 is the first loan.
    std::int32_t LoanAt(int row) { return std::int32_t(view->Grid().GetRowData(row)); }
    // Selects from (row, 2) to (lastRow, lastCol) with clicks, as the user does.
    void SelectCells(int row, int lastRow, int lastCol)
    {
        CKestrinGrid& g = view->Grid();
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.CellRect(row, 2).center());
        // The Shift click extends the selection from the first cell and leaves the focus on
        // lastRow, which the delete test relies on for its expected focus.
        QTest::mouseClick(g.viewport(), Qt::LeftButton, Qt::ShiftModifier, g.CellRect(lastRow, lastCol).center());
    }
    std::int32_t loans[6] = {};
};

TEST_F(LoanDelete, AsksAboutEachSelectedRowOnceAndRemovesLoansRepaymentsAndMovements)
{
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    RecordingResponder responder;
    CreateView();
    // The cases build on each other: 6 loans stay 6 after No, then go to 4, 2 and 0. In the second
    // the focus is on row 3 and four loans are left, so it stays at 3; in the third it is on row 4
    // with two left, so it drops to 2.
    const struct {
        const char* name;
        int row, lastRow, lastCol;
        int answer;
        int asked;
        int rowsAfter;   // the header included
        int focusAfter;  // -1: none
    } cases[] = {
        {"three cells of one row, answered No", 2, 2, 4, IDNO, 1, 7, 2},
        {"cells in two rows", 2, 3, 5, IDYES, 2, 5, 3},
        {"the last rows", 3, 4, 3, IDYES, 2, 3, 2},  // the new last row
        {"all that is left", 1, 2, 9, IDYES, 2, 1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SelectCells(c.row, c.lastRow, c.lastCol);
        // The focus and the chosen ids are read before the command, because afterwards the same
        // row numbers show other loans.
        const int f = view->Grid().GetFocusRow();
        std::vector<std::int32_t> chosen;
        for (int r = c.row; r <= c.lastRow; ++r)
            chosen.push_back(LoanAt(r));
        responder.push(c.answer);
        view->OnCommand(ln::IDC_BUTTON_DELETE);
        EXPECT_FALSE(responder.questions().empty());
        if (responder.questions().empty())
            continue;
        // The number in the question counts rows, not cells: three cells of one row ask about 1.
        EXPECT_EQ(responder.lastText(), LoanbookResources().String(20701).replace("%d", QString::number(c.asked)));
        EXPECT_EQ(responder.questions().back().buttons, MsgButtons::YesNo);
        EXPECT_EQ(view->Grid().GetRows(), c.rowsAfter);
        EXPECT_EQ(LoanCount(), c.rowsAfter - 1);
        for (std::int32_t id : chosen) {
            const int left = c.answer == IDYES ? 0 : 1;
            EXPECT_EQ(Scalar(QString("SELECT count(*) AS n FROM Loanbook WHERE nID=%1").arg(id)), left);
            EXPECT_EQ(Scalar(QString("SELECT count(*) AS n FROM LNReturn WHERE nLNID=%1").arg(id)), left);
        }
        // Every movement left carries a remaining loan or repayment, or opens a chain.
        EXPECT_EQ(MovementCount(), 2 * LoanCount() + Scalar("SELECT count(*) AS n FROM InOut WHERE nType=0"));
        // The focus stays on its row, or on the new last row; none when nothing is left.
        const int focus = c.rowsAfter > 1 ? std::min(f, c.rowsAfter - 1) : -1;
        EXPECT_EQ(view->Grid().GetFocusRow(), focus);
        EXPECT_EQ(focus, c.focusAfter);
        EXPECT_TRUE(focus < 1 || view->Grid().GetCellSign(focus, 0) == 1);
        ExpectLedgerHolds(*conn);
    }
    // The opening row outlives the loans it was made for.
    EXPECT_EQ(Scalar("SELECT count(*) AS n FROM InOut WHERE nType<>0"), 0);
}

// On the real box a stray Enter or Space answers 否, the default; only 是 itself deletes.
TEST_F(LoanDelete, TheRealQuestionDefaultsToNo)
{
    RealMessageBoxes boxes;
    CreateView();
    // Selected once: a No leaves the row focused, so the next keys and the final click all ask
    // about the same loan.
    view->SelectGridRow(loans[0]);
    const QString question = LoanbookResources().String(20701).replace("%d", "1");
    const struct {
        const char* name;
        Qt::Key key;
    } keys[] = {{"Enter", Qt::Key_Return}, {"keypad Enter", Qt::Key_Enter}, {"Space", Qt::Key_Space}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.name);
        QString asked;
        // The key goes to whatever has the focus in the box, so the test depends on the box giving
        // it to the No button.
        PressOnNextBox(k.key, &asked);
        view->OnCommand(ln::IDC_BUTTON_DELETE);
        EXPECT_EQ(asked, question);
        EXPECT_EQ(LoanCount(), 6);
    }
    ClickOnNextBox(QMessageBox::Yes);
    view->OnCommand(ln::IDC_BUTTON_DELETE);
    EXPECT_EQ(LoanCount(), 5);
    ExpectLedgerHolds(*conn);
}

TEST_F(LoanDelete, ThePersonListKeepsItsEntryOrLosesTheSelection)
{
    // The only loan of this person, so deleting it also takes the name out of the list.
    const std::int32_t li = poster.Loan(1, QStringLiteral("李四"), 500, 20240320);
    RecordingResponder responder;
    CreateView();
    KEditListBox& list = view->PersonList();
    // The list can change with a deletion, so an entry is looked up again by its text each time;
    // -1 when the name is not there.
    auto entryOf = [&](const QString& name) {
        for (int i = 0; i < list.GetCount(); ++i) {
            QString t;
            list.GetText(i, t);
            if (t == name)
                return i;
        }
        return -1;
    };
    list.SetCurSel(entryOf(QStringLiteral("张三")));
    // Called directly so that the grid is filtered by the entry selected above before a row is
    // chosen.
    view->OnSelchangeList();
    view->SelectGridRow(loans[5]);
    view->OnCommand(ln::IDC_BUTTON_DELETE);
    EXPECT_EQ(list.GetCurSel(), entryOf(QStringLiteral("张三")));
    // The header and five of the six loans. The filter is still on, since with the other person's
    // loan there would be seven rows.
    EXPECT_EQ(view->Grid().GetRows(), 6);

    list.SetCurSel(entryOf(QStringLiteral("李四")));
    view->OnSelchangeList();
    view->SelectGridRow(li);
    view->OnCommand(ln::IDC_BUTTON_DELETE);
    EXPECT_EQ(list.GetCurSel(), -1);  // the person is gone with the last loan
    // Just the header: the view does not fall back to all persons when the selected one is gone.
    EXPECT_EQ(view->Grid().GetRows(), 1);
    EXPECT_EQ(view->Grid().GetFocusRow(), -1);
}

TEST_F(LoanEdit, AddingKeepsThePersonSelectedOrAllPersons)
{
    poster.Loan(0, QStringLiteral("张三"), 5000, 20240301);
    RecordingResponder responder;
    CreateView();
    KEditListBox& list = view->PersonList();
    // All persons selected: stays so.
    AddThroughView({0, "1", QStringLiteral("王五"), QString()});
    // Entry 0 stands for all persons, so both loans are listed below the header.
    EXPECT_EQ(list.GetCurSel(), 0);
    EXPECT_EQ(view->Grid().GetRows(), 3);
    // One person selected: the list moves to the person of the new loan.
    list.SetCurSel(1);
    view->OnSelchangeList();
    AddThroughView({1, "2", QStringLiteral(" 赵六 "), QString()});
    QString selected;
    list.GetText(list.GetCurSel(), selected);
    // The name was typed with spaces around it; the entry is found because the trimmed name is
    // both stored and selected.
    EXPECT_EQ(selected, QStringLiteral("赵六"));
    // The grid follows the new selection: the header and this person's single loan, which has the
    // focus.
    EXPECT_EQ(view->Grid().GetRows(), 2);
    EXPECT_EQ(view->Grid().GetFocusRow(), 1);
    // Unnamed: the unnamed entry.
    AddThroughView({1, "3", QStringLiteral("   "), QString()});
    list.GetText(list.GetCurSel(), selected);
    // Spaces alone are trimmed to an empty name, and that loan belongs under the entry for unnamed
    // persons.
    EXPECT_EQ(selected, QStringLiteral("[无名称的人员]"));
    ExpectLedgerHolds(*conn);
}

}  // namespace
