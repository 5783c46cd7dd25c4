// The entry dialog of the bookkeeping view driven by real keys on a small real ledger: every kind
// stored as its rows, a change of a pair, a delete asked once, the refusals that keep the dialog
// open with what was typed, a loan's movement refused; the ledger's invariants after each write.
#include "AmountEdit.h"
#include "BookkeepingModule.h"
#include "BookkeepingView.h"
#include "EntryDlg_BK.h"
#include "LedgerCheck.h"
#include "LedgerFixture.h"
#include "MoneyText.h"
#include "QXButton.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>

namespace {

// Sub-categories of the starting content.
constexpr std::int32_t kSalary = 1, kLunch = 6;

// The small ledger of the posting tests and its reading helpers, as a part of this fixture.
struct SmallLedger : LedgerFixture {
    // testing::Test leaves TestBody pure virtual, so this empty override is what lets the fixture
    // be built as an ordinary member. GoogleTest doesn't run such a member, so its SetUp has to be
    // called by hand.
    void TestBody() override {}
};

// The view and the checking helpers work on one connection, so a row written by the dialog can be
// read back through ledger straight away. Each test gets a new fixture object and with it a newly
// set up ledger.
class Entry : public BookkeepingViewTest {
protected:
    SmallLedger ledger;
    // The date as an integer yyyymmdd, the form of the ledger's date column: 4 May 2020 is
    // 20200504.
    std::int32_t today = DateToDateInt(QDate::currentDate());
    RecordingResponder responder;

    // The order matters: the ledger must exist before conn and rs are taken from it, and the host
    // state must point at them before the view is created on it.
    void SetUp() override
    {
        ledger.SetUp();
        // Amounts are in cents: cash (account 0) opens with 1000.00, account 1 with 5000.00 and
        // with 100.00 dollars. Cash gets no dollar opening, and the declined-question case below
        // depends on that.
        ASSERT_EQ(ledger.Open(0, 1, 100000, 20080101), 20080101);
        ASSERT_EQ(ledger.Open(1, 1, 500000, 20080101), 20080101);
        ASSERT_EQ(ledger.Open(1, ledger.usd, 10000, 20080101), 20080101);
        conn = ledger.conn;
        rs = ledger.rs;
        PointHostStateAt(conn, rs);
        Create();
        ShowHost();
    }
    void TearDown() override
    {
        // The base class tears down first, while conn is still set; only then is this fixture's
        // own reference dropped. ledger keeps its reference until it is destroyed.
        BookkeepingViewTest::TearDown();
        conn.reset();
    }

    void ExpectLedgerSound()
    {
        // Checks the whole ledger, not only the rows just written. Only the first violation is
        // printed, and the inner test keeps front() from being called on an empty list.
        const LedgerCheckResult r = CheckLedger(*ledger.conn);
        EXPECT_TRUE(r.violations.empty()) << (r.violations.empty() ? "" : FormatViolation(r.violations.front()).toStdString());
    }

    // Chooses item index of a closed drop-down list by keys: Home, then Down.
    static void Choose(QComboBox* box, int index)
    {
        // Home goes to item 0 and each Down moves one further, so index 2 takes Home and two
        // Downs. Going through keys makes the dialog react to each step as it would for a user.
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Home);
        for (int i = 0; i < index; ++i)
            QTest::keyClick(box, Qt::Key_Down);
        // Catches a list that is shorter than expected. A failed ASSERT returns from this helper
        // only; the calling lambda carries on.
        ASSERT_EQ(box->currentIndex(), index) << box->currentText().toStdString();
    }
    static void Type(QWidget* w, const QString& text)
    {
        // In a line edit the old text is selected first, so typing replaces it: "35" over "20.00"
        // gives "35", not a mixture of the two.
        w->setFocus();
        if (auto* e = qobject_cast<QLineEdit*>(w))
            e->selectAll();
        for (QChar ch : text) {
            // Keys the test library has no code for (Chinese) come as the text of a key event.
            if (ch.unicode() < 128) {
                QTest::keyClick(w, ch.toLatin1());
            } else {
                // The event carries key code 0 and only the character as its text, which is what a
                // line edit inserts. sendEvent delivers it before returning, so the characters
                // keep their order.
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
                QApplication::sendEvent(w, &press);
            }
        }
    }
    // The grid keeps the ledger row's nID as row data, so the result can be compared directly with
    // LedgerRow::id.
    std::int32_t Focused() { return std::int32_t(dlg->Grid().GetRowData(dlg->Grid().GetFocusRow())); }
};

// One expected row of InOut. inout is in signed cents of the row's own currency, conversion in
// whole units of currency 1: the exchange's dollar leg has inout 1000 (10.00) and conversion 72.5.
struct Leg {
    std::int32_t type, account, curr, subsort;
    std::int64_t inout;
    double conversion;
};

}  // namespace

// The cases run in order on one ledger, so each starts from the balances the earlier ones left.
// The settlement has to stay last, because the check of the pane after the loop expects its
// balance.
TEST_F(Entry, EveryKindFromTheKeyboardIsStoredAsItsRows)
{
    const std::int32_t usd = ledger.usd;
    struct Case {
        const char* name;
        Qt::Key key;  // the view's key that opens the dialog
        int kind;     // index in the kind choice
        std::function<void(CEntryDlg_BK&)> fill;
        std::vector<Leg> legs;
        // A negative value means that no balance is checked. A settlement to zero would still be
        // checked, as the test below is >= 0.
        std::int64_t settledBalance = -1;  // for a settlement: the chain's balance after it
    };
    // The legs are listed in the order they are written, since the rows are read back by nID and
    // compared index by index.
    const Case cases[] = {
        {"expense with a sub-category", Qt::Key_A, 0,
         [](CEntryDlg_BK& d) {
             Type(d.AmountEdit(), "12.5");
             Choose(d.SortBox(), 0);     // 餐饮
             Choose(d.SubSortBox(), 1);  // 午餐
             Choose(d.AccountBox(), 0);  // 现金
             Type(d.RemarkEdit(), QStringLiteral("午饭"));
         },
         {{1, 0, 1, kLunch, -1250, -12.5}}},
        {"income", Qt::Key_A, 1,
         [](CEntryDlg_BK& d) {
             Type(d.AmountEdit(), "5000");
             Choose(d.SortBox(), 0);
             Choose(d.SubSortBox(), 0);  // 基本工资
             Choose(d.AccountBox(), 1);
         },
         {{1, 1, 1, kSalary, 500000, 5000}}},
        {"transfer", Qt::Key_Z, 2,
         [](CEntryDlg_BK& d) {
             Type(d.AmountEdit(), "100");
             Choose(d.AccountBox(), 1);
             Choose(d.ToAccountBox(), 0);
         },
         {{4, 1, 1, -1, -10000, -100}, {101, 0, 1, -1, 10000, 100}}},
        {"deposit", Qt::Key_C, 3,
         [](CEntryDlg_BK& d) {
             // Deposit and withdrawal are one kind told apart by the direction box. In both, the
             // chosen account's row (type 3) comes first and the cash row (type 100) second,
             // whichever of them loses money.
             Choose(d.DirectionBox(), 0);
             Type(d.AmountEdit(), "50");
             Choose(d.AccountBox(), 1);
         },
         {{3, 1, 1, -1, 5000, 50}, {100, 0, 1, -1, -5000, -50}}},
        {"withdrawal", Qt::Key_C, 3,
         [](CEntryDlg_BK& d) {
             Choose(d.DirectionBox(), 1);
             Type(d.AmountEdit(), "30");
             Choose(d.AccountBox(), 1);
         },
         {{3, 1, 1, -1, -3000, -30}, {100, 0, 1, -1, 3000, 30}}},
        {"exchange", Qt::Key_X, 4,
         [](CEntryDlg_BK& d) {
             Type(d.AmountEdit(), "72.5");
             Choose(d.CurrencyBox(), 0);
             Type(d.ToAmountEdit(), "10");
             Choose(d.ToCurrencyBox(), 1);
             Choose(d.AccountBox(), 1);
             Choose(d.ToAccountBox(), 1);
             EXPECT_TRUE(d.RateLabel()->isVisible());
             // The rate follows from the two typed amounts: 10 / 72.5 = 0.13793, shown with four
             // decimals.
             EXPECT_TRUE(d.RateLabel()->text().contains(QStringLiteral("汇率：1 人民币 = 0.1379 美元")))
                 << d.RateLabel()->text().toStdString();
         },
         {{6, 1, 1, -1, -7250, -72.5}, {103, 1, usd, -1, 1000, 72.5}}},
        {"settlement", Qt::Key_S, 5,
         [](CEntryDlg_BK& d) {
             // The amount typed here is the balance the account should have, not a movement. Cash
             // stands at 1000 - 12.50 + 100 - 50 + 30 = 1067.50 by now and is set to 800.
             Type(d.AmountEdit(), "800");
             Choose(d.AccountBox(), 0);
         },
         {{2, 0, 1, -1, 0, 0}}, 80000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The marker for this case: rows with a greater nID are the ones the dialog adds.
        const std::int32_t before = std::int32_t(ledger.All().back().id);
        // The handler has to be registered before the key is sent, because the key opens a modal
        // dialog and keyClick doesn't return until that dialog has closed.
        OnNextModal<CEntryDlg_BK>([&](CEntryDlg_BK& d) {
            // 记一笔 opens an expense; the strip's other kinds open their own.
            EXPECT_EQ(d.KindBox()->currentIndex(), c.key == Qt::Key_A ? 0 : c.kind);
            // For income this switches the dialog away from the expense kind it opened with; for
            // the other cases it selects the kind that is already there.
            Choose(d.KindBox(), c.kind);
            EXPECT_EQ(d.DateEdit()->date(), QDate::currentDate());
            c.fill(d);
            QTest::keyClick(&d, Qt::Key_Return);  // Enter = 确定
            EXPECT_FALSE(d.isVisible()) << responder.lastText().toStdString();
        });
        QTest::keyClick(&dlg->Grid(), c.key, Qt::AltModifier);
        const std::vector<LedgerRow> rows = ledger.Query("WHERE nID > " + std::to_string(before) + " ORDER BY nID");
        // An ASSERT, because the loop indexes legs by row number and a surplus row would read past
        // its end.
        ASSERT_EQ(rows.size(), c.legs.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const Leg& l = c.legs[i];
            EXPECT_EQ(rows[i].date, today);
            EXPECT_EQ(rows[i].type, l.type);
            EXPECT_EQ(rows[i].account, l.account);
            EXPECT_EQ(rows[i].curr, l.curr);
            EXPECT_EQ(rows[i].subsort, l.subsort);
            // A settlement's inout is the difference from the earlier balance and depends on the
            // cases before it, so its legs hold zeros as placeholders and surplus is compared
            // instead.
            if (l.type != 2) {
                EXPECT_EQ(rows[i].inout, l.inout);
                EXPECT_DOUBLE_EQ(rows[i].conversion, l.conversion);
            }
        }
        if (c.settledBalance >= 0) {
            EXPECT_EQ(rows.front().surplus, c.settledBalance);
        }
        // The register and the pane read again, the focus on the row written.
        EXPECT_EQ(Focused(), rows.front().id);
        ExpectLedgerSound();
    }
    // The pane's cash balance is the settled one.
    QString cash;
    // Item 0 of the pane is the entry for all accounts, so cash is item 1. Its name and balance
    // are separated by a full-width space.
    dlg->AccountList().GetText(1, cash);
    EXPECT_EQ(cash, QStringLiteral("现金　¥800.00"));
}

TEST_F(Entry, AnotherEntryKeepsTheDateTheKindAndTheAccount)
{
    const std::int32_t before = std::int32_t(ledger.All().back().id);
    OnNextModal<CEntryDlg_BK>([&](CEntryDlg_BK& d) {
        d.DateEdit()->setDate(QDate(2020, 5, 4));
        Type(d.AmountEdit(), "3");
        Choose(d.SortBox(), 1);  // 交通
        Choose(d.SubSortBox(), 1);
        // This button stores the entry and leaves the dialog open for the next one: the amount is
        // cleared while date, kind and category stay.
        QTest::mouseClick(d.AgainButton(), Qt::LeftButton);
        ASSERT_TRUE(d.isVisible());
        EXPECT_EQ(d.AmountEdit()->text(), QString());
        EXPECT_EQ(d.DateEdit()->date(), QDate(2020, 5, 4));
        EXPECT_EQ(d.KindBox()->currentIndex(), 0);
        EXPECT_EQ(d.SortBox()->currentIndex(), 1);
        Type(d.AmountEdit(), "4");
        QTest::keyClick(&d, Qt::Key_Return);
    });
    QTest::keyClick(&dlg->Grid(), Qt::Key_A, Qt::AltModifier);
    const std::vector<LedgerRow> rows = ledger.Query("WHERE nID > " + std::to_string(before) + " ORDER BY nID");
    // One row from the button and one from Enter, written by the same dialog without reopening it.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].inout, -300);
    EXPECT_EQ(rows[1].inout, -400);
    EXPECT_EQ(rows[1].date, 20200504);
    // Written outside the month shown: the register goes to its month, the focus on it.
    EXPECT_EQ(dlg->From(), 20200501);
    EXPECT_EQ(Focused(), rows[1].id);
    // The next entry starts on the date last used.
    OnNextModal<CEntryDlg_BK>([&](CEntryDlg_BK& d) {
        // The date is remembered from one dialog to the next, so this new one starts on 4 May 2020
        // and not on today.
        EXPECT_EQ(d.DateEdit()->date(), QDate(2020, 5, 4));
        QTest::keyClick(&d, Qt::Key_Escape);  // Escape = 取消
    });
    QTest::keyClick(&dlg->Grid(), Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(ledger.Query("WHERE nID > " + std::to_string(before)).size(), rows.size()) << "Escape writes nothing";
}

TEST_F(Entry, ARefusalIsAMessageAndTheDialogKeepsWhatWasTyped)
{
    // A category without any sub-category, needed for the "no sub-category" case, which picks it
    // as the last item of the list.
    ledger.conn->Execute("INSERT INTO InExpSort (sName, nType, nSerial) VALUES ('空类', 1, 9)");
    struct Case {
        const char* name;
        std::function<void(CEntryDlg_BK&)> fill;
        QString says;
        int answer = IDOK;  // to the opening question, when one comes
    };
    const Case cases[] = {
        {"no amount", [](CEntryDlg_BK& d) { Choose(d.SubSortBox(), 0); }, QStringLiteral("请输入金额")},
        {"zero", [](CEntryDlg_BK& d) { Type(d.AmountEdit(), "0"); }, QStringLiteral("金额不能为 0")},
        {"beyond the ledger's range", [](CEntryDlg_BK& d) { Type(d.AmountEdit(), "99999999999"); },
         AmountOutOfRangeMessage()},
        {"no sub-category",
         [](CEntryDlg_BK& d) {
             Type(d.AmountEdit(), "5");
             Choose(d.SortBox(), d.SortBox()->count() - 1);  // 空类
         },
         QStringLiteral("请选择细类")},
        {"a transfer to the same account",
         [](CEntryDlg_BK& d) {
             Choose(d.KindBox(), 2);
             Type(d.AmountEdit(), "5");
             Choose(d.AccountBox(), 1);
             Choose(d.ToAccountBox(), 1);
         },
         QStringLiteral("帐户不能相同")},
        {"a date before the opening",
         [](CEntryDlg_BK& d) {
             // One day before the 20080101 openings made in SetUp, so it is the nearest date that
             // must be refused.
             d.DateEdit()->setDate(QDate(2007, 12, 31));
             Type(d.AmountEdit(), "5");
         },
         QStringLiteral("早于开户日期")},
        {"the opening question declined",
         [](CEntryDlg_BK& d) {
             Type(d.AmountEdit(), "5");
             Choose(d.CurrencyBox(), 1);  // cash has no dollars yet
         },
         QStringLiteral("没有开户记录"), IDCANCEL},
    };
    // Counted once for all cases, since none of them may add a row.
    const std::size_t rowsBefore = ledger.All().size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        responder.push(c.answer);
        OnNextModal<CEntryDlg_BK>([&](CEntryDlg_BK& d) {
            c.fill(d);
            // Read after the fill and before Enter, so the comparison is with what the fields
            // showed, including any formatting applied while typing.
            const QString typed = d.AmountEdit()->text();
            const int kind = d.KindBox()->currentIndex();
            QTest::keyClick(&d, Qt::Key_Return);
            EXPECT_TRUE(d.isVisible());
            EXPECT_TRUE(responder.lastText().contains(c.says)) << responder.lastText().toStdString();
            EXPECT_EQ(d.AmountEdit()->text(), typed);
            EXPECT_EQ(d.KindBox()->currentIndex(), kind);
            // The refused dialog is still open. Without this Escape its modal loop would go on and
            // the keyClick below would not return.
            QTest::keyClick(&d, Qt::Key_Escape);
        });
        QTest::keyClick(&dlg->Grid(), Qt::Key_A, Qt::AltModifier);
        EXPECT_EQ(ledger.All().size(), rowsBefore);
    }
}

TEST_F(Entry, AChangeOpensBothLegsAndADeleteAsksOnceForAPair)
{
    // The transfer is posted through the core, not the dialog: 20.00 from account 1 to cash. nIDs
    // then holds the ids of both legs, the outgoing one first.
    ledger::MovementInput in;
    in.kind = ledger::MoveKind::Transfer;
    in.nDate = today;
    in.nAccountID = 1;
    in.nToAccountID = 0;
    in.nCurrID = 1;
    in.nAmount = 2000;
    IOTableOper oper(conn, rs);
    const ledger::MoveResult added = ledger::AddMovement(oper, in);
    ASSERT_TRUE(added.Ok()) << added.message.toStdString();
    // The posting went past the view, so the register must be read again before SelectRow can find
    // the new rows.
    dlg->Refresh();
    // The second leg chosen: the dialog shows the pair, the change moves both.
    ASSERT_TRUE(dlg->SelectRow(added.nIDs[1]));
    OnNextModal<CEntryDlg_BK>([&](CEntryDlg_BK& d) {
        EXPECT_EQ(d.KindBox()->currentIndex(), 2);
        // The item data is the account's id, so this check doesn't depend on the order of the
        // list.
        EXPECT_EQ(d.AccountBox()->currentData().toInt(), 1);
        EXPECT_EQ(d.ToAccountBox()->currentData().toInt(), 0);
        EXPECT_EQ(d.AmountEdit()->text(), QStringLiteral("20.00"));
        EXPECT_FALSE(d.AgainButton()->isVisible());
        Type(d.AmountEdit(), "35");
        QTest::keyClick(&d, Qt::Key_Return);
    });
    QTest::keyClick(&dlg->Grid(), Qt::Key_Return);  // Enter on a row opens it
    // This test makes a single transfer, so its two types are enough to find the pair. Ordering by
    // nSerial puts the outgoing leg first.
    const std::vector<LedgerRow> pair = ledger.Query("WHERE nType IN (4, 101) ORDER BY nSerial");
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_EQ(pair[0].inout, -3500);
    EXPECT_EQ(pair[1].inout, 3500);
    // The second leg was opened, yet after the change the focus is on the first.
    EXPECT_EQ(Focused(), pair[0].id);
    ExpectLedgerSound();

    // Both legs selected: one movement, asked once, 否 the default; 否 keeps it.
    auto selectBoth = [&] {
        // Row 0 is the header. The click selects the first leg and the Shift click extends the
        // selection to the row below, so the second leg must be directly under it.
        for (int r = 1; r < dlg->Grid().GetRows(); ++r)
            if (dlg->Grid().GetRowData(r) == unsigned(pair[0].id)) {
                QTest::mouseClick(dlg->Grid().viewport(), Qt::LeftButton, {}, dlg->Grid().CellRect(r, 1).center());
                QTest::mouseClick(dlg->Grid().viewport(), Qt::LeftButton, Qt::ShiftModifier,
                                  dlg->Grid().CellRect(r + 1, 1).center());
            }
        ASSERT_EQ(dlg->SelectedIDs().size(), 2u);
    };
    selectBoth();
    responder.push(IDNO);
    QTest::keyClick(&dlg->Grid(), Qt::Key_D, Qt::AltModifier);
    ASSERT_FALSE(responder.questions().empty());
    const UserQuestion q = responder.questions().back();
    // Two rows are selected but they are one movement, so the question counts 1.
    EXPECT_TRUE(q.text.contains(QStringLiteral("共选择了 1 笔"))) << q.text.toStdString();
    EXPECT_EQ(q.buttons, MsgButtons::YesNo);
    EXPECT_EQ(q.defaultButton, MsgDefault::Second);
    EXPECT_EQ(ledger.Query("WHERE nType IN (4, 101)").size(), 2u);
    // Remembered so that the second delete can be shown to ask exactly one question, not one for
    // each leg.
    const std::size_t asked = responder.questions().size();
    selectBoth();
    responder.push(IDYES);
    QTest::keyClick(&dlg->Grid(), Qt::Key_D, Qt::AltModifier);
    EXPECT_EQ(responder.questions().size(), asked + 1);
    EXPECT_TRUE(ledger.Query("WHERE nType IN (4, 101)").empty());
    ExpectLedgerSound();
}

TEST_F(Entry, ALoansMovementIsRefusedWithTheCoresWords)
{
    // A loan written as the loans module writes it: its movement and the Loanbook row on it.
    ledger.conn->Execute(QString("INSERT INTO InOut (nDate,nSerial,nType,nInOut,nAccountID,nCurrID,nSubSortID,sRemark,"
                                 "fConversionInOut,nSurplus) VALUES (%1, 1, 5, -1000, 0, 1, -1, '', -10, 99000)")
                             .arg(today));
    // Must be read before the Loanbook insert, which would replace the connection's last row id
    // with its own.
    const std::int32_t movement = std::int32_t(ledger.conn->LastInsertRowId());
    ledger.conn->Execute(QString("INSERT INTO Loanbook (nAction, nOK, nInOutID, sPerson) VALUES (0, 0, %1, '张三')")
                             .arg(movement));
    dlg->Refresh();
    ASSERT_TRUE(dlg->SelectRow(movement));
    const auto before = ledger.All();
    QTest::keyClick(&dlg->Grid(), Qt::Key_E, Qt::AltModifier);
    EXPECT_TRUE(responder.lastText().contains(QStringLiteral("借贷管理"))) << responder.lastText().toStdString();
    // The answer is yes, so that if the delete asks first, it isn't stopped by the question and
    // the core's refusal is what keeps the row.
    responder.push(IDYES);
    QTest::keyClick(&dlg->Grid(), Qt::Key_D, Qt::AltModifier);
    EXPECT_TRUE(responder.lastText().contains(QStringLiteral("借贷管理"))) << responder.lastText().toStdString();
    EXPECT_EQ(ledger.All(), before);
}

TEST_F(Entry, ADoubleClickOpensTheRowAndTheLastRemarksAreOffered)
{
    ledger::MovementInput in;
    in.kind = ledger::MoveKind::Expense;
    in.nDate = today;
    in.nCurrID = 1;
    in.nAmount = 990;
    in.nSubSortID = kLunch;
    IOTableOper oper(conn, rs);
    // One remark is used twice, so the offered list has to drop the duplicate and keep the place
    // of its newest use.
    for (const char* remark : {"面条", "饺子", "面条"}) {
        in.sRemark = QString::fromUtf8(remark);
        ASSERT_TRUE(ledger::AddMovement(oper, in).Ok());
    }
    dlg->Refresh();
    // GetRows counts the header, so the last index is one less. All three rows have the same date,
    // and the one posted last is at the bottom.
    const int last = dlg->Grid().GetRows() - 1;
    OnNextModal<CEntryDlg_BK>([&](CEntryDlg_BK& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("修改"));
        EXPECT_EQ(d.RemarkEdit()->text(), QStringLiteral("面条"));
        EXPECT_EQ(d.SubSortBox()->currentData().toInt(), kLunch);
        QStringList offered;
        // The remark's line edit is the inner editor of a combo box, so its parent widget gives
        // access to the offered items.
        QComboBox* remarks = qobject_cast<QComboBox*>(d.RemarkEdit()->parentWidget());
        ASSERT_NE(remarks, nullptr);
        for (int i = 0; i < remarks->count(); ++i)
            offered << remarks->itemText(i);
        EXPECT_EQ(offered, (QStringList{QStringLiteral("面条"), QStringLiteral("饺子")})) << "newest first, once each";
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    QTest::mouseDClick(dlg->Grid().viewport(), Qt::LeftButton, {}, dlg->Grid().CellRect(last, 2).center());
}
