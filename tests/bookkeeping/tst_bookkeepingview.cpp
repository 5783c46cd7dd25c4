// The bookkeeping view on a demo ledger: the pane's accounts and balances, the register of an
// account (or all) in the host's currency (or all) a month or a range at a time, its colours, the
// totals, against pvledger register run on the same ledger; the strip, its keys, the range keys.
#include "BookkeepingModule.h"
#include "BaseDataNotice.h"
#include "BookkeepingView.h"
#include "DBitmapButton.h"
#include "Database.h"
#include "DemoLedger.h"
#include "GuiSupport.h"
#include "IOTableOper.h"
#include "LedgerCore.h"
#include "LedgerRun.h"
#include "LedgerTotals.h"
#include "MoneyText.h"
#include "Profile.h"

#include <QDateEdit>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <map>
#include <set>

namespace {

// All tests of the suite share one ledger file that is filled once. A test that changes it has to
// put the old content back, or later tests would read other data.
class BookkeepingView : public BookkeepingViewTest {
protected:
    static inline TestDir dir;
    static inline QString db;
    static void SetUpTestSuite()
    {
        // Only the path is kept. The connection used for filling is a temporary that ends with its
        // statement, and each test opens the file again in SetUp.
        db = dir.file("demo.pvd");
        FillDemoLedger(*MakeTestDatabase(db), 3000);
    }
    void SetUp() override { Open(TestDatabaseName(db)); }

    // pvledger register's rows and then its three totals.
    static QStringList Register(const QStringList& options)
    {
        // Expected values come from the command-line tool on the same file. The last three lines
        // of the result are the totals, which the caller splits off; skipping empty parts drops
        // the blank piece after the final newline.
        const LedgerResult r = RunLedger(QStringList{"register", TestDatabaseName(db)} + options);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        return r.out.split('\n', Qt::SkipEmptyParts);
    }
    // Each row of sql as its first two columns, read on a connection of the test's own.
    static void ForEachPair(const QString& sql, const std::function<void(std::int64_t, std::int64_t)>& onRow)
    {
        // A separate read-only connection keeps these expected values independent of the view's
        // recordset. The query has to name its columns a and b.
        Connection beside(TestDatabaseName(db), Connection::OpenMode::ReadOnly);
        Recordset r;
        r.Open(sql, &beside);
        for (; !r.IsEOF(); r.MoveNext())
            onRow(r.GetValue("a").toLongLong(), r.GetValue("b").toLongLong());
    }
    // A cent's expense on account 1 today, the chain's last movement (today is after the demo's).
    static ledger::MoveResult PostToday(IOTableOper& oper, const QString& remark)
    {
        // The smallest possible amount, one cent. The caller needs the returned nIDs to delete the
        // row again.
        ledger::MovementInput in;
        in.kind = ledger::MoveKind::Expense;
        in.nDate = DateToDateInt(QDate::currentDate());
        in.nAccountID = 1;
        in.nCurrID = 1;
        in.nAmount = 1;
        in.nSubSortID = 5;
        in.sRemark = remark;
        return ledger::AddMovement(oper, in);
    }
    // Changes the ledger as another program would, on a connection of its own.
    static void ExecBeside(const QString& sql) { Connection(TestDatabaseName(db)).Execute(sql); }
};

}  // namespace

// Each case is compared as text, line by line, between the grid and the tool, and then the three
// totals in the same way.
TEST_F(BookkeepingView, TheRegisterIsPvledgersRegisterInTheHostsCurrency)
{
    struct Case {
        const char* name;
        std::int32_t account;   // -1: 【全部帐户】
        std::int32_t currency;  // the host's choice; -1: all currencies
        std::int32_t from, to;  // 0: the month of `from`
        QStringList options;
        bool balance;           // the balance column is shown
    };
    const Case cases[] = {
        {"all accounts, all currencies, a month", -1, -1, 20150301, 0, {"--from", "2015-03-01", "--to", "2015-03-31"}, false},
        {"cash in one currency, a month", 0, 1, 20150601, 0,
         {"--account", "0", "--currency", "1", "--from", "2015-06-01", "--to", "2015-06-30"}, true},
        {"an account in one currency, a range", 1, 1, 20150101, 20160630,
         {"--account", "1", "--currency", "1", "--from", "2015-01-01", "--to", "2016-06-30"}, true},
        {"an account in every currency, a range", 1, -1, 20150101, 20151231,
         {"--account", "1", "--from", "2015-01-01", "--to", "2015-12-31"}, false},
        {"all accounts in the second currency, a range", -1, 2, 20150101, 20171231,
         {"--currency", "2", "--from", "2015-01-01", "--to", "2017-12-31"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The host's currency has to be set before Create, so that the new view starts with it;
        // Currency() is checked against it below.
        if (c.currency > 0)
            OneCurrency(c.currency);
        else
            PointHostStateAt(conn, rs);
        Create();
        ShowHost();
        if (c.to == 0)
            dlg->SetMonth(c.from / 10000, c.from / 100 % 100);
        else
            dlg->SetRange(c.from, c.to);
        dlg->ChooseAccount(c.account);
        EXPECT_EQ(dlg->Account(), c.account);
        EXPECT_EQ(dlg->Currency(), c.currency);

        QStringList expected = Register(c.options);
        // Guards the slicing below, where fewer than three lines would give a negative position.
        ASSERT_GE(expected.size(), 3);
        const QStringList totals = expected.mid(expected.size() - 3);
        expected = expected.mid(0, expected.size() - 3);
        // Makes sure the period has movements; two empty lists would be equal too and prove
        // nothing.
        EXPECT_GT(expected.size(), 5);
        EXPECT_EQ(GridLines(), expected);
        EXPECT_EQ(StatusLines(), totals);
        // Column 6 is the balance, hidden by a width of 0. It is shown only for one account in one
        // currency, where the rows form a single chain.
        EXPECT_EQ(dlg->Grid().GetColWidth(6) > 0, c.balance);

        // Each row coloured by its movement's type, the newest at the bottom with the focus.
        CKestrinGrid& g = dlg->Grid();
        std::map<std::int64_t, std::int64_t> types;
        // The types are read from the table by nID, so the expected colour doesn't rely on the
        // type text shown in the grid.
        ForEachPair("SELECT nID AS a, nType AS b FROM InOut", [&](std::int64_t id, std::int64_t type) { types[id] = type; });
        for (int r = 1; r < g.GetRows(); ++r)
            EXPECT_EQ(g.GetRowNoFixBackColor(r), ledger::RowColor(std::int32_t(types[g.GetRowData(r)]))) << r;
        EXPECT_EQ(g.GetFocusRow(), g.GetRows() - 1);
        // Having the focus doesn't prove that the row is visible, so its rectangle must also
        // overlap the viewport.
        EXPECT_TRUE(g.CellRect(g.GetRows() - 1, 1).intersects(g.viewport()->rect())) << "scrolled to the newest";
        // The view is destroyed before the next case changes the host's currency and creates
        // another.
        dlg.reset();
    }
}

TEST_F(BookkeepingView, ThePaneListsCashAndTheEnabledAccountsWithTheirBalances)
{
    // Done before Create, so that the view's first reading already finds the account disabled.
    ExecBeside("UPDATE Account SET bEnable = 0 WHERE nID = 3");
    Create();
    // The last nSurplus of each chain, read straight from the table.
    std::map<std::int64_t, std::vector<std::int64_t>> last;
    // A row is the last of its chain when no row of the same account and currency has a later
    // date, or the same date and a higher nSerial. Sorting by the currency's nSerial gives each
    // account's balances in the order the pane shows them.
    ForEachPair("SELECT I.nAccountID AS a, I.nSurplus AS b FROM InOut I LEFT JOIN Currency C ON C.nID = I.nCurrID "
                "WHERE NOT EXISTS (SELECT 1 FROM InOut J WHERE J.nAccountID = I.nAccountID AND J.nCurrID = I.nCurrID "
                "AND (J.nDate > I.nDate OR (J.nDate = I.nDate AND J.nSerial > I.nSerial))) "
                "ORDER BY I.nAccountID, C.nSerial, I.nCurrID",
                [&](std::int64_t account, std::int64_t surplus) { last[account].push_back(surplus); });
    const QStringList texts = PaneTexts();
    ASSERT_GE(texts.size(), 3);
    EXPECT_EQ(texts[0], QStringLiteral("【全部帐户】"));
    EXPECT_TRUE(texts[1].startsWith(QStringLiteral("现金"))) << texts[1].toStdString();
    std::vector<std::int64_t> listed;
    // Starts at 1 to pass over the entry for all accounts. Cash is a real account with id 0 and is
    // checked with the rest.
    for (int i = 1; i < dlg->AccountList().GetCount(); ++i) {
        const std::int64_t id = dlg->AccountList().GetItemData(i);
        listed.push_back(id);
        const QStringList parts = texts[i].split(QStringLiteral("　"));
        // The text is the name followed by one balance per currency, so an account with two
        // currencies has three parts.
        ASSERT_EQ(parts.size(), qsizetype(last[id].size()) + 1) << texts[i].toStdString();
        for (std::size_t k = 0; k < last[id].size(); ++k) {
            QString n = parts[qsizetype(k) + 1];
            // Drops the currency sign and everything else that isn't part of the number: "¥800.00"
            // becomes "800.00" and then 80000 cents. Rounding absorbs the inexact product of a
            // double and 100.
            n.remove(QRegularExpression("[^0-9.-]"));
            EXPECT_EQ(std::llround(n.toDouble() * 100), last[id][k]) << texts[i].toStdString();
        }
    }
    EXPECT_EQ(std::count(listed.begin(), listed.end(), 3), 0) << "a disabled account is not listed";
    EXPECT_EQ(listed.front(), 0);
    // Enables the account again, because the other tests share the file.
    ExecBeside("UPDATE Account SET bEnable = 1 WHERE nID = 3");
}

TEST_F(BookkeepingView, TheStripItsKeysAndTheMonthKeys)
{
    Create();
    ShowHost();
    // captions and commands run in parallel: the entry at one index describes the same button in
    // both, so they have to be changed together.
    const char* const captions[] = {"记一笔", "修改", "删除", "转账", "存取", "兑换", "结算", "打印", "导出"};
    const int commands[] = {bk::IDC_BUTTON_ADD,      bk::IDC_BUTTON_EDIT,    bk::IDC_BUTTON_DELETE,
                            bk::IDC_BUTTON_TRANSFER, bk::IDC_BUTTON_DEPOSIT, bk::IDC_BUTTON_EXCHANGE,
                            bk::IDC_BUTTON_SETTLE,   bk::IDC_BUTTON_PRINT,   bk::IDC_BUTTON_EXPORT};
    std::set<int> keys;
    for (std::size_t i = 0; i < std::size(commands); ++i) {
        DBitmapButton* b = dlg->ToolBar().Button(commands[i]);
        ASSERT_NE(b, nullptr) << captions[i];
        // Only the start is compared, which leaves room for more text after the caption.
        EXPECT_TRUE(b->text().startsWith(QString::fromUtf8(captions[i]))) << b->text().toStdString();
        // Each has an Alt key of its own that sends its command.
        int key = 0;
        for (const AccelEntry& e : dlg->m_hAccel->entries)
            if (e.command == commands[i])
                key = e.key.key();
        ASSERT_NE(key, 0) << captions[i];
        // insert reports false in second when the key is already in the set, so two commands with
        // the same key fail here.
        EXPECT_TRUE(keys.insert(key).second);
        EXPECT_FALSE(key == Qt::Key_F || key == Qt::Key_V || key == Qt::Key_T) << "the host's menus keep theirs";
    }

    dlg->SetMonth(2015, 1);
    // Created after the first SetMonth and counted before SetRange, so it covers just the three
    // key presses and shows that each sent one command.
    QSignalSpy spy(dlg.get(), &CModuleDlg::CommandDispatched);
    QTest::keyClick(&dlg->Grid(), Qt::Key_PageDown, Qt::AltModifier);
    EXPECT_EQ(dlg->From(), 20150201);
    EXPECT_EQ(dlg->To(), 20150228);
    EXPECT_EQ(dlg->RangeLabel()->text(), QStringLiteral("2015年2月"));
    QTest::keyClick(&dlg->Grid(), Qt::Key_PageUp, Qt::AltModifier);
    QTest::keyClick(&dlg->Grid(), Qt::Key_PageUp, Qt::AltModifier);
    // Two steps back from February 2015 go through January into December 2014, which tests the
    // change of year.
    EXPECT_EQ(dlg->From(), 20141201);
    EXPECT_EQ(dlg->To(), 20141231);
    EXPECT_EQ(spy.count(), 3);
    // The ends are given in reverse and must come out in order, in the range as well as in the
    // label.
    dlg->SetRange(20150310, 20150102);
    EXPECT_EQ(dlg->From(), 20150102);
    EXPECT_EQ(dlg->To(), 20150310);
    EXPECT_EQ(dlg->RangeLabel()->text(), QStringLiteral("2015-01-02 至 2015-03-10"));
}

TEST_F(BookkeepingView, PrintAndExportAreTitledWithTheAccountAndTheRange)
{
    OneCurrency(1);
    Create();
    ShowHost();
    dlg->SetMonth(2015, 3);
    dlg->ChooseAccount(1);
    QString account;
    dlg->AccountList().GetText(2, account);
    // Takes the name only, the part before the first full-width space; the balances after it don't
    // belong in the title.
    account = account.section(QStringLiteral("　"), 0, 0);
    const QString subtitle = account + QStringLiteral("　2015年3月");
    EXPECT_EQ(dlg->TitleText(), subtitle);

    RecordingResponder responder;
    const QString pdf = dir.file("register.pdf"), csv = dir.file("register.csv");
    // The answers are used in the order they were pushed, so the path for the print comes first
    // and the one for the export second, matching the two commands below.
    responder.push(UserAnswer{IDOK, {{"path", pdf}}});
    responder.push(UserAnswer{IDOK, {{"path", csv}}});
    QTest::mouseClick(dlg->ToolBar().Button(bk::IDC_BUTTON_PRINT), Qt::LeftButton);
    QTest::keyClick(&dlg->Grid(), Qt::Key_Q, Qt::AltModifier);
    ASSERT_EQ(responder.questions().size(), 2u);
    EXPECT_EQ(responder.questions()[0].kind, QStringLiteral("print"));
    EXPECT_EQ(responder.questions()[1].kind, QStringLiteral("savefile"));

    const QString text = PdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("收支明细")));
    EXPECT_TRUE(text.contains(account)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("2015年3月"))) << text.toStdString();
    // Column 7 is the remark. Comparing its first four characters lets a long remark be wrapped or
    // cut on the page without failing the test.
    EXPECT_TRUE(text.contains(dlg->Grid().GetCellValue(1, 7).left(4)));

    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The byte order mark is removed first, as it would otherwise be part of the title line and
    // break the comparison below.
    const QStringList lines = QString::fromUtf8(f.readAll()).remove(QChar(0xFEFF)).split("\r\n", Qt::SkipEmptyParts);
    // GetRows includes the header: with 10 movements it is 11, and the file has 3 + 11 - 1 = 13
    // lines.
    ASSERT_EQ(lines.size(), 3 + dlg->Grid().GetRows() - 1);  // title, subtitle, header, the rows
    EXPECT_EQ(lines[0], QStringLiteral("收支明细"));
    EXPECT_EQ(lines[1], subtitle);
    EXPECT_EQ(lines[2], QStringLiteral("日期,类型,分类,细类／对方帐户,金额,余额,备注"));
    EXPECT_TRUE(lines[3].startsWith(dlg->Grid().GetCellValue(1, 1) + ',' + dlg->Grid().GetCellValue(1, 2)));
}

TEST_F(BookkeepingView, ARenamedAccountShowsAtOnceWhenTheHostTellsOfIt)
{
    Create();
    ShowHost();
    QString before;
    dlg->AccountList().GetText(2, before);
    Recordset r;
    r.Open("SELECT sName FROM Account WHERE nID = 1", conn.get());
    const QString name = r.GetText("sName");
    r.Close();
    // Confirms that item 2 of the pane really is account 1 before its new name is looked for
    // there.
    ASSERT_TRUE(before.startsWith(name)) << before.toStdString();
    ExecBeside("UPDATE Account SET sName = '零钱包' WHERE nID = 1");
    // The rename was made on another connection, so this notice is what must bring the new name
    // in; the test doesn't refresh the view itself.
    PVNotifyBaseDataChanged();
    QString after;
    dlg->AccountList().GetText(2, after);
    EXPECT_TRUE(after.startsWith(QStringLiteral("零钱包"))) << after.toStdString();
    dlg.reset();
    // The call must return normally although the view that listened has been destroyed, which
    // requires that its registration ended with it.
    PVNotifyBaseDataChanged();  // a destroyed view is not told
    // The name is quoted for SQL because it comes from the data and could contain an apostrophe.
    ExecBeside(QStringLiteral("UPDATE Account SET sName = '%1' WHERE nID = 1").arg(SqlQuote(name)));
}

TEST_F(BookkeepingView, AChangeMadeElsewhereShowsWhenTheViewIsShownAgain)
{
    OneCurrency(1);
    Create();
    ShowHost();
    // Today is after every movement of the demo: the new row is the chain's last.
    const QDate today = QDate::currentDate();
    // The current month has to be the one shown, or the row posted today would not appear in the
    // register and the row counts would say nothing.
    dlg->SetMonth(today.year(), today.month());
    dlg->ChooseAccount(1);
    const int rows = dlg->Grid().GetRows();
    QString before;
    dlg->AccountList().GetText(2, before);
    dlg->ShowDlg(false);

    // Another module writes meanwhile.
    IOTableOper oper(conn, rs);
    const ledger::MoveResult r = PostToday(oper, QStringLiteral("别处记的"));
    ASSERT_TRUE(r.Ok()) << r.message.toStdString();
    // The posting uses the view's own connection, and still the grid must stay as it was until the
    // view is shown again.
    EXPECT_EQ(dlg->Grid().GetRows(), rows) << "hidden, the view reads nothing";

    dlg->ShowDlg(true);
    ASSERT_EQ(dlg->Grid().GetRows(), rows + 1);
    QString after;
    dlg->AccountList().GetText(2, after);
    EXPECT_NE(after, before);
    bool listed = false;
    // Looks through all rows for the remark, so the test doesn't depend on the new row's position.
    for (int i = 1; i < dlg->Grid().GetRows(); ++i)
        listed = listed || dlg->Grid().GetCellValue(i, 7) == QStringLiteral("别处记的");
    EXPECT_TRUE(listed);
    // Written back out, the demo ledger stays as the other cases read it.
    ASSERT_TRUE(ledger::DeleteMovement(oper, r.nIDs.front()).Ok());
}

// Another computer (a connection of its own) posts while the view is open: turning the month
// shows its row and the account's new balance in the pane, as after a change of one's own.
TEST_F(BookkeepingView, AnotherComputersPostingShowsWhenTheMonthIsTurned)
{
    OneCurrency(1);
    Create();
    ShowHost();
    const QDate today = QDate::currentDate();
    dlg->SetMonth(today.year(), today.month());
    dlg->ChooseAccount(1);
    const int rows = dlg->Grid().GetRows();
    QString before;
    dlg->AccountList().GetText(2, before);

    // The posting has its own connection and recordset and shares only the file with the view, so
    // nothing in this process passes the new row to it.
    ConnectionPtr other = std::make_shared<Connection>(TestDatabaseName(db));
    RecordsetPtr otherRs = std::make_shared<Recordset>();
    IOTableOper oper(other, otherRs);
    const ledger::MoveResult r = PostToday(oper, QStringLiteral("另一台电脑记的"));
    ASSERT_TRUE(r.Ok()) << r.message.toStdString();

    // addMonths also handles January and short months: a day the earlier month lacks becomes its
    // last day, so this is always the month before.
    const QDate last = today.addMonths(-1);
    dlg->SetMonth(last.year(), last.month());
    // Coming back to the month makes the view read it again. The direct calls stand for turning
    // the page there and back.
    dlg->SetMonth(today.year(), today.month());
    EXPECT_EQ(dlg->Grid().GetRows(), rows + 1);
    EXPECT_EQ(dlg->Grid().GetCellValue(dlg->Grid().GetRows() - 1, 7), QStringLiteral("另一台电脑记的"));
    QString after;
    dlg->AccountList().GetText(2, after);
    EXPECT_NE(after, before);
    ASSERT_TRUE(ledger::DeleteMovement(oper, r.nIDs.front()).Ok());
}

TEST_F(BookkeepingView, TheRangeDialogAndTheViewKeptAcrossARebuild)
{
    OneCurrency(1);
    Create();
    ShowHost();
    OnNextModal<QDialog>([](QDialog& d) {
        // The order of the two date fields matters: the first is the start of the range and the
        // second its end.
        const QList<QDateEdit*> dates = d.findChildren<QDateEdit*>();
        ASSERT_EQ(dates.size(), 2);
        dates[0]->setDate(QDate(2015, 2, 10));
        dates[1]->setDate(QDate(2015, 4, 20));
        QTest::keyClick(&d, Qt::Key_Return);
    });
    QTest::keyClick(&dlg->Grid(), Qt::Key_R, Qt::AltModifier);
    EXPECT_EQ(dlg->From(), 20150210);
    EXPECT_EQ(dlg->To(), 20150420);
    dlg->ChooseAccount(1);
    // With more than three rows, row 2 isn't the last one. The newest row gets the focus by
    // default, so finding the focus on row 2 later proves that it was restored.
    ASSERT_GT(dlg->Grid().GetRows(), 3);
    const std::int32_t row = std::int32_t(dlg->Grid().GetRowData(2));
    ASSERT_TRUE(dlg->SelectRow(row));
    const QStringList lines = GridLines();

    // The host rebuilds the view (another currency chosen and back): what the user set up stays.
    const CBookkeepingDlg_BK::ViewState kept = dlg->SaveViewState();
    const QString ini = dlg->SettingsPath();
    // An unusual width that can be recognised in the settings file. It is read from there only
    // after the view is destroyed, so it must have been written by then.
    dlg->Grid().SetColWidth(7, 321);
    dlg.reset();
    // Its settings are the module's own section.
    EXPECT_EQ(ProfileGetInt(ini, QStringLiteral("Bookkeeping"), QStringLiteral("GCW_Remark"), -1), 321);
    Create();
    // Create gives a view with its default month and account; the saved state is laid over it
    // afterwards and must bring back the range, the account and the focused row.
    dlg->RestoreViewState(kept);
    EXPECT_EQ(dlg->Account(), 1);
    EXPECT_EQ(dlg->From(), 20150210);
    EXPECT_EQ(dlg->To(), 20150420);
    EXPECT_EQ(dlg->RangeLabel()->text(), QStringLiteral("2015-02-10 至 2015-04-20"));
    EXPECT_EQ(GridLines(), lines);
    EXPECT_EQ(std::int32_t(dlg->Grid().GetRowData(dlg->Grid().GetFocusRow())), row);
}
