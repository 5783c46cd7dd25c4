// The filter pane on a small real ledger: the tree's fixed nodes, categories and sub-categories
// with kinds and images, the account and currency lists, the condition of every choice and the
// rows it lists, "请选择帐户。", the fixed currency, the layouts and the node data's clean-up.
#include "DemandDlg_Dem.h"
#include "ModuleViewSupport.h"
#include "PVVariant.h"
#include "Profile.h"
#include "QXButton.h"
#include "TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <vector>

namespace {

// Drives the filter pane of a demand dialog with simulated clicks and key presses, on a test
// ledger filled by SQL. A test adds its rows and settings first, then calls Create(), which builds
// and shows the dialog that fills the pane's tree and lists. Choices made through ClickNode(),
// Choose() and SetDates() reach the dialog as user input. Their effect is read back as the text of
// LastCondition() and as the remarks listed in the grid. The helpers work on the dialog held in
// dlg, so Create() has to come before any of them except Add().
class FilterPane : public ::testing::Test {
protected:
    void SetUp() override
    {
        PointHostStateAt(conn, rs);
        // Account ids: 1 银行储蓄卡 (starting content), 2 disabled, 3 工资卡, 4 without a name.
        conn->Execute(
            "INSERT INTO Account (sName, sCode, nType, bEnable, nSerial) VALUES ('旧存折', '', 1, 0, 2);"
            "INSERT INTO Account (sName, sCode, nType, bEnable, nSerial) VALUES ('工资卡', '', 1, 1, 0);"
            "INSERT INTO Account (sName, sCode, nType, bEnable, nSerial) VALUES (NULL, '', 1, 1, 3);"
            "INSERT INTO [Currency] (sName, sSign, nShowFormat, bMain, nSerial, fRate) VALUES ('美元', '$', 1, 0, 2, 7.0);"
            // Left out of the tree: a sub-category of serial 0, and one whose category is gone.
            "INSERT INTO InExpSubSort (nParentID, sName, nSerial) VALUES (3, '隐藏', 0);"
            "INSERT INTO InExpSubSort (nParentID, sName, nSerial) VALUES (99, '孤儿', 1);");
        // The host is on screen before a test starts, because the helpers send mouse and key
        // events to its child widgets and work out click positions from their visible geometry.
        host.resize(1000, 600);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    }
    void TearDown() override
    {
        // The dialog goes first, while the host state it was built on still stands; only then is
        // that state reset.
        dlg.reset();
        ResetHostState();
    }

    // Adds one movement. date is a number such as 20090102, and amount is in hundredths: 150000 is
    // stored as it is in nInOut and as 1500.0 in fConversionInOut. A sub of -1 matches no
    // sub-category, so such a row can't turn up under a category node.
    void Add(int date, int type, int amount, int account, int currency, const char* remark, int sub = -1)
    {
        Statement st(*conn,
                     "INSERT INTO InOut (nDate, nSerial, nType, nInOut, nAccountID, nCurrID, nSubSortID, sRemark, "
                     "fConversionInOut, nSurplus) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0)");
        // The nine values follow the order of the column list; the tenth column, nSurplus, is the
        // literal 0. The serial is raised before use, so rows get 1, 2, 3 and so on within a test.
        st.Bind(date, ++serial, type, amount, account, currency, sub, QString::fromUtf8(remark), amount / 100.0);
        st.Run();
    }

    // Builds a new dialog in dlg and returns its pane. The reference lasts only as long as that
    // dialog: a second call or dlg.reset() leaves it dangling. Rows, tables and settings that the
    // pane is to show at its start must be in place before the call.
    CFilterDlg_Dem& Create()
    {
        // Written before the constructor runs, so the mode is in the settings file whenever the
        // dialog comes to read it.
        ProfileWriteString(SettingsFilePath(), "Demand", "DemandMode", "1");
        dlg = std::make_unique<CDemandDlg_Dem>(&host);
        dlg->CreateDlg(&host);
        dlg->setGeometry(0, 60, 900, 500);
        dlg->ShowDlg(true);
        return dlg->FilterPane();
    }
    CFilterDlg_Dem& Pane() { return dlg->FilterPane(); }
    void SetDates(const QDate& start, const QDate& end)
    {
        // Typed into the pickers as a user would.
        for (auto [picker, date] : {std::pair{&Pane().DatePane().StartPicker(), start},
                                    std::pair{&Pane().DatePane().EndPicker(), end}}) {
            picker->setFocus();
            // The year and month are typed before the day because they decide which days are
            // possible: 31 can't be entered while the picker still stands on a month of 30 days.
            // The check after the last section catches a date that was adjusted on the way.
            picker->setSelectedSection(QDateTimeEdit::YearSection);
            QTest::keyClicks(picker, date.toString("yyyy"));
            picker->setSelectedSection(QDateTimeEdit::MonthSection);
            QTest::keyClicks(picker, date.toString("MM"));
            picker->setSelectedSection(QDateTimeEdit::DaySection);
            QTest::keyClicks(picker, date.toString("dd"));
            EXPECT_EQ(picker->date(), date);
        }
    }
    // Finds a node at any depth by its whole text, so "借贷" does not find "借贷、还款". With several
    // nodes of one text the first found is returned, and with none nullptr.
    QTreeWidgetItem* Node(const QString& text)
    {
        const QList<QTreeWidgetItem*> found =
            Pane().Tree().findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.front();
    }
    void ClickNode(const QString& text)
    {
        QTreeWidgetItem* item = Node(text);
        // A failed ASSERT leaves only this helper, not the calling test, which goes on with its
        // next line.
        ASSERT_NE(item, nullptr) << text.toStdString();
        QTreeWidget& tree = Pane().Tree();
        // Scrolling also opens collapsed parents. Without it a node below "收支" would have no
        // visible rectangle to click, since at the start only the root is expanded.
        tree.scrollToItem(item);
        // Item rectangles are in viewport coordinates, so the click goes to the viewport and not
        // to the tree widget itself.
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(item).center());
    }
    // Moves the list's choice with the arrow keys, as a user would, to the item with that data.
    static void Choose(QComboBox& list, qlonglong data)
    {
        const int target = list.findData(data);
        ASSERT_GE(target, 0) << data;
        list.setFocus();
        // Each key press moves one entry, so the entries passed on the way become current too and
        // may run queries of their own; a test sees the condition of the last one. With nothing
        // selected the index is -1, below any target, so the first press is Down.
        while (list.currentIndex() != target)
            QTest::keyClick(&list, list.currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
    }
    QStringList ListTexts(const QComboBox& list)
    {
        QStringList texts;
        for (int i = 0; i < list.count(); ++i)
            texts << list.itemText(i);
        return texts;
    }
    std::vector<qlonglong> ListData(const QComboBox& list)
    {
        std::vector<qlonglong> data;
        for (int i = 0; i < list.count(); ++i)
            data.push_back(list.itemData(i).toLongLong());
        return data;
    }
    std::set<QString> ListedRemarks()
    {
        std::set<QString> remarks;
        // Row 0 is the heading, so an empty result still has one row. Column 7 holds the remark.
        // Collecting into a set leaves the order of the rows out of the comparison.
        for (int r = 1; r < dlg->Grid().GetRows(); ++r)
            remarks.insert(dlg->Grid().GetCellValue(r, 7));
        return remarks;
    }

    // Members are destroyed in reverse order, so the order here matters: the connection is
    // released before the directory that holds its database file.
    TestDir dir;
    ConnectionPtr conn = MakeTestDatabase(dir.file("filter.pvd"));
    RecordsetPtr rs = std::make_shared<Recordset>();
    QWidget host;
    // Declared after host so that it is destroyed before it. The dialog is a child of host, and a
    // host destroyed first would delete it while this pointer still owned it.
    std::unique_ptr<CDemandDlg_Dem> dlg;
    int serial = 0;
};

// One line per node, indented by depth: text, kind, image, id.
QStringList TreeLines(const QTreeWidget& tree)
{
    QStringList lines;
    // A std::function, since a lambda held in an auto variable could not call itself by name.
    std::function<void(const QTreeWidgetItem*, int)> walk = [&](const QTreeWidgetItem* item, int depth) {
        // A node without data is written with kind -1 and id -1, which lets the clean-up test tell
        // such nodes from the others.
        const demand::FilterNode* node = CFilterDlg_Dem::NodeOf(item);
        lines << QString(depth, QLatin1Char(' ')) + QStringLiteral("%1 %2 %3 %4")
                                                         .arg(item->text(0))
                                                         .arg(node ? node->nKind : -1)
                                                         .arg(CFilterDlg_Dem::ImageOf(item))
                                                         .arg(node ? node->nID : -1);
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), depth + 1);
    };
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        walk(tree.topLevelItem(i), 0);
    return lines;
}

TEST_F(FilterPane, TreeHoldsTheFixedNodesThenCategoriesAndSubCategories)
{
    CFilterDlg_Dem& pane = Create();
    // Kind 100 is a category and 101 a sub-category, each followed by its own table id, so the
    // same id can appear under both kinds. The fixed nodes have id 0.
    EXPECT_EQ(TreeLines(pane.Tree()), (QStringList{
                                          "所有记录 1 0 0",
                                          " 收支 2 1 0",
                                          "  收入 3 2 0",
                                          "   工资收入 100 10 1",
                                          "    基本工资 101 10 1",
                                          "    奖金 101 10 2",
                                          "   投资收益 100 10 2",
                                          "    利息 101 10 3",
                                          "    股息 101 10 4",
                                          "  支出 4 3 0",
                                          "   餐饮 100 10 3",
                                          "    早餐 101 10 5",
                                          "    午餐 101 10 6",
                                          "    晚餐 101 10 7",
                                          "   交通 100 10 4",
                                          "    公交地铁 101 10 8",
                                          "    打车 101 10 9",
                                          "   居家 100 10 5",
                                          "    水电燃气 101 10 10",
                                          "    房租 101 10 11",
                                          "    日用品 101 10 12",
                                          " 结算 5 4 0",
                                          " 存取款、转帐 9 5 0",
                                          " 兑换 10 11 0",
                                          " 借贷、还款 11 8 0",
                                          "  借贷 12 8 0",
                                          "  还款 13 9 0",
                                      }));
    EXPECT_TRUE(Node("所有记录")->isExpanded());
    EXPECT_FALSE(Node("收支")->isExpanded());
    EXPECT_TRUE(pane.Tree().selectedItems().isEmpty());
    // Every node shows its picture, and the pictures differ where the images do.
    for (const char* text : {"所有记录", "收支", "收入", "支出", "结算", "存取款、转帐", "兑换", "借贷", "还款", "餐饮", "午餐"})
        EXPECT_FALSE(Node(text)->icon(0).isNull()) << text;
    // QIcon has no comparison, so the pictures are rendered to images of one size and compared by
    // their pixels.
    const QImage income = Node("收入")->icon(0).pixmap(17, 16).toImage();
    const QImage expense = Node("支出")->icon(0).pixmap(17, 16).toImage();
    EXPECT_NE(income, expense);
    EXPECT_EQ(Node("借贷")->icon(0).pixmap(17, 16).toImage(), Node("借贷、还款")->icon(0).pixmap(17, 16).toImage());
    // Black is the mask colour: the picture's corner is transparent.
    EXPECT_EQ(qAlpha(income.pixel(0, 0)), 0);
}

// A category type that no short holds does not end the program; like any value but 0 it is an expense.
TEST_F(FilterPane, CategoryTypesOutsideAShortAreExpense)
{
    // The values are chosen to show a cut to 16 bits: 65536 would become 0 and land under "收入".
    // The row of type 0 is the counterpart that really belongs there.
    conn->Execute("INSERT INTO InExpSort (sName, nType, nSerial) VALUES ('类型65536', 65536, 50);"
                  "INSERT INTO InExpSort (sName, nType, nSerial) VALUES ('类型-1', -1, 51);"
                  "INSERT INTO InExpSort (sName, nType, nSerial) VALUES ('类型零', 0, 53);");
    std::vector<const char*> expense = {"类型65536", "类型-1"};
    // Beyond 32 bits: a file's integer column holds it, a server's refuses it.
    if (!TestOnServer()) {
        // 4294967296 is 2 to the power of 32, so a cut to 32 bits would also give 0 and turn this
        // expense into income.
        conn->Execute("INSERT INTO InExpSort (sName, nType, nSerial) VALUES ('类型大数', 4294967296, 52)");
        expense.push_back("类型大数");
    }
    Create();
    for (const char* name : expense) {
        ASSERT_NE(Node(QString::fromUtf8(name)), nullptr) << name;
        EXPECT_EQ(Node(QString::fromUtf8(name))->parent()->text(0), QStringLiteral("支出")) << name;
    }
    ASSERT_NE(Node(QStringLiteral("类型零")), nullptr);
    EXPECT_EQ(Node(QStringLiteral("类型零"))->parent()->text(0), QStringLiteral("收入"));
}

// Rows of one serial are listed in the order they were added, as a file lists them, however the
// server keeps them (a changed row moves behind its twin there).
TEST_F(FilterPane, EqualSerialsAreListedInTheOrderTheyWereAdded)
{
    conn->Execute("INSERT INTO Account (sName, sCode, nType, bEnable, nSerial) VALUES ('甲卡', '', 1, 1, 7);"
                  "INSERT INTO Account (sName, sCode, nType, bEnable, nSerial) VALUES ('乙卡', '', 1, 1, 7);"
                  "INSERT INTO [Currency] (sName, sSign, nShowFormat, bMain, nSerial, fRate) VALUES ('甲币', 'A', 1, 0, 7, 1.0);"
                  "INSERT INTO [Currency] (sName, sSign, nShowFormat, bMain, nSerial, fRate) VALUES ('乙币', 'B', 1, 0, 7, 1.0);"
                  "INSERT INTO InExpSort (sName, nType, nSerial) VALUES ('甲类', 1, 70);"
                  "INSERT INTO InExpSort (sName, nType, nSerial) VALUES ('乙类', 1, 70);");
    // The parent's id is given by the database, so it is looked up by name. Both sub-categories go
    // under "甲类", which makes their order among siblings comparable.
    conn->Execute("INSERT INTO InExpSubSort (nParentID, sName, nSerial) SELECT nID, '甲细类', 70 FROM InExpSort WHERE sName='甲类';"
                  "INSERT INTO InExpSubSort (nParentID, sName, nSerial) SELECT nID, '乙细类', 70 FROM InExpSort WHERE sName='甲类';");
    // The first row of each pair is the one rewritten. If the lists followed storage order alone,
    // it could now come after its twin; setting sName to itself changes no content but still
    // writes the row.
    conn->Execute("UPDATE Account SET sCode = 'x' WHERE sName = '甲卡';"
                  "UPDATE [Currency] SET sSign = 'a' WHERE sName = '甲币';"
                  "UPDATE InExpSort SET sName = sName WHERE sName = '甲类';"
                  "UPDATE InExpSubSort SET sName = sName WHERE sName = '甲细类';");
    CFilterDlg_Dem& pane = Create();
    const QStringList accounts = ListTexts(pane.AccountList()), currencies = ListTexts(pane.CurrencyList());
    EXPECT_LT(accounts.indexOf(QStringLiteral("甲卡")), accounts.indexOf(QStringLiteral("乙卡")));
    EXPECT_LT(currencies.indexOf(QStringLiteral("甲币")), currencies.indexOf(QStringLiteral("乙币")));
    QTreeWidgetItem* first = Node(QStringLiteral("甲类"));
    ASSERT_NE(first, nullptr);
    QTreeWidgetItem* expense = first->parent();
    // Asks for direct neighbours, not just the right order. A missing "乙类" fails as well, because
    // its index would be -1.
    EXPECT_EQ(expense->indexOfChild(first) + 1, expense->indexOfChild(Node(QStringLiteral("乙类"))));
    ASSERT_EQ(first->childCount(), 2);
    EXPECT_EQ(first->child(0)->text(0), QStringLiteral("甲细类"));
    EXPECT_EQ(first->child(1)->text(0), QStringLiteral("乙细类"));
}

TEST_F(FilterPane, AccountAndCurrencyListsEndWithTheirAllEntries)
{
    CFilterDlg_Dem& pane = Create();
    // The order follows nSerial, not the id: "工资卡" has id 3 but serial 0 and comes first. The
    // disabled "旧存折" is left out, while the account without a name stays as an entry with empty
    // text.
    EXPECT_EQ(ListTexts(pane.AccountList()), (QStringList{"工资卡", "银行储蓄卡", "", "【现金、全部银行帐户】"}));
    EXPECT_EQ(ListData(pane.AccountList()), (std::vector<qlonglong>{3, 1, 4, -1}));
    EXPECT_EQ(pane.AccountList().currentIndex(), 3);
    EXPECT_EQ(ListTexts(pane.CurrencyList()), (QStringList{"人民币", "美元", "【全部币种】"}));
    EXPECT_EQ(ListData(pane.CurrencyList()), (std::vector<qlonglong>{1, 2, -1}));
    EXPECT_EQ(pane.CurrencyList().currentIndex(), 2);
    EXPECT_TRUE(pane.CurrencyList().isVisible());
    EXPECT_EQ(pane.RefreshButton().text(), QStringLiteral("刷新(&U)"));
    EXPECT_TRUE(pane.RefreshButton().IsSkinned());
    // The dates start a month back.
    EXPECT_EQ(pane.DatePane().StartPicker().date(), QDate::currentDate().addDays(-30));
    EXPECT_EQ(pane.DatePane().EndPicker().date(), QDate::currentDate());
    EXPECT_EQ(pane.DatePane().FromLabel().text(), QStringLiteral("从："));
    EXPECT_EQ(pane.DatePane().ToLabel().text(), QStringLiteral("到："));
    // Filling and preselecting ran no query.
    EXPECT_TRUE(dlg->LastCondition().isEmpty());
}

TEST_F(FilterPane, EveryChoiceRunsTheQueryWithItsConditionAndListsItsRows)
{
    // One movement of each kind in January 2009, one in February.
    Add(20090102, 1, 150000, 3, 1, "工资", 1);
    // Sub-category 6 is "午餐" in category 3, "餐饮", so this row has to appear under both nodes, and
    // under "支出" because its amount is negative.
    Add(20090103, 1, -2000, 1, 1, "午饭", 6);
    Add(20090104, 1, -500, 0, 1, "车费", 8);
    Add(20090105, 2, 300, 1, 1, "结算");
    Add(20090106, 3, 10000, 1, 1, "存入");
    Add(20090107, 100, -10000, 0, 1, "取出");
    Add(20090108, 4, -5000, 1, 1, "转出");
    Add(20090108, 101, 5000, 3, 1, "转入");
    Add(20090109, 5, -3000, 0, 1, "借出");
    Add(20090110, 102, 1000, 0, 1, "还回");
    Add(20090111, 6, -7000, 1, 1, "兑出");
    Add(20090111, 103, 1000, 1, 2, "兑入");
    Add(20090201, 1, -100, 1, 1, "二月");
    Create();
    SetDates(QDate(2009, 1, 1), QDate(2009, 1, 31));
    const QString dates = QStringLiteral("(nDate>=20090101 AND nDate<=20090131)");
    const struct {
        const char* node;
        // The text expected straight after the date term, with no space between them. It is empty
        // for the root, which is bounded by the dates alone.
        const char* fragment;
        std::set<QString> remarks;
    } cases[] = {
        {"所有记录", "", {"工资", "午饭", "车费", "结算", "存入", "取出", "转出", "转入", "借出", "还回", "兑出", "兑入"}},
        {"收支", "AND InOut.nType=1", {"工资", "午饭", "车费"}},
        {"收入", "AND InOut.nType=1 AND nInOut>=0", {"工资"}},
        {"支出", "AND InOut.nType=1 AND nInOut<0", {"午饭", "车费"}},
        {"结算", "AND InOut.nType=2", {"结算"}},
        {"存取款、转帐", "AND(InOut.nType=4 OR InOut.nType=101)", {"转出", "转入"}},
        {"兑换", "AND(InOut.nType=6 OR InOut.nType=103)", {"兑出", "兑入"}},
        {"借贷、还款", "AND(InOut.nType=5 OR InOut.nType=102)", {"借出", "还回"}},
        {"借贷", "AND InOut.nType=5", {"借出"}},
        {"还款", "AND InOut.nType=102", {"还回"}},
        {"餐饮", "AND InOut.nType=1 AND InExpSort.nID=3", {"午饭"}},
        {"午餐", "AND InOut.nType=1 AND InExpSubSort.nID=6", {"午饭"}},
        {"交通", "AND InOut.nType=1 AND InExpSort.nID=4", {"车费"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        ClickNode(QString::fromUtf8(c.node));
        EXPECT_EQ(dlg->LastCondition(), dates + QString::fromUtf8(c.fragment));
        EXPECT_EQ(ListedRemarks(), c.remarks);
    }

    // The account and the currency add their terms at once.
    ClickNode(QStringLiteral("支出"));
    // An account or currency term puts the whole earlier condition into one more pair of
    // parentheses, then follows after " AND ". The entry with data -1 adds no term and no
    // parentheses.
    Choose(Pane().AccountList(), 3);
    EXPECT_EQ(dlg->LastCondition(),
              QStringLiteral("((nDate>=20090101 AND nDate<=20090131)AND InOut.nType=1 AND nInOut<0) AND nAccountID=3"));
    Choose(Pane().AccountList(), 1);
    EXPECT_EQ(ListedRemarks(), (std::set<QString>{"午饭"}));
    Choose(Pane().AccountList(), -1);
    ClickNode(QStringLiteral("所有记录"));
    Choose(Pane().CurrencyList(), 2);
    EXPECT_EQ(dlg->LastCondition(), QStringLiteral("((nDate>=20090101 AND nDate<=20090131)) AND nCurrID=2"));
    EXPECT_EQ(ListedRemarks(), (std::set<QString>{"兑入"}));
    // The currency was chosen first, yet the account term comes first: the order of the terms is
    // fixed and doesn't follow the order of the choices.
    Choose(Pane().AccountList(), 1);
    EXPECT_EQ(dlg->LastCondition(),
              QStringLiteral("((nDate>=20090101 AND nDate<=20090131)) AND nAccountID=1 AND nCurrID=2"));
    // All accounts include cash (account 0).
    Choose(Pane().AccountList(), -1);
    Choose(Pane().CurrencyList(), -1);
    ClickNode(QStringLiteral("借贷、还款"));
    EXPECT_EQ(ListedRemarks(), (std::set<QString>{"借出", "还回"}));
    EXPECT_EQ(dlg->Grid().GetCellValue(1, 6), QStringLiteral("现金"));
}

TEST_F(FilterPane, DatesAloneRunNothingUntilTheRefreshButton)
{
    // Dated today to fall inside the pane's starting range of the last 30 days; the row of 2009
    // stays outside until the dates are changed.
    Add(QDate::currentDate().toString("yyyyMMdd").toInt(), 1, -100, 1, 1, "今天");
    Add(20090115, 1, -100, 1, 1, "早年");
    CFilterDlg_Dem& pane = Create();
    // No node selected: the refresh does nothing and says nothing.
    RecordingResponder responder;
    QTest::mouseClick(&pane.RefreshButton(), Qt::LeftButton);
    // Command 23026 takes the same refresh path as the button, so both are tried without a
    // selected node.
    dlg->OnCommand(23026);
    EXPECT_TRUE(dlg->LastCondition().isEmpty());
    EXPECT_EQ(dlg->Grid().GetRows(), 1);

    ClickNode(QStringLiteral("所有记录"));
    const QString today = QDate::currentDate().toString("yyyyMMdd");
    const QString monthAgo = QDate::currentDate().addDays(-30).toString("yyyyMMdd");
    EXPECT_EQ(dlg->LastCondition(), QStringLiteral("(nDate>=%1 AND nDate<=%2)").arg(monthAgo, today));
    EXPECT_EQ(ListedRemarks(), (std::set<QString>{"今天"}));

    SetDates(QDate(2009, 1, 1), QDate(2009, 1, 31));
    // The new dates are already in the pickers here, but the condition and the rows are still
    // those of the earlier click.
    EXPECT_EQ(dlg->LastCondition(), QStringLiteral("(nDate>=%1 AND nDate<=%2)").arg(monthAgo, today));
    EXPECT_EQ(ListedRemarks(), (std::set<QString>{"今天"}));
    QTest::mouseClick(&pane.RefreshButton(), Qt::LeftButton);
    EXPECT_EQ(dlg->LastCondition(), QStringLiteral("(nDate>=20090101 AND nDate<=20090131)"));
    EXPECT_EQ(ListedRemarks(), (std::set<QString>{"早年"}));

    // A start after the end is taken as it is: nothing matches.
    SetDates(QDate(2009, 2, 1), QDate(2009, 1, 1));
    dlg->OnCommand(23026);
    EXPECT_EQ(dlg->LastCondition(), QStringLiteral("(nDate>=20090201 AND nDate<=20090101)"));
    EXPECT_EQ(dlg->Grid().GetRows(), 1);
    EXPECT_TRUE(responder.questions().empty());
}

TEST_F(FilterPane, WithoutAnAccountTheTreeAsksForOne)
{
    Add(QDate::currentDate().toString("yyyyMMdd").toInt(), 1, -100, 1, 1, "今天");
    CFilterDlg_Dem& pane = Create();
    pane.AccountList().setCurrentIndex(-1);
    RecordingResponder responder;
    ClickNode(QStringLiteral("收支"));
    ASSERT_EQ(responder.questions().size(), 1u);
    EXPECT_EQ(responder.questions()[0].text, QStringLiteral("请选择帐户。"));
    EXPECT_EQ(responder.questions()[0].icon, MsgIcon::None);
    EXPECT_EQ(responder.questions()[0].buttons, MsgButtons::Ok);
    EXPECT_TRUE(dlg->LastCondition().isEmpty());
    EXPECT_EQ(dlg->Grid().GetRows(), 1);

    // The refresh itself runs without an account term.
    QTest::mouseClick(&pane.RefreshButton(), Qt::LeftButton);
    // The click before selected "收支" although its query was held back, so the refresh has a node
    // to work with. The text ends without an outer parenthesis because neither list adds a term.
    EXPECT_TRUE(dlg->LastCondition().endsWith(")AND InOut.nType=1"));
    EXPECT_EQ(responder.questions().size(), 1u);
    Choose(pane.AccountList(), 1);
    EXPECT_TRUE(dlg->LastCondition().endsWith(") AND nAccountID=1"));
}

TEST_F(FilterPane, FixedCurrencyPreselectsItAndHidesTheList)
{
    const struct {
        bool one;
        int currency;
        // Distinguishes three cases: a currency id for a selected currency, -1 for the entry of
        // all currencies, and 0 for an empty selection.
        int selected;  // item data; 0: none
        const char* term;
    } cases[] = {
        {true, 2, 2, " AND nCurrID=2"},
        {true, 1, 1, " AND nCurrID=1"},
        {true, 99, 0, ""},  // not among the currencies: nothing selected, no term
        {false, 2, -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.one << " " << c.currency);
        // Both values are set before Create(), because the pane decides on its preselection and on
        // hiding the list while it is being built.
        PVGetVariant().m_bOneCurrency = c.one;
        PVGetVariant().m_nCurrID = c.currency;
        CFilterDlg_Dem& pane = Create();
        QComboBox& currency = pane.CurrencyList();
        EXPECT_EQ(currency.isHidden(), c.one);
        if (c.selected == 0) {
            EXPECT_EQ(currency.currentIndex(), -1);
        } else {
            EXPECT_EQ(currency.currentData().toLongLong(), c.selected);
        }
        // With the currency list hidden the tree moves up under the account list. QRect's bottom()
        // is the last row inside, so 1 is added to reach the first free row, then a gap of 6: a
        // list at y 1 and 24 high puts the tree at 31.
        const QComboBox& lower = c.one ? pane.AccountList() : currency;
        EXPECT_EQ(pane.Tree().y(), lower.geometry().bottom() + 1 + 6);
        ClickNode(QStringLiteral("所有记录"));
        const QString condition = dlg->LastCondition();
        EXPECT_TRUE(condition.endsWith(QLatin1Char(')') + QString::fromUtf8(c.term))) << condition.toStdString();
        // The doubled parenthesis appears only when a currency term was added, which is the case
        // for a real id but not for 0 or -1.
        EXPECT_EQ(condition.startsWith(QStringLiteral("((")), c.selected > 0);
        // Removes this dialog before the next case changes the shared settings. Create() alone
        // would build the new one while the old one was still alive.
        dlg.reset();
    }
}

TEST_F(FilterPane, LayoutFollowsThePaneSize)
{
    CFilterDlg_Dem& pane = Create();
    IMoveBar& bar = *dlg;
    for (int left : {200, 160, 320}) {
        SCOPED_TRACE(left);
        // The second argument becomes the pane's width. After the first position the bar is moved
        // once to the left and once to the right, so the layout is checked for shrinking and for
        // growing.
        bar.OnMoveBarEndMove(1000, left, left + 5);
        const int cx = pane.width(), cy = pane.height();
        EXPECT_EQ(cx, left);
        const QRect account = pane.AccountList().geometry();
        const QRect currency = pane.CurrencyList().geometry();
        const QRect button = pane.RefreshButton().geometry();
        EXPECT_EQ(account, QRect(1, 1, cx - 1, account.height()));
        EXPECT_EQ(currency, QRect(1, account.bottom() + 1 + 5, cx - 1, currency.height()));
        EXPECT_EQ(button.topLeft(), QPoint(cx - button.width() - 5, cy - button.height() - 8));
        const QRect date = pane.DatePane().geometry();
        // The date pane is 80 high and starts 87 above the button, which leaves 7 free rows
        // between them.
        EXPECT_EQ(date, QRect(2, button.top() - 87, cx - 2, 80));
        const int treeTop = currency.bottom() + 1 + 6;
        // The tree takes the height that is left and ends 6 rows above the date pane. With its top
        // at 60 and the date pane at 300 it is 234 high and covers rows 60 to 293.
        EXPECT_EQ(pane.Tree().geometry(), QRect(1, treeTop, cx - 1, date.top() - 6 - treeTop));

        CDateDlg_Dem& d = pane.DatePane();
        EXPECT_EQ(d.Frame().geometry(), QRect(0, 0, date.width(), 80));
        EXPECT_EQ(d.FromLabel().pos(), QPoint(14, 17));
        EXPECT_EQ(d.ToLabel().pos(), QPoint(14, 17 + d.FromLabel().height() + 20));
        for (auto [label, picker] : {std::pair{&d.FromLabel(), &d.StartPicker()}, std::pair{&d.ToLabel(), &d.EndPicker()}}) {
            // The label starts at 14, so a picker at the label's width plus 18 leaves a gap of 4
            // after it. Its width then ends it 10 before the right edge.
            const int x = label->width() + 18;
            // Centres the picker on its label: one 24 high beside a label 14 high starts (24 - 14)
            // / 2 = 5 rows above it.
            EXPECT_EQ(picker->geometry(), QRect(x, label->y() - (picker->height() - label->height()) / 2,
                                                date.width() - x - 10, picker->height()));
        }
    }
}

TEST_F(FilterPane, AFailureWhileFillingEndsTheProgram)
{
    // The block runs in a child process, so the exit does not end the test run. The table is
    // dropped after SetUp() but before Create(), which makes the filling fail. The empty pattern
    // accepts any error output.
    EXPECT_EXIT(
        {
            RecordingResponder responder;
            conn->Execute("DROP TABLE InExpSubSort");
            Create();
        },
        ::testing::ExitedWithCode(1), "");
}

TEST_F(FilterPane, NodeDataIsFreedWithTheView)
{
    CFilterDlg_Dem& pane = Create();
    QStringList lines = TreeLines(pane.Tree());
    // The kind stands between two spaces and the id at the end of the line, so this pattern looks
    // at the kind alone.
    EXPECT_EQ(lines.filter(QStringLiteral(" -1 ")).size(), 0);
    // Ends the window but not the dialog object, so pane can still be used below. The tree keeps
    // its 27 items; just the data attached to them is gone.
    dlg->DestroyWindow();
    lines = TreeLines(pane.Tree());
    EXPECT_EQ(lines.size(), 27);
    // After the clean-up no node holds data.
    for (const QString& line : lines)
        EXPECT_TRUE(line.contains(QStringLiteral(" -1 "))) << line.toStdString();
    // A late refresh finds nothing to run.
    pane.RunFilterQuery();
    EXPECT_TRUE(dlg->LastCondition().isEmpty());
}

}  // namespace
