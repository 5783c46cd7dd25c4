// The condition control through its wrapper: dispatch operations, and cells edited in place and reached with Tab.
#include "AmountEdit.h"
#include "CalcPopup.h"
#include "ConditionControl.h"
#include "KTDemandCtrl.h"
#include "TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace ktdemand;

namespace {

// Drives the condition control through its wrapper and compares the condition text, error texts
// and on-screen geometry with fixed results. The tests set lines up by dispatch calls or directly
// in the model, then make a table cell current, which opens its editor and gives it focus, and
// type or choose there as a user would. What was entered goes from the editor into the model, and
// CheckCondition turns the model's lines into the text that GetCondition returns. The editor tests
// need the window shown and exposed first, because they find the open editor through keyboard
// focus.
class DemandCtrl : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Wide enough for the ordinary tests; the narrow-pane tests set 194 pixels themselves
        // before showing the control.
        m_ctrl.resize(420, 240);
        // The order of these calls fixes the field indexes that tests pass as bare numbers: 0 is
        // the amount, 1 the text, 2 the list. A field added by a test comes after them.
        m_ctrl.AddField(QStringLiteral("金额"), QStringLiteral("nInOut"), KindAmount, 0);
        m_ctrl.AddField(QStringLiteral("备注"), QStringLiteral("InOut.sRemark"), KindText, 0);
        m_ctrl.AddField(QStringLiteral("帐户"), QStringLiteral("nAccountID"), KindFlatList, 0);
        // The first argument is the index of the list field and the last is the key that ends up
        // in the condition, here 1.
        m_ctrl.AddListValue(2, QStringLiteral("银行储蓄卡"), 1);
    }
    QTableView* View() { return m_ctrl.Control()->View(); }
    // Null when nothing has focus. In a cell with pickers the focus is on an inner edit, so those
    // tests take its parent as the editor.
    QWidget* Editor() { return QApplication::focusWidget(); }
    ConditionModel& Model() { return m_ctrl.Control()->Model(); }
    CKTDemandCtrl m_ctrl;
};

TEST_F(DemandCtrl, LineOperationsByDispatchId)
{
    EXPECT_EQ(m_ctrl.GetItemCount(), 0);
    EXPECT_EQ(m_ctrl.GetCurSel(), -1);
    // Adding returns the new line's index, so two calls give 0 and 1.
    EXPECT_EQ(m_ctrl.AddItem(1), 0);
    EXPECT_EQ(m_ctrl.AddItem(1), 1);
    m_ctrl.SetCurSel(1);
    EXPECT_EQ(m_ctrl.GetCurSel(), 1);
    // Returns 1 when the level changed and 0 when it did not: under a line at level 0 the second
    // call is refused and the level stays 1.
    EXPECT_EQ(m_ctrl.IncreaseLevel(1), 1);
    EXPECT_EQ(m_ctrl.IncreaseLevel(1), 0);
    EXPECT_EQ(m_ctrl.Control()->Model().Line(1).level, 1);
    EXPECT_EQ(m_ctrl.DecreaseLevel(1), 1);
    // Inserting returns the index of the new line and pushes the two existing ones down to 1 and
    // 2.
    EXPECT_EQ(m_ctrl.InsertItem(0, 1), 0);
    EXPECT_EQ(m_ctrl.GetItemCount(), 3);
    m_ctrl.DeleteItem(2, 1);
    EXPECT_EQ(m_ctrl.GetItemCount(), 2);
    EXPECT_EQ(m_ctrl.GetCurSel(), 1);  // the selection stays at its index
    m_ctrl.SetCurSel(-1);
    EXPECT_EQ(m_ctrl.GetCurSel(), -1);
    // The remaining lines have no field yet, so the check fails at the first one; messages count
    // lines from 1, so index 0 reads as 第1行.
    EXPECT_FALSE(m_ctrl.CheckCondition());
    EXPECT_EQ(m_ctrl.GetErrorText(), QStringLiteral("第1行：请选择字段。"));
    m_ctrl.Clear(1);
    EXPECT_EQ(m_ctrl.GetItemCount(), 0);
    EXPECT_EQ(m_ctrl.AddTreeNode(7, QStringLiteral("x"), 1, 0), 0);  // no such list
    EXPECT_FALSE(m_ctrl.InvokeHelper(KTDemandDispId(11), {}).isValid());
    EXPECT_EQ(m_ctrl.GetErrorText(), QStringLiteral("未知的调度号 11。"));
    // A known id with an empty argument list also yields an invalid result instead of adding a
    // line.
    EXPECT_FALSE(m_ctrl.InvokeHelper(KTDemandDispId::AddItem, {}).isValid());
}

TEST_F(DemandCtrl, TabWalksTheCellsAndEachOpensItsEditor)
{
    m_ctrl.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_ctrl));
    m_ctrl.AddItem(1);
    View()->setFocus();
    // Making a cell current is enough to open its editor; no key press or double click is needed.
    View()->setCurrentIndex(View()->model()->index(0, ConditionTableModel::ColField));
    auto* field = qobject_cast<QComboBox*>(Editor());
    ASSERT_NE(field, nullptr);
    field->setCurrentIndex(1);  // 备注
    // Tab commits the field and opens the next cell. Editor() is asked again after each Tab
    // because the focus is then on a different widget.
    QTest::keyClick(Editor(), Qt::Key_Tab);
    auto* op = qobject_cast<QComboBox*>(Editor());
    ASSERT_NE(op, nullptr);
    // Choosing a text field has already given the line an operator, 包含, before the user touches
    // that cell.
    EXPECT_EQ(op->currentText(), QStringLiteral("包含"));
    op->setCurrentIndex(op->findText(QStringLiteral("开头是")));
    QTest::keyClick(Editor(), Qt::Key_Tab);
    auto* text = qobject_cast<QLineEdit*>(Editor());
    ASSERT_NE(text, nullptr);
    // Percent sign and underscore are wildcards in LIKE, and the quote would end an SQL string, so
    // this input shows whether the text is taken literally.
    QTest::keyClicks(text, QStringLiteral("50%_'"));
    QTest::keyClick(text, Qt::Key_Tab);
    ASSERT_TRUE(m_ctrl.CheckCondition()) << m_ctrl.GetErrorText().toStdString();
    // Starting with a text is written as instr giving position 1. Only the quote changes: it is
    // doubled inside the literal, so 50%_' becomes '50%_'''.
    EXPECT_EQ(m_ctrl.GetCondition(), QStringLiteral("instr(InOut.sRemark,'50%_''')=1"));
}

TEST_F(DemandCtrl, AmountCellReadsItsTextAsAmountsAreRead)
{
    m_ctrl.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_ctrl));
    const int row = m_ctrl.AddItem(1);
    Model().SetField(row, 0);
    // The operator has to be set before the cell is opened, since it decides that the editor holds
    // two amount edits.
    Model().SetOperator(row, Op::Between);
    View()->setFocus();
    View()->setCurrentIndex(View()->model()->index(row, ConditionTableModel::ColValue));
    QList<CAmountEdit*> edits = View()->findChildren<CAmountEdit*>();
    ASSERT_EQ(edits.size(), 2);
    // The keypad opens from the cell and leaves the editor open.
    QTest::mouseClick(edits[0], Qt::LeftButton, {}, edits[0]->ButtonRect().center());
    ASSERT_NE(edits[0]->GetKeypad(), nullptr);
    EXPECT_TRUE(edits[0]->GetKeypad()->isVisible());
    // Still two edits: showing the keypad took focus from the cell without making the table close
    // its editor.
    EXPECT_EQ(View()->findChildren<CAmountEdit*>().size(), 2);
    // Escape is sent to the keypad, not to the edit, so the cell stays open for the typing that
    // follows.
    QTest::keyClick(edits[0]->GetKeypad(), Qt::Key_Escape);
    QTest::keyClicks(edits[0], QStringLiteral("-12.5"));
    QTest::keyClicks(edits[1], QStringLiteral("30"));
    View()->setCurrentIndex(View()->model()->index(row, ConditionTableModel::ColField));  // leaves the cell
    ASSERT_TRUE(m_ctrl.CheckCondition()) << m_ctrl.GetErrorText().toStdString();
    // Amounts are held in hundredths: -12.5 becomes -1250 and 30 becomes 3000. Both ends of the
    // range are inclusive.
    EXPECT_EQ(m_ctrl.GetCondition(), QStringLiteral("(nInOut>=-1250 AND nInOut<=3000)"));
}

// Checking and saving must both take in text from an editor that the user has not left; otherwise
// the last typed characters would be lost without notice.
TEST_F(DemandCtrl, ACellStillBeingEditedCountsForCheckAndSave)
{
    TestDir dir;
    m_ctrl.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_ctrl));
    const int row = m_ctrl.AddItem(1);
    Model().SetField(row, 1);
    View()->setFocus();
    View()->setCurrentIndex(View()->model()->index(row, ConditionTableModel::ColValue));
    auto* text = qobject_cast<QLineEdit*>(Editor());
    ASSERT_NE(text, nullptr);
    QTest::keyClicks(text, QStringLiteral("abc"));
    // The check reads the open editor but does not close it, so the same line edit can take
    // another character below.
    ASSERT_TRUE(m_ctrl.CheckCondition()) << m_ctrl.GetErrorText().toStdString();
    EXPECT_EQ(m_ctrl.GetCondition(), QStringLiteral("instr(InOut.sRemark,'abc')>0"));
    // Typed after the check, so only the save itself can bring this letter into the model and the
    // file.
    QTest::keyClicks(text, QStringLiteral("d"));
    const QString path = dir.file(QStringLiteral("open.dem"));
    ASSERT_TRUE(m_ctrl.SaveFile(path, QStringLiteral("KestrinDemandData"), 1, QString()));
    ASSERT_TRUE(m_ctrl.LoadFile(path, QStringLiteral("KestrinDemandData"), 1));
    // Loading replaces the lines with those of the file, so abcd proves that the file holds the
    // late letter.
    EXPECT_EQ(Model().Line(0).text, QStringLiteral("abcd"));
}

TEST_F(DemandCtrl, ListCellOffersTheDeclaredValues)
{
    m_ctrl.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_ctrl));
    const int row = m_ctrl.AddItem(1);
    Model().SetField(row, 2);
    View()->setFocus();
    View()->setCurrentIndex(View()->model()->index(row, ConditionTableModel::ColValue));
    auto* combo = qobject_cast<QComboBox*>(Editor());
    ASSERT_NE(combo, nullptr);
    // Exactly the one declared value, with no blank entry added in front.
    ASSERT_EQ(combo->count(), 1);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("银行储蓄卡"));
    combo->setCurrentIndex(0);
    QTest::keyClick(combo, Qt::Key_Tab);
    EXPECT_EQ(Model().ValueText(row), QStringLiteral("银行储蓄卡"));
    ASSERT_TRUE(m_ctrl.CheckCondition());
    // The condition uses the key 1, not the displayed text, and takes the IN form even for a
    // single value.
    EXPECT_EQ(m_ctrl.GetCondition(), QStringLiteral("nAccountID IN (1)"));
}

// In a pane as narrow as the query's, an open drop-down cell still shows its whole current
// text (the connector, field, operator and list columns are sized for their texts, not for a
// drop-down's arrow and frame), and stays inside the control.
TEST_F(DemandCtrl, OpenDropDownCellsShowTheirWholeText)
{
    m_ctrl.resize(194, 240);
    m_ctrl.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_ctrl));
    m_ctrl.AddItem(1);
    // The cells are opened on the second line, which has a line above it for its connector to
    // join.
    const int row = m_ctrl.AddItem(1);
    Model().SetField(row, 2);  // 帐户, a list
    const struct {
        const char* name;
        int column;
    } cells[] = {
        {"connector", ConditionTableModel::ColConnector},
        {"field", ConditionTableModel::ColField},
        {"operator", ConditionTableModel::ColOperator},
        {"value", ConditionTableModel::ColValue},
    };
    for (const auto& cell : cells) {
        SCOPED_TRACE(cell.name);
        View()->setFocus();
        View()->setCurrentIndex(View()->model()->index(row, cell.column));
        auto* combo = qobject_cast<QComboBox*>(Editor());
        // Reported without leaving the test, so that one cell with a wrong editor does not hide
        // the results of the others.
        EXPECT_NE(combo, nullptr);
        if (!combo)
            continue;
        combo->setCurrentIndex(0);
        // The option is filled by hand because QComboBox keeps its own initStyleOption protected.
        // The style then gives the rectangle left for text once arrow and frame are taken off.
        QStyleOptionComboBox opt;
        opt.initFrom(combo);
        opt.editable = combo->isEditable();
        const QRect field =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
        EXPECT_GE(field.width(), combo->fontMetrics().horizontalAdvance(combo->currentText()))
            << combo->currentText().toStdString();
        // Mapped to viewport coordinates, so that an editor reaching past the visible edge fails
        // the check.
        const QRect placed(combo->mapTo(View()->viewport(), QPoint(0, 0)), combo->size());
        EXPECT_TRUE(View()->viewport()->rect().contains(placed)) << placed.x() << "+" << placed.width();
        QTest::keyClick(combo, Qt::Key_Escape);
    }
}

// The date and amount pickers, one or two of them, show their whole text in the same narrow pane.
TEST_F(DemandCtrl, OpenPickersShowTheirWholeText)
{
    m_ctrl.AddField(QStringLiteral("日期"), QStringLiteral("nDate"), KindDate, 0);
    m_ctrl.resize(194, 240);
    m_ctrl.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_ctrl));
    const struct {
        const char* name;
        const char* field;
        Op op;
        int pickers;
    } cells[] = {
        {"date", "nDate", Op::Equal, 1},
        {"date range", "nDate", Op::Between, 2},
        {"amount range", "nInOut", Op::Between, 2},
    };
    for (const auto& cell : cells) {
        SCOPED_TRACE(cell.name);
        // Each case adds its own line, so the later ones also test editors lower down in the pane.
        const int row = m_ctrl.AddItem(1);
        Model().SetField(row, Model().FieldIndex(QString::fromLatin1(cell.field)));
        Model().SetOperator(row, cell.op);
        View()->setFocus();
        View()->setCurrentIndex(View()->model()->index(row, ConditionTableModel::ColValue));
        QWidget* editor = Editor() ? Editor()->parentWidget() : nullptr;
        EXPECT_NE(editor, nullptr);
        if (!editor)
            continue;
        // The search goes through nested children too, so it finds edits at any depth inside the
        // editor.
        const QList<QLineEdit*> edits = editor->findChildren<QLineEdit*>();
        EXPECT_EQ(int(edits.size()), cell.pickers);
        for (QLineEdit* e : edits) {
            // An empty edit would fit any width, so a typical amount is measured in its place.
            const QString text = e->text().isEmpty() ? QStringLiteral("12,345.67") : e->text();
            EXPECT_GE(e->width(), e->fontMetrics().horizontalAdvance(text)) << text.toStdString();
        }
        const QRect placed(editor->mapTo(View()->viewport(), QPoint(0, 0)), editor->size());
        EXPECT_TRUE(View()->viewport()->rect().contains(placed)) << placed.x() << "+" << placed.width();
        QTest::keyClick(Editor(), Qt::Key_Escape);
    }
}

// In the pane's narrow width: an unset field reads "请选择" whole; the connector's drop-down
// stays in its own cell, off the field beside it, and still shows its whole text.
TEST_F(DemandCtrl, UnsetFieldAndConnectorFitTheirCells)
{
    m_ctrl.resize(194, 240);
    m_ctrl.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_ctrl));
    m_ctrl.AddItem(1);
    const int row = m_ctrl.AddItem(1);
    const QModelIndex field = View()->model()->index(row, ConditionTableModel::ColField);
    EXPECT_EQ(field.data().toString(), QStringLiteral("请选择"));
    // Qt's styles inset item text by the focus frame margin plus one pixel on each side; a margin
    // of 3, for example, takes 6 pixels off the cell's width.
    const int margin = View()->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, View()) + 1;
    EXPECT_GE(View()->visualRect(field).width() - 2 * margin, View()->fontMetrics().horizontalAdvance(QStringLiteral("请选择")));

    const QModelIndex connector = View()->model()->index(row, ConditionTableModel::ColConnector);
    View()->setFocus();
    View()->setCurrentIndex(connector);
    auto* combo = qobject_cast<QComboBox*>(Editor());
    ASSERT_NE(combo, nullptr);
    const QRect placed(combo->mapTo(View()->viewport(), QPoint(0, 0)), combo->size());
    // QRect::right() is the last pixel inside the rectangle, so equality with the cell's edge is
    // allowed, while touching the field's first pixel is not.
    EXPECT_LE(placed.right(), View()->visualRect(connector).right());
    EXPECT_LT(placed.right(), View()->visualRect(field).left());
    // Each connector is tried, since their texts may differ in width.
    for (int i = 0; i < combo->count(); ++i) {
        combo->setCurrentIndex(i);
        QStyleOptionComboBox opt;
        opt.initFrom(combo);
        const QRect text = combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
        EXPECT_GE(text.width(), combo->fontMetrics().horizontalAdvance(combo->currentText()));
    }
    QTest::keyClick(combo, Qt::Key_Escape);
}

// A line of 介于 is two lines high: both its pickers, and both ends as it reads, stay inside its
// row, and the line below it stays uncovered. Another operator gives it one line again.
TEST_F(DemandCtrl, TheSecondValueOfBetweenStaysInItsRow)
{
    m_ctrl.AddField(QStringLiteral("日期"), QStringLiteral("nDate"), KindDate, 0);
    m_ctrl.resize(194, 240);
    m_ctrl.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_ctrl));
    // The height of an ordinary row, used as the unit for the comparisons below.
    const int line = View()->verticalHeader()->defaultSectionSize();
    for (const char* name : {"nDate", "nInOut"}) {
        SCOPED_TRACE(name);
        // Starting empty makes the tested line row 0 again in the second round.
        m_ctrl.Clear(1);
        const int row = m_ctrl.AddItem(1);
        // This untouched line below shows whether the taller row or its pickers spill over.
        m_ctrl.AddItem(1);
        Model().SetField(row, Model().FieldIndex(QString::fromLatin1(name)));
        Model().SetOperator(row, Op::Between);
        Model().Line(row).number[0] = 20240101;
        Model().Line(row).number[1] = 20241231;
        Model().Line(row).numberSet[0] = Model().Line(row).numberSet[1] = true;
        // The values were written straight into the model, which the table does not notice by
        // itself; without this call the row would keep its old height.
        m_ctrl.Control()->TableModel().RowChanged(row);
        EXPECT_EQ(View()->rowHeight(row), 2 * line);
        EXPECT_EQ(View()->rowHeight(row + 1), line);
        const QModelIndex value = View()->model()->index(row, ConditionTableModel::ColValue);
        // One line break means two lines of text, one for each end of the range.
        EXPECT_EQ(value.data().toString().count(QLatin1Char('\n')), 1);
        View()->setFocus();
        View()->setCurrentIndex(value);
        QWidget* editor = Editor() ? Editor()->parentWidget() : nullptr;
        ASSERT_NE(editor, nullptr);
        const QList<QLineEdit*> edits = editor->findChildren<QLineEdit*>();
        ASSERT_EQ(edits.size(), 2);
        const QRect cell = View()->visualRect(value);
        for (QLineEdit* e : edits) {
            const QRect placed(e->mapTo(View()->viewport(), QPoint(0, 0)), e->size());
            EXPECT_GE(placed.top(), cell.top());
            EXPECT_LE(placed.bottom(), cell.bottom());
            EXPECT_LT(placed.bottom(), View()->visualRect(View()->model()->index(row + 1, 0)).top());
        }
        QTest::keyClick(Editor(), Qt::Key_Escape);
        Model().SetOperator(row, Op::Equal);
        // Needed again after the change of operator, so that the row shrinks back to one line.
        m_ctrl.Control()->TableModel().RowChanged(row);
        EXPECT_EQ(View()->rowHeight(row), line);
    }
}

}  // namespace
