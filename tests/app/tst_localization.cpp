// Every kind of dialog the program shows speaks Chinese: Qt's own dialogs and our message boxes.
#include "Localization.h"
#include "MessageBoxes.h"
#include "TestSupport.h"
#include "UserPrompt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QMessageBox>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {
// Button texts with Latin letters, mnemonics such as "(&P)" and "&" taken out first.
QStringList EnglishButtons(QWidget* dialog)
{
    static const QRegularExpression mnemonic(QStringLiteral("\\(&.\\)|&"));
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]{2,}"));
    QStringList found;
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>()) {
        QString text = b->text();
        text.remove(mnemonic);
        if (b->isVisibleTo(dialog) && text.contains(latin))
            found << b->text();
    }
    return found;
}

class Localization : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(InstallQtChineseTranslations()) << "qt6-translations-l10n missing"; }
};
}  // namespace

TEST_F(Localization, QtDialogsHaveNoEnglishButtons)
{
    QPrinter printer;
    struct Case {
        const char* name;
        std::function<std::unique_ptr<QWidget>()> make;
    } cases[] = {
        {"save file", [] {
             auto d = std::make_unique<QFileDialog>(nullptr, QStringLiteral("导出"));
             d->setOption(QFileDialog::DontUseNativeDialog);
             d->setAcceptMode(QFileDialog::AcceptSave);
             return std::unique_ptr<QWidget>(std::move(d));
         }},
        {"open file", [] {
             auto d = std::make_unique<QFileDialog>(nullptr, QStringLiteral("打开数据库"));
             d->setOption(QFileDialog::DontUseNativeDialog);
             d->setFileMode(QFileDialog::ExistingFile);
             return std::unique_ptr<QWidget>(std::move(d));
         }},
        {"print", [&] { return std::unique_ptr<QWidget>(std::make_unique<QPrintDialog>(&printer)); }},
        {"print preview", [&] { return std::unique_ptr<QWidget>(std::make_unique<QPrintPreviewDialog>(&printer)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QWidget> dialog = c.make();
        dialog->show();
        QApplication::processEvents();
        EXPECT_EQ(EnglishButtons(dialog.get()), QStringList());
        dialog->close();
    }
}

TEST_F(Localization, MessageBoxButtonsAreChinese)
{
    struct Case {
        MsgButtons buttons;
        QStringList texts;
    } cases[] = {
        {MsgButtons::Ok, {QStringLiteral("确定")}},
        {MsgButtons::OkCancel, {QStringLiteral("确定"), QStringLiteral("取消")}},
        {MsgButtons::YesNo, {QStringLiteral("是"), QStringLiteral("否")}},
        {MsgButtons::YesNoCancel, {QStringLiteral("是"), QStringLiteral("否"), QStringLiteral("取消")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texts.join(QLatin1Char('/')).toStdString());
        const auto box = MakeMessageBox(nullptr, QStringLiteral("测试"), MsgIcon::Question, c.buttons);
        box->show();
        const QStringList english = EnglishButtons(box.get());
        QStringList seen;
        for (QAbstractButton* b : box->findChildren<QAbstractButton*>())
            seen << b->text();
        EXPECT_EQ(english, QStringList());
        for (const QString& t : c.texts)
            EXPECT_TRUE(seen.contains(t)) << seen.join(QLatin1Char(',')).toStdString();
    }
}

TEST(LocalizeSystemPhrases, CommonFailuresInChineseDetailKept)
{
    struct Case {
        QString system, shown;
    } cases[] = {
        {"No such file or directory", "文件或文件夹不存在"},
        {"Permission denied", "没有访问权限"},
        {"No space left on device", "磁盘空间已满"},
        {"file is not a database", "这不是数据库文件"},
        {"database is locked", "数据库正被另一个程序使用（已锁定）"},
        {"“/tmp/a.pvd”：unable to open database file", "“/tmp/a.pvd”：无法打开数据库文件"},
        {"near \"x\": syntax error", "near \"x\": syntax error"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LocalizeSystemPhrases(c.system), c.shown) << c.system.toStdString();
}
