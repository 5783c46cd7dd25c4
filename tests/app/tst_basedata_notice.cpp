// The host's notice that base data changed: the open modules list the new names at once, through
// their own refresh, and a destroyed module is no longer told.
#include "../loanbook/LoanPosting.h"
#include "BaseData.h"
#include "BaseDataNotice.h"
#include "ConditionControl.h"
#include "DemandDlg_Dem.h"
#include "FilterDlg_Dem.h"
#include "KTDemandCtrl.h"
#include "LoanbookDlg_LN.h"
#include "MainWindow.h"
#include "PVVariant.h"
#include "SchemeDlg_Dem.h"
#include "TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

class BaseDataNotice : public ::testing::Test {
protected:
    void TearDown() override
    {
        PVGetVariant().m_pConnection.reset();
        PVGetVariant().m_bOneCurrency = false;
        PVGetVariant().m_nCurrID = -1;
    }
    QString Ledger()
    {
        const QString path = m_dir.file(QStringLiteral("ledger.pvd"));
        MakeTestDatabase(path);
        return path;
    }
    TestDir m_dir;
};

QStringList GridTexts(CKestrinGrid& grid)
{
    QStringList cells;
    for (int r = grid.GetFixRows(); r < grid.GetRows(); ++r) {
        for (int c = 1; c < grid.GetCols(); ++c)
            cells << grid.GetCellValue(r, c);
    }
    return cells;
}

QStringList ComboTexts(const QComboBox& combo)
{
    QStringList texts;
    for (int i = 0; i < combo.count(); ++i)
        texts << combo.itemText(i);
    return texts;
}

QTreeWidgetItem* FindItem(QTreeWidget& tree, const QString& text)
{
    const QList<QTreeWidgetItem*> found = tree.findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
}

QStringList ListTexts(ConditionControl& ctrl, int list)
{
    QStringList texts;
    for (const ktdemand::ValueNode& n : ctrl.Model().List(list))
        texts << n.text;
    return texts;
}

}  // namespace

TEST_F(BaseDataNotice, TheModulesListARenamedAccountAndANewSubCategoryAtOnce)
{
    MainWindow w;
    ASSERT_TRUE(w.OpenStartupDatabase(Ledger()));
    CPVVariant& v = PVGetVariant();
    LoanPoster poster(v.m_pConnection, v.m_pRecordset);
    poster.Loan(0, QStringLiteral("老王"), 50000, 20240301);

    CLoanbookDlg_LN* loans = w.Loanbook();
    CDemandDlg_Dem* query = w.DemandView();
    ASSERT_NE(loans, nullptr);
    ASSERT_NE(query, nullptr);
    loans->UpdatePersonListCtrl(0, QStringLiteral("老王"));
    loans->OnSelchangeList();
    ASSERT_TRUE(GridTexts(loans->Grid()).contains(QStringLiteral("银行储蓄卡")));

    // The filter pane with an expense category chosen, the condition control with one account line.
    CFilterDlg_Dem& filter = query->FilterPane();
    QTreeWidgetItem* category = FindItem(filter.Tree(), QStringLiteral("餐饮"));
    ASSERT_NE(category, nullptr);
    filter.Tree().setCurrentItem(category);
    ConditionControl& ctrl = *query->SchemePane().DemandCtrl().Control();
    const int accountField = ctrl.Model().FieldIndex(QStringLiteral("nAccountID"));
    ASSERT_GE(accountField, 0);
    const int line = ctrl.Model().AddItem();
    ctrl.Model().SetField(line, accountField);
    ctrl.Model().SetOperator(line, ktdemand::Op::Is);
    ctrl.Model().Line(line).choices.push_back({1, false, QStringLiteral("银行储蓄卡"), 0});

    Connection& conn = *v.m_pConnection;
    const basedata::Category food = [&] {
        for (const basedata::Category& c : basedata::Categories(conn))
            if (c.sName == QStringLiteral("餐饮"))
                return c;
        return basedata::Category{};
    }();
    ASSERT_GT(food.nID, 0);
    basedata::EditAccount(conn, 1, {QStringLiteral("工资卡"), std::nullopt, std::nullopt});
    basedata::AddSubCategory(conn, food.nID, QStringLiteral("外卖"));
    const int listeners = PVBaseDataListenerCount();
    EXPECT_GE(listeners, 2);
    PVNotifyBaseDataChanged();

    // Loans: the same person and loan, the account by its new name; no rebuild of the view.
    EXPECT_EQ(w.Loanbook(), loans);
    const QStringList loanCells = GridTexts(loans->Grid());
    EXPECT_TRUE(loanCells.contains(QStringLiteral("工资卡"))) << loanCells.join(QLatin1Char(',')).toStdString();
    EXPECT_FALSE(loanCells.contains(QStringLiteral("银行储蓄卡")));
    QString person;
    ASSERT_GE(loans->PersonList().GetCurSel(), 0);
    loans->PersonList().GetText(loans->PersonList().GetCurSel(), person);
    EXPECT_EQ(person, QStringLiteral("老王"));

    // Record query: the tree has the new sub-category under its category, which stays chosen;
    // the account list names the account anew; the condition control's lists and line too.
    EXPECT_EQ(w.DemandView(), query);
    QTreeWidgetItem* sub = FindItem(filter.Tree(), QStringLiteral("外卖"));
    ASSERT_NE(sub, nullptr);
    ASSERT_NE(sub->parent(), nullptr);
    EXPECT_EQ(sub->parent()->text(0), QStringLiteral("餐饮"));
    ASSERT_NE(filter.Tree().currentItem(), nullptr);
    EXPECT_EQ(filter.Tree().currentItem()->text(0), QStringLiteral("餐饮"));
    EXPECT_TRUE(ComboTexts(filter.AccountList()).contains(QStringLiteral("工资卡")));
    EXPECT_FALSE(ComboTexts(filter.AccountList()).contains(QStringLiteral("银行储蓄卡")));
    EXPECT_TRUE(ListTexts(ctrl, accountField).contains(QStringLiteral("工资卡")));
    const int subField = ctrl.Model().FieldIndex(QStringLiteral("InExpSubSort.nID"));
    EXPECT_TRUE(ListTexts(ctrl, subField).contains(QStringLiteral("外卖")));
    ASSERT_EQ(ctrl.Model().Count(), 1);
    EXPECT_EQ(ctrl.Model().ValueText(0), QStringLiteral("工资卡"));

    // Destroyed modules are no longer told; a notice after that reaches nobody and harms nothing.
    w.DestroyModules();
    EXPECT_EQ(PVBaseDataListenerCount(), 0);
    PVNotifyBaseDataChanged();
}

TEST_F(BaseDataNotice, EveryChangeInTheHostsDialogsIsNoticed)
{
    MainWindow w;
    ASSERT_TRUE(w.OpenStartupDatabase(Ledger()));
    basedata::AddAccount(*PVGetVariant().m_pConnection, {QStringLiteral("钱包"), std::nullopt, 3});
    int notices = 0;
    const BaseDataListener listener([&] { ++notices; });

    // Ctrl+Down in the account list moves the first account down: one change, one notice.
    bool acted = false;
    auto* timer = new QTimer(&w);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [&] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible())
            return;
        timer->stop();
        auto* list = d->findChild<QTreeWidget*>(QStringLiteral("list"));
        ASSERT_NE(list, nullptr);
        QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier);
        acted = true;
        d->reject();
    });
    timer->start();
    w.ShowBaseData(MainWindow::AccountsList);
    EXPECT_TRUE(acted);
    EXPECT_EQ(notices, 1);
    // The modules heard it too: the filter pane lists the accounts in their new order.
    ASSERT_NE(w.DemandView(), nullptr);
    EXPECT_EQ(ComboTexts(w.DemandView()->FilterPane().AccountList()).mid(0, 2),
              (QStringList{QStringLiteral("钱包"), QStringLiteral("银行储蓄卡")}));
}

TEST(BaseDataListeners, ARemovedListenerIsNotCalledEvenDuringANotice)
{
    const int before = PVBaseDataListenerCount();
    std::vector<int> calls;
    std::unique_ptr<BaseDataListener> second;
    auto first = std::make_unique<BaseDataListener>([&] {
        calls.push_back(1);
        second.reset();  // as a listener that rebuilds the modules would
    });
    second = std::make_unique<BaseDataListener>([&] { calls.push_back(2); });
    auto third = std::make_unique<BaseDataListener>([&] { calls.push_back(3); });
    PVNotifyBaseDataChanged();
    EXPECT_EQ(calls, (std::vector<int>{1, 3}));
    first.reset();
    third.reset();
    EXPECT_EQ(PVBaseDataListenerCount(), before);
    PVNotifyBaseDataChanged();
    EXPECT_EQ(calls, (std::vector<int>{1, 3}));
}
