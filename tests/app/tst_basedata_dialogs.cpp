// The host's dialogs for accounts, currencies and categories, driven by real keys on the
// offscreen platform over a real database; what they wrote is read back from the tables.
#include "BaseDataDialogs.h"
#include "TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace {
// Characters the way a keyboard with an input method delivers them: one key event per character.
void Type(QWidget* w, const QString& text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Runs act on the modal dialog that the next key opens, from inside its loop (a mnemonic's
// button clicks a moment after the key); true once act has run.
std::shared_ptr<bool> WhenModal(const std::function<void(QDialog*)>& act)
{
    auto done = std::make_shared<bool>(false);
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act, done] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible() || !d->isActiveWindow())
            return;
        timer->stop();
        timer->deleteLater();
        act(d);
        if (d->isVisible())
            d->reject();  // never leave a test hanging in a dialog
        *done = true;
    });
    timer->start();
    return done;
}

// Presses the key and waits until the editor it opened has been dealt with.
void PressFor(const std::shared_ptr<bool>& done, QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::keyClick(w, key, mods);
    EXPECT_TRUE(QTest::qWaitFor([&] { return *done; }, 5000));
}

template <class T>
T* Field(QDialog* d, const char* name)
{
    T* w = d->findChild<T*>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

class BaseDataDialogs : public ::testing::Test {
public:
    TestDir dir;
    ConnectionPtr conn = MakeTestDatabase(dir.file("ledger.pvd"));
    RecordingResponder responder;
    int changes = 0;
    std::function<void()> changed = [this] { ++changes; };

    QString Text(const QString& sql)
    {
        Statement st(*conn, sql);
        QStringList rows;
        while (st.Step())
            rows << st.GetText(0, true);
        return rows.join(QLatin1Char('|'));
    }
    void Post(std::int32_t account, std::int32_t sub)
    {
        Statement(*conn, "INSERT INTO InOut (nDate,nSerial,nType,nInOut,nAccountID,nCurrID,nSubSortID,fConversionInOut,"
                         "nSurplus) VALUES (20240101,(SELECT count(*) FROM InOut),0,0,?1,1,?2,0,0)")
            .Bind(account, sub)
            .Run();
    }
};
}  // namespace

TEST_F(BaseDataDialogs, AnAccountIsAddedChangedAndOrderedByKeys)
{
    AccountsDialog dlg(*conn, changed);
    dlg.show();
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    QTreeWidget* list = dlg.List();
    auto opened1 = WhenModal([&](QDialog* d) {
        // Every key to the widget with the focus, as a keyboard gives it: the editor opens in the
        // name, Tab goes field by field, Enter is 确定.
        EXPECT_EQ(QApplication::focusWidget(), Field<QLineEdit>(d, "name"));
        Type(QApplication::focusWidget(), QStringLiteral(" 支付宝 "));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), Field<QLineEdit>(d, "code"));
        Type(QApplication::focusWidget(), QStringLiteral("138"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), Field<QComboBox>(d, "kind"));
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        // Shift+Tab back into the code, and Enter there.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), Field<QLineEdit>(d, "code"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    PressFor(opened1, list, Qt::Key_Insert);
    EXPECT_EQ(Text("SELECT sName || ',' || sCode || ',' || nType FROM Account ORDER BY nSerial"),
              QStringLiteral("银行储蓄卡,,1|支付宝,138,4"));
    EXPECT_EQ(changes, 1);
    // Every column in view, none cut at the right edge.
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->currentItem()->text(0), QStringLiteral("支付宝"));
    EXPECT_EQ(list->currentItem()->text(2), QStringLiteral("网络支付"));

    // Ctrl+Up moves it first; Enter opens its editor.
    QTest::keyClick(list, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(Text("SELECT sName FROM Account ORDER BY nSerial"), QStringLiteral("支付宝|银行储蓄卡"));
    EXPECT_EQ(list->currentItem()->text(0), QStringLiteral("支付宝"));
    auto opened2 = WhenModal([&](QDialog* d) {
        QLineEdit* name = Field<QLineEdit>(d, "name");
        name->selectAll();
        Type(name, QStringLiteral("银行储蓄卡"));
        QTest::keyClick(name, Qt::Key_Return);  // a duplicate: refused, the editor stays
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(responder.lastText(), QStringLiteral("已有名为“银行储蓄卡”的帐户。"));
        QTest::keyClick(name, Qt::Key_Escape);
    });
    PressFor(opened2, list, Qt::Key_Return);
    EXPECT_EQ(Text("SELECT sName FROM Account ORDER BY nSerial"), QStringLiteral("支付宝|银行储蓄卡"));
    EXPECT_EQ(changes, 2);
}

TEST_F(BaseDataDialogs, DeletingAsksWithNoAsDefaultAndOffersToDisableAUsedAccount)
{
    Post(1, -1);
    AccountsDialog dlg(*conn, changed);
    dlg.show();
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    responder.push(IDYES);  // delete?
    responder.push(IDYES);  // used: disable instead?
    QTest::keyClick(dlg.List(), Qt::Key_Delete);
    ASSERT_EQ(responder.questions().size(), 2u);
    for (const UserQuestion& q : responder.questions())
        EXPECT_EQ(q.defaultButton, MsgDefault::Second) << q.text.toStdString();
    EXPECT_TRUE(responder.questions()[1].text.contains(QStringLiteral("有 1 笔收支记录使用，不能删除")));
    EXPECT_EQ(Text("SELECT bEnable FROM Account WHERE nID=1"), QStringLiteral("0"));
    EXPECT_EQ(dlg.List()->currentItem()->text(3), QStringLiteral("停用"));
    EXPECT_EQ(dlg.Button("toggle")->text(), QStringLiteral("启用(&S)"));

    // An unused one goes; answering 否 keeps it.
    conn->Execute("INSERT INTO Account (sName, nType, bEnable, nSerial) VALUES ('钱包', 3, 1, 2)");
    AccountsDialog again(*conn, changed);
    again.show();
    again.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&again));
    again.SelectID(2);
    responder.push(IDNO);
    QTest::keyClick(again.List(), Qt::Key_Delete);
    EXPECT_EQ(Text("SELECT count(*) FROM Account"), QStringLiteral("2"));
    responder.push(IDYES);
    QTest::keyClick(again.List(), Qt::Key_Delete);
    EXPECT_EQ(Text("SELECT count(*) FROM Account"), QStringLiteral("1"));
}

TEST_F(BaseDataDialogs, TheCurrencyEditorShowsItsFormatAsTyped)
{
    CurrenciesDialog dlg(*conn, changed);
    dlg.show();
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    auto opened3 = WhenModal([&](QDialog* d) {
        Type(Field<QLineEdit>(d, "name"), QStringLiteral("欧元"));
        Type(Field<QLineEdit>(d, "sign"), QStringLiteral("€"));
        QLabel* example = Field<QLabel>(d, "example");
        EXPECT_EQ(example->text(), QStringLiteral("€-1,234.50"));
        QComboBox* format = Field<QComboBox>(d, "format");
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(format, Qt::Key_Down);
        EXPECT_EQ(example->text(), QStringLiteral("-1,234.50 €"));
        EXPECT_EQ(format->currentText(), QStringLiteral("6：-1,234.50 €"));
        QLineEdit* rate = Field<QLineEdit>(d, "rate");
        Type(rate, QStringLiteral("7.9x5"));  // the letter is not taken
        EXPECT_EQ(rate->text(), QStringLiteral("7.95"));
        QTest::keyClick(rate, Qt::Key_Return);
    });
    PressFor(opened3, dlg.List(), Qt::Key_Insert);
    EXPECT_EQ(Text("SELECT sName || ',' || sSign || ',' || nShowFormat || ',' || fRate || ',' || bMain FROM [Currency] "
                   "WHERE nID=2"),
              QStringLiteral("欧元,€,6,7.95,0"));
    EXPECT_EQ(dlg.List()->currentItem()->text(2), QStringLiteral("-1,234.50 €"));

    // Made main, after two questions that both default to 否.
    responder.push(IDYES);
    responder.push(IDNO);
    QTest::keyClick(dlg.List(), Qt::Key_M, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return responder.questions().size() >= 2; }, 5000));
    EXPECT_EQ(Text("SELECT nID FROM [Currency] WHERE bMain"), QStringLiteral("2"));
    ASSERT_EQ(responder.questions().size(), 2u);
    EXPECT_EQ(responder.questions()[0].defaultButton, MsgDefault::Second);
    EXPECT_EQ(responder.questions()[1].defaultButton, MsgDefault::Second);
    EXPECT_FALSE(dlg.Button("main")->isEnabled());
}

TEST_F(BaseDataDialogs, TheCategoryTreeTakesASubCategoryAndMovesIt)
{
    CategoriesDialog dlg(*conn, changed);
    dlg.show();
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    QTreeWidget* tree = dlg.List();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("收入"));
    EXPECT_EQ(tree->topLevelItem(1)->childCount(), 3);
    dlg.SelectID(3, 1);  // 餐饮
    auto opened4 = WhenModal([&](QDialog* d) {
        Type(Field<QLineEdit>(d, "name"), QStringLiteral("夜宵"));
        EXPECT_EQ(Field<QLineEdit>(d, "name")->text(), QStringLiteral("夜宵"));
        QTest::keyClick(Field<QLineEdit>(d, "name"), Qt::Key_Return);
        EXPECT_FALSE(d->isVisible()) << d->windowTitle().toStdString();
    });
    ASSERT_TRUE(dlg.Button("addsub")->isEnabled());
    ASSERT_EQ(tree->currentItem()->text(0), QStringLiteral("餐饮"));
    PressFor(opened4, tree, Qt::Key_B, Qt::AltModifier);
    EXPECT_EQ(Text("SELECT sName FROM InExpSubSort WHERE nParentID=3 ORDER BY nSerial"),
              QStringLiteral("早餐|午餐|晚餐|夜宵"));
    ASSERT_NE(tree->currentItem(), nullptr);
    EXPECT_EQ(tree->currentItem()->text(0), QStringLiteral("夜宵"));

    // Its editor moves it under 交通, of the same kind.
    auto opened5 = WhenModal([&](QDialog* d) {
        QComboBox* parent = Field<QComboBox>(d, "category");
        QTest::keyClick(parent, Qt::Key_Down);
        EXPECT_EQ(parent->currentText(), QStringLiteral("交通"));
        QTest::keyClick(Field<QLineEdit>(d, "name"), Qt::Key_Return);
    });
    PressFor(opened5, tree, Qt::Key_Return);
    EXPECT_EQ(Text("SELECT c.sName FROM InExpSubSort s JOIN InExpSort c ON c.nID=s.nParentID WHERE s.sName='夜宵'"),
              QStringLiteral("交通"));
    EXPECT_EQ(tree->currentItem()->parent()->text(0), QStringLiteral("交通"));

    // A new expense category under the selected kind.
    auto opened6 = WhenModal([&](QDialog* d) {
        EXPECT_EQ(Field<QComboBox>(d, "kind")->currentText(), QStringLiteral("支出"));
        Type(Field<QLineEdit>(d, "name"), QStringLiteral("医疗"));
        QTest::keyClick(Field<QLineEdit>(d, "name"), Qt::Key_Return);
    });
    PressFor(opened6, tree, Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(Text("SELECT nType FROM InExpSort WHERE sName='医疗'"), QStringLiteral("1"));
    EXPECT_EQ(tree->currentItem()->text(0), QStringLiteral("医疗"));

    // A used sub-category is disabled instead of deleted; the tree shows it.
    Post(1, 6);  // 午餐
    dlg.SelectID(6, 2);
    responder.push(IDYES);
    responder.push(IDYES);
    QTest::keyClick(tree, Qt::Key_Delete);
    EXPECT_EQ(Text("SELECT nSerial > 0 FROM InExpSubSort WHERE nID=6"), QStringLiteral("0"));
    EXPECT_EQ(tree->currentItem()->text(1), QStringLiteral("停用"));
    EXPECT_EQ(changes, 4);
}
