// The editable list: entry operations, user-only selection notice, in-place edit, painting.
#include "KEditListBox.h"

#include <QApplication>
#include <QDialog>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

struct EndEdit {
    KEditListBox* list;
    int item;
    QString text;
};

struct Owner : IKEditListBox {
    std::vector<EndEdit> ends;
    std::function<void(KEditListBox*, int, const QString&)> react;
    void On_EditListBox_EndItemEdit(KEditListBox* list, int item, const QString& text) override
    {
        ends.push_back({list, item, text});
        if (react)
            react(list, item, text);
    }
};

// Types text as key presses; QTest::keyClicks only knows Latin-1 keys.
void Type(QWidget* w, const QString& text)
{
    for (QChar ch : text) {
        if (ch.unicode() < 0x80)
            QTest::keyClick(w, ch.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

const QString kAll = QStringLiteral("【全部借款人员】");
const QString kUnnamed = QStringLiteral("[无名称的人员]");

// A dialog with the list, another field to take the focus and a default button that Enter
// and Escape in the editor must not reach.
class EditListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dialog = std::make_unique<QDialog>();
        auto* layout = new QVBoxLayout(dialog.get());
        list = new KEditListBox(dialog.get());
        other = new QLineEdit(dialog.get());
        okButton = new QPushButton(QStringLiteral("确定"), dialog.get());
        okButton->setDefault(true);
        layout->addWidget(list);
        layout->addWidget(other);
        layout->addWidget(okButton);
        list->SetInterface(&owner);
        Fill();
        dialog->resize(240, 300);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        list->setFocus();
    }
    void Fill()
    {
        list->ResetContent();
        list->SetItemReadOnly(list->AddString(kAll), 1);
        list->SetItemData(0, -1);
        list->AddString(QStringLiteral("张三"));
        list->AddString(QStringLiteral("O'Brien"));
        const int last = list->AddString(kUnnamed);
        list->SetItemReadOnly(last, 1);
        list->SetItemData(last, -2);
    }
    QPoint Center(int row) { return list->visualItemRect(list->item(row)).center(); }
    QString Text(int row)
    {
        QString t;
        list->GetText(row, t);
        return t;
    }
    void Start(const QString& how, int row)
    {
        if (how == "F2") {
            list->SetCurSel(row);
            QTest::keyClick(list, Qt::Key_F2);
        } else {
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, Center(row));
        }
    }

    Owner owner;
    std::unique_ptr<QDialog> dialog;
    KEditListBox* list = nullptr;
    QLineEdit* other = nullptr;
    QPushButton* okButton = nullptr;
};

TEST_F(EditListTest, EntryOperations)
{
    EXPECT_EQ(list->GetCount(), 4);
    EXPECT_EQ(Text(0), kAll);
    EXPECT_EQ(Text(2), QStringLiteral("O'Brien"));  // appended in order, not sorted
    EXPECT_EQ(list->GetItemData(0), -1);
    EXPECT_EQ(list->GetItemData(1), 0);
    EXPECT_EQ(list->GetItemData(3), -2);
    EXPECT_TRUE(list->IsItemReadOnly(0));
    EXPECT_FALSE(list->IsItemReadOnly(1));
    EXPECT_EQ(list->AddString(QStringLiteral("阿")), 4);  // sorts before the others, still last

    QString text = QStringLiteral("unchanged");
    EXPECT_EQ(list->GetText(1, text), 2);
    EXPECT_EQ(list->SetItemText(1, QStringLiteral("王五")), 0);
    EXPECT_EQ(Text(1), QStringLiteral("王五"));

    for (int bad : {-1, 5, 99}) {
        SCOPED_TRACE(bad);
        text = QStringLiteral("unchanged");
        EXPECT_EQ(list->GetText(bad, text), -1);
        EXPECT_EQ(text, QStringLiteral("unchanged"));
        EXPECT_EQ(list->GetItemData(bad), -1);  // never the 0 of a plain entry
        EXPECT_EQ(list->SetItemData(bad, 7), -1);
        EXPECT_EQ(list->SetItemText(bad, QStringLiteral("x")), -1);
        EXPECT_FALSE(list->IsItemReadOnly(bad));
    }

    EXPECT_EQ(list->GetCurSel(), -1);
    EXPECT_EQ(list->SetCurSel(2), 2);
    EXPECT_EQ(list->GetCurSel(), 2);
    EXPECT_EQ(list->SetCurSel(-1), -1);
    EXPECT_EQ(list->GetCurSel(), -1);
    list->SetCurSel(3);
    list->ResetContent();
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(list->GetCurSel(), -1);

    list->SetRedraw(false);
    EXPECT_FALSE(list->updatesEnabled());
    list->SetRedraw(true);
    EXPECT_TRUE(list->updatesEnabled());
}

TEST_F(EditListTest, SelChangeOnlyForTheUsersChanges)
{
    QSignalSpy spy(list, &KEditListBox::SelChange);
    list->SetCurSel(1);
    list->SetCurSel(-1);
    Fill();
    list->SetCurSel(2);
    EXPECT_EQ(spy.count(), 0);

    struct Case {
        const char* input;
        int expectedSel;
        int notices;
    };
    const Case cases[] = {{"click 1", 1, 1}, {"click 1", 1, 0}, {"down", 2, 1}, {"up", 1, 1}, {"click 3", 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        spy.clear();
        const QString in = QString::fromLatin1(c.input);
        if (in.startsWith("click"))
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, Center(in.back().digitValue()));
        else
            QTest::keyClick(list, in == "down" ? Qt::Key_Down : Qt::Key_Up);
        EXPECT_EQ(list->GetCurSel(), c.expectedSel);
        EXPECT_EQ(spy.count(), c.notices);
    }
}

TEST_F(EditListTest, EditStartsOnlyOnEditableEntries)
{
    struct Case {
        const char* how;
        int row;
        bool edits;
    };
    const Case cases[] = {{"F2", 1, true}, {"dblclick", 2, true}, {"F2", 0, false},
                          {"dblclick", 0, false}, {"F2", 3, false}, {"dblclick", 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.how << " row " << c.row);
        Start(QString::fromLatin1(c.how), c.row);
        EXPECT_EQ(list->IsEditing(), c.edits);
        if (c.edits) {
            EXPECT_EQ(list->EditingItem(), c.row);
            EXPECT_TRUE(list->Editor());
            if (list->Editor()) {
                EXPECT_TRUE(list->Editor()->isVisible());
                EXPECT_TRUE(list->Editor()->hasFocus());
                EXPECT_EQ(list->Editor()->text(), Text(c.row));
                EXPECT_EQ(list->Editor()->selectedText(), Text(c.row));  // typing replaces it
                EXPECT_TRUE(list->visualItemRect(list->item(c.row)).intersects(list->Editor()->geometry()));
            }
        }
        list->CancelEdit();
    }
    EXPECT_TRUE(owner.ends.empty());
}

TEST_F(EditListTest, EditEndsByEnterOrFocusLossAndEscapeCancels)
{
    struct Case {
        const char* end;
        bool told;
    };
    const Case cases[] = {{"Return", true}, {"Enter", true}, {"click elsewhere", true},
                          {"tab away", true}, {"Escape", false}};
    QSignalSpy okClicks(okButton, &QPushButton::clicked);
    // Window shortcuts on the same keys (a host's accelerators) must not take them either.
    int shortcutHits = 0;
    QShortcut escape(QKeySequence(Qt::Key_Escape), dialog.get());
    QShortcut enter(QKeySequence(Qt::Key_Return), dialog.get());
    for (QShortcut* sc : {&escape, &enter})
        QObject::connect(sc, &QShortcut::activated, [&] { ++shortcutHits; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        owner.ends.clear();
        list->setFocus();
        Start(QStringLiteral("F2"), 1);
        EXPECT_TRUE(list->IsEditing());
        if (!list->IsEditing())
            continue;
        Type(list->Editor(), QStringLiteral("李 四'"));

        const QString end = QString::fromLatin1(c.end);
        if (end == "Return")
            QTest::keyClick(list->Editor(), Qt::Key_Return);
        else if (end == "Enter")
            QTest::keyClick(list->Editor(), Qt::Key_Enter, Qt::KeypadModifier);
        else if (end == "Escape")
            QTest::keyClick(list->Editor(), Qt::Key_Escape);
        else if (end == "tab away")
            QTest::keyClick(list->Editor(), Qt::Key_Tab);
        else
            QTest::mouseClick(other, Qt::LeftButton);

        EXPECT_FALSE(list->IsEditing());
        EXPECT_FALSE(list->Editor()->isVisible());
        EXPECT_EQ(owner.ends.size(), c.told ? 1u : 0u);
        if (c.told && owner.ends.size() == 1u) {
            EXPECT_EQ(owner.ends[0].list, list);
            EXPECT_EQ(owner.ends[0].item, 1);
            EXPECT_EQ(owner.ends[0].text, QStringLiteral("李 四'"));
        }
        EXPECT_EQ(Text(1), QStringLiteral("张三"));  // only the owner renames
        EXPECT_TRUE(dialog->isVisible());
    }
    EXPECT_EQ(okClicks.count(), 0);
    EXPECT_EQ(shortcutHits, 0);
}

TEST_F(EditListTest, OwnerDecidesTheNewText)
{
    owner.react = [](KEditListBox* l, int item, const QString& text) { l->SetItemText(item, text.trimmed()); };
    Start(QStringLiteral("dblclick"), 2);
    Type(list->Editor(), QStringLiteral("  赵六 "));
    QTest::keyClick(list->Editor(), Qt::Key_Return);
    EXPECT_EQ(Text(2), QStringLiteral("赵六"));
    EXPECT_TRUE(list->hasFocus());  // back where the edit began
}

// An owner that asks the user something moves the focus while it is told; that must not end
// the same edit a second time. Nor may an owner that refills the list trip over the editor.
TEST_F(EditListTest, OwnerMayMoveFocusOrRefillWhileTold)
{
    owner.react = [&](KEditListBox*, int, const QString&) { other->setFocus(); };
    Start(QStringLiteral("F2"), 1);
    QTest::keyClick(list->Editor(), Qt::Key_Return);
    EXPECT_EQ(owner.ends.size(), 1u);
    EXPECT_TRUE(other->hasFocus());

    owner.ends.clear();
    owner.react = [&](KEditListBox*, int, const QString&) { Fill(); list->SetCurSel(1); };
    Start(QStringLiteral("F2"), 2);
    QTest::keyClick(list->Editor(), Qt::Key_Return);
    EXPECT_EQ(owner.ends.size(), 1u);
    EXPECT_EQ(list->GetCount(), 4);
    EXPECT_FALSE(list->IsEditing());

    // Refilling while an edit is open closes it untold.
    owner.ends.clear();
    Start(QStringLiteral("F2"), 2);
    Fill();
    EXPECT_FALSE(list->IsEditing());
    EXPECT_FALSE(list->Editor()->isVisible());
    EXPECT_TRUE(owner.ends.empty());
}

TEST_F(EditListTest, ClosingTheWindowDuringAnEditTellsNobody)
{
    Start(QStringLiteral("F2"), 1);
    ASSERT_TRUE(list->IsEditing());
    dialog.reset();
    EXPECT_TRUE(owner.ends.empty());
}

TEST_F(EditListTest, PaintsSelectionAndReadOnlyEntriesApart)
{
    list->SetCurSel(1);
    const QImage img = list->viewport()->grab().toImage();
    auto ground = [&](int row) {
        const QRect r = list->visualItemRect(list->item(row));
        return img.pixelColor(r.right() - 2, r.center().y());  // clear of the text
    };
    const QPalette pal = list->palette();
    EXPECT_EQ(ground(1), pal.color(QPalette::Active, QPalette::Highlight));
    EXPECT_EQ(ground(2), pal.color(QPalette::Base));
    EXPECT_NE(ground(0), ground(2));  // read-only rows stand out
    EXPECT_NE(ground(0), ground(1));
    EXPECT_EQ(ground(0), ground(3));
}

}  // namespace

// A name cut at the list's width shows whole as a tooltip; a name that fits shows none.
TEST_F(EditListTest, CutNamesShowWholeAsTooltip)
{
    const QString longName = QStringLiteral("一位名字非常非常非常非常非常非常长的借款人");
    const int row = list->AddString(longName);
    struct Case {
        int row;
        QString tip;
    } cases[] = {{row, longName}, {1, QString()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        QToolTip::hideText();
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));
        list->scrollToItem(list->item(c.row));
        const QPoint at = Center(c.row);
        QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &help);
        EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), c.tip);
    }
    QToolTip::hideText();
}
