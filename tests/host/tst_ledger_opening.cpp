// Opening rows: asked for when a chain has none, first in their chain, and the host's dialog.
#include "LedgerCheck.h"
#include "LedgerFixture.h"
#include "MoneyText.h"
#include "OpeningDialog.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {
class LedgerOpening : public LedgerFixture {
protected:
    RecordingResponder responder;

    static UserAnswer Opening(int amount, int date)
    {
        return UserAnswer{IDOK, {{"amount", amount}, {"date", date}}};
    }
};
}  // namespace

TEST_F(LedgerOpening, AsksTheHostDialogAndAddsTheOpeningRow)
{
    responder.push(Opening(123456, 20080201));
    EXPECT_EQ(oper.TestAndAddStartMoney(bank, usd, 20080315, false), 20080201);
    ExpectClean();

    ASSERT_EQ(responder.questions().size(), 1u);
    const UserQuestion& q = responder.questions().front();
    EXPECT_EQ(q.kind, QString("opening"));
    EXPECT_EQ(q.fields.value("account").toInt(), bank);
    EXPECT_EQ(q.fields.value("currency").toInt(), usd);
    EXPECT_EQ(q.fields.value("date").toInt(), 20080315);
    // The question names the account and the currency it asks about.
    EXPECT_EQ(q.text, QString("帐户“银行储蓄卡”在币种“美元”下还没有开户金额。\n请输入开户金额和开户日期："));

    const auto chain = Chain(bank, usd);
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_EQ(chain[0].type, 0);
    EXPECT_EQ(chain[0].date, 20080201);
    EXPECT_EQ(chain[0].serial, 0);
    EXPECT_EQ(chain[0].inout, 123456);
    EXPECT_EQ(chain[0].surplus, 123456);
    EXPECT_DOUBLE_EQ(chain[0].conversion, 1234.56 * kUsdRate);

    // Once there, it is found without asking, whatever date is asked about.
    EXPECT_EQ(oper.TestAndAddStartMoney(bank, usd, 20070101, true), 20080201);
    EXPECT_EQ(responder.questions().size(), 1u);
}

TEST_F(LedgerOpening, PresetsAreZeroOnTheEntrysDateAndTheFlagChangesNothing)
{
    for (const bool oneCurrency : {false, true}) {
        SCOPED_TRACE(oneCurrency);
        const std::int32_t account = oneCurrency ? card : wallet;
        InsertRaw(20080505, oper.GetMaxSerial(20080505) + 1, 1, 0, 0, 0, usd);  // another chain's row that day
        responder.push(UserAnswer{IDOK, {}});
        EXPECT_EQ(oper.TestAndAddStartMoney(account, kCny, 20080505, oneCurrency), 20080505);
        const auto chain = Chain(account, kCny);
        EXPECT_EQ(chain.size(), 1u);
        if (chain.empty())
            continue;
        EXPECT_EQ(chain[0].type, 0);
        EXPECT_EQ(chain[0].inout, 0);
        EXPECT_EQ(chain[0].surplus, 0);
        EXPECT_EQ(chain[0].serial, oper.GetMaxSerial(20080505));
    }
}

TEST_F(LedgerOpening, CancelAddsNothing)
{
    responder.push(IDCANCEL);
    EXPECT_LT(oper.TestAndAddStartMoney(bank, kCny, 20080505, false), 0);
    EXPECT_TRUE(All().empty());
    ExpectClean();

    FixedOpeningAsker declines(100, 20080101, false);
    oper.SetOpeningAsker(&declines);
    EXPECT_LT(oper.TestAndAddStartMoney(bank, kCny, 20080505, false), 0);
    EXPECT_EQ(declines.asked, 1);
    EXPECT_TRUE(All().empty());
}

TEST_F(LedgerOpening, AnOpeningLaterThanTheEntryIsStillAddedAndReturned)
{
    // The caller compares the date it gets with its entry and drops the entry.
    responder.push(Opening(5000, 20080601));
    EXPECT_EQ(oper.TestAndAddStartMoney(bank, kCny, 20080501, false), 20080601);
    EXPECT_EQ(Chain(bank, kCny).size(), 1u);
}

TEST_F(LedgerOpening, MustStayFirstInAChainThatAlreadyHasRows)
{
    // Rows written by another program, without an opening row.
    const std::int32_t a = InsertRaw(20080301, 0, 1, 1000, 1000, bank, kCny);
    const std::int32_t b = InsertRaw(20080310, 0, 1, -300, 700, bank, kCny);

    struct Case {
        std::int32_t date;
        bool accepted;
    };
    for (const Case c : {Case{20080310, false}, Case{20080301, false}, Case{20080229, true}}) {
        SCOPED_TRACE(c.date);
        const std::size_t asked = responder.questions().size();
        responder.push(Opening(50000, c.date));
        const std::int32_t r = oper.TestAndAddStartMoney(bank, kCny, 20080320, false);
        ExpectClean();
        if (!c.accepted) {
            EXPECT_LT(r, 0);
            EXPECT_EQ(responder.questions().size(), asked + 2);
            if (!responder.questions().empty()) {
                EXPECT_EQ(responder.questions().back().icon, MsgIcon::Warning);
            }
            EXPECT_TRUE(responder.lastText().contains("2008-03-01")) << responder.lastText().toStdString();
            EXPECT_EQ(Chain(bank, kCny).size(), 2u);
            continue;
        }
        EXPECT_EQ(r, 20080229);
        const auto chain = Chain(bank, kCny);
        EXPECT_EQ(chain.size(), 3u);
        if (chain.size() != 3u)
            continue;
        EXPECT_EQ(chain[0].type, 0);
        // The rows already there now stand on the opening amount.
        EXPECT_EQ(chain[1].id, a);
        EXPECT_EQ(chain[1].surplus, 51000);
        EXPECT_EQ(chain[2].id, b);
        EXPECT_EQ(chain[2].surplus, 50700);
        EXPECT_TRUE(CheckLedger(*conn).violations.empty());
    }
}

TEST_F(LedgerOpening, DialogTakesTypedAmountAndDate)
{
    OpeningDialog dlg(OpeningQuestionText("银行储蓄卡", "人民币"), 20080315);
    dlg.show();
    auto* amount = dlg.findChild<QLineEdit*>("amount");
    auto* date = dlg.findChild<QDateEdit*>("date");
    ASSERT_TRUE(amount && date);
    EXPECT_EQ(dlg.findChild<QLabel*>("question")->text(),
              QString("帐户“银行储蓄卡”在币种“人民币”下还没有开户金额。\n请输入开户金额和开户日期："));
    EXPECT_EQ(amount->text(), QString("0.00"));
    EXPECT_EQ(dlg.DateInt(), 20080315);
    EXPECT_EQ(dlg.Amount(), 0);

    amount->selectAll();
    QTest::keyClicks(amount, "1234.29");
    date->setFocus();
    date->setCurrentSection(QDateTimeEdit::DaySection);
    QTest::keyClick(date, Qt::Key_Down);
    EXPECT_EQ(dlg.Amount(), 123429);
    EXPECT_EQ(dlg.DateInt(), 20080314);

    QPushButton* ok = dlg.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    EXPECT_EQ(ok->text(), QString("确定"));
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

// An opening amount beyond what the ledger can store is refused; the dialog stays with the text.
TEST_F(LedgerOpening, DialogRefusesAnAmountBeyondTheLedger)
{
    OpeningDialog dlg(OpeningQuestionText("银行储蓄卡", "人民币"), 20080315);
    dlg.show();
    auto* amount = dlg.findChild<QLineEdit*>("amount");
    QPushButton* ok = dlg.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    amount->selectAll();
    QTest::keyClicks(amount, "99999999999");
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);  // not accepted (yet)
    ASSERT_EQ(responder.questions().size(), 1u);
    EXPECT_EQ(responder.lastText(), AmountOutOfRangeMessage());
    EXPECT_EQ(amount->text(), QString("99999999999"));

    amount->selectAll();
    QTest::keyClicks(amount, "21474836.47");
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.Amount(), 2147483647);
}

TEST_F(LedgerOpening, DialogEscapeCancels)
{
    OpeningDialog dlg(OpeningQuestionText("银行储蓄卡", "人民币"), 20080315);
    dlg.show();
    QTest::keyClicks(dlg.findChild<QLineEdit*>("amount"), "99");
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
}
