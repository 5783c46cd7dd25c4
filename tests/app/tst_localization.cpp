// Every kind of dialog the program shows speaks Chinese whatever the system's locale (CMake runs
// this test under several): Qt's own dialogs, the calendar, the file lists and our message boxes.
#include "DateDlg_Dem.h"
#include "FileDialogs.h"
#include "LoanEditDlg.h"
#include "Localization.h"
#include "MainWindow.h"
#include "MessageBoxes.h"
#include "PVVariant.h"
#include "TestSupport.h"
#include "UserPrompt.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QTreeView>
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
    // Removing the mnemonic first keeps translated buttons from being reported: 打开(&O) becomes 打开,
    // while &Open becomes Open and is found. At least two letters in a row are needed, so a lone
    // letter passes.
    static const QRegularExpression mnemonic(QStringLiteral("\\(&.\\)|&"));
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]{2,}"));
    QStringList found;
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>()) {
        QString text = b->text();
        text.remove(mnemonic);
        // isVisibleTo asks whether the button would show with its dialog, so buttons that Qt
        // creates but keeps hidden are ignored. The unstripped text is reported, which makes it
        // easier to find in the sources.
        if (b->isVisibleTo(dialog) && text.contains(latin))
            found << b->text();
    }
    return found;
}

// Runs of Latin letters in text that are not unit symbols or names the program's own texts use.
QStringList EnglishWords(const QString& text)
{
    // Digits and punctuation end a run, so SQLite3 yields SQLite and UTF-8 yields UTF, both of
    // which are allowed. The comparison with the list is case-sensitive, so a lower-case kb would
    // be reported.
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    static const QStringList allowed = {QStringLiteral("KB"), QStringLiteral("MB"), QStringLiteral("GB"),
                                        QStringLiteral("SQLite"), QStringLiteral("Excel"), QStringLiteral("CSV"),
                                        QStringLiteral("UTF")};
    QStringList found;
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QString w = it.next().captured();
        if (!allowed.contains(w))
            found << w;
    }
    return found;
}

// Qt's English texts that could stand in a name or a path, where other Latin letters may be.
QStringList QtEnglishTexts(const QString& text)
{
    // The word boundaries make this match whole words only: May is found but Mayor is not. Case is
    // ignored, so a path containing a folder named home is reported as well.
    static const QRegularExpression english(
        QStringLiteral("\\b(Computer|Folder|Drive|Desktop|Home|Documents|bytes?|KiB|MiB|Jan|Feb|Mar|Apr|May|Jun|Jul|"
                       "Aug|Sep|Oct|Nov|Dec|Mon|Tue|Wed|Thu|Fri|Sat|Sun)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList found;
    for (auto it = english.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    return found;
}

// What a dialog shows that Qt wrote: labels, buttons and their tips, menu entries, list headers.
QStringList QtTextsOf(QWidget* dialog)
{
    QStringList texts;
    // Unlike EnglishButtons, this takes hidden widgets too, so texts that appear only in another
    // state of the dialog are checked as well.
    for (QLabel* l : dialog->findChildren<QLabel*>())
        texts << l->text();
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
        texts << b->text() << b->toolTip();
    for (QAction* a : dialog->findChildren<QAction*>())
        texts << a->text() << a->toolTip();
    for (QAbstractItemView* v : dialog->findChildren<QAbstractItemView*>()) {
        // A view may have no model set. The column count is asked for at the view's root index,
        // because in a tree model it can differ from one parent to another.
        if (QAbstractItemModel* m = v->model())
            for (int c = 0; c < m->columnCount(v->rootIndex()); ++c)
                texts << m->headerData(c, Qt::Horizontal).toString();
    }
    // An empty QString equals a null one, so this removes both kinds and leaves just the texts
    // worth checking.
    texts.removeAll(QString());
    return texts;
}

class Localization : public ::testing::Test {
protected:
    // The locale and the translations belong to the whole process, so one call before the first
    // test of the suite is enough. A failed ASSERT here points to the package that provides Qt's
    // translations.
    static void SetUpTestSuite() { ASSERT_TRUE(UseChineseLocale()) << "qt6-translations-l10n missing"; }
};

// A folder as a household keeps it: a ledger, a backup folder, an export and a note.
struct HouseholdFolder {
    TestDir dir;
    HouseholdFolder()
    {
        MakeTestDatabase(dir.file(QStringLiteral("账本.pvd")));
        QDir(dir.path()).mkdir(QStringLiteral("备份"));
        // The line is 14 bytes in UTF-8, four Chinese characters of three bytes each plus a comma
        // and a newline. Repeated 300 times it gives 4200 bytes, which is 4.10 KB in the file
        // list.
        QFile csv(dir.file(QStringLiteral("导出.csv")));
        if (csv.open(QIODevice::WriteOnly))
            csv.write(QByteArray("日期,金额\n").repeated(300));
        // Ten bytes keep this file below 1024, so its size is listed in bytes and not in KB.
        QFile note(dir.file(QStringLiteral("说明.txt")));
        if (note.open(QIODevice::WriteOnly))
            note.write("0123456789");
    }
};

// Runs open(), which opens a modal file dialog, and hands that dialog, its list of rows loaded, to look;
// then cancels it. The dialog is opened in detail view, as the user switches to it.
void WithFileDialog(const std::function<void()>& open, int rows, const std::function<void(QFileDialog&)>& look)
{
    // open() blocks in the dialog's own event loop, so a timer set up beforehand has to find the
    // dialog from inside that loop.
    bool seen = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // Before the dialog is up there is nothing to do and the timer simply fires again. The
        // flag prevents a second run, since the wait below processes events while the first is
        // still active.
        if (!dialog || seen)
            return;
        seen = true;
        poll.stop();
        dialog->setViewMode(QFileDialog::Detail);
        // treeView is the object name of the detail list in Qt's own file dialog; a native dialog
        // would have no such child.
        auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        // Qt's file system model fills in the background, so the rows arrive some time after the
        // dialog opens. Reading them earlier would give a short or empty list.
        EXPECT_TRUE(tree && QTest::qWaitFor([&] { return tree->model()->rowCount(tree->rootIndex()) >= rows; }));
        look(*dialog);
        // Without this, open() would never return and the test would hang in the modal loop.
        dialog->reject();
    });
    poll.start();
    open();
    // Also catches an open() that returned without showing a file dialog, in which case look was
    // never called.
    EXPECT_TRUE(seen) << "no file dialog opened";
}

// The texts of the file list's size, type and date columns, row by row, with the file's name.
QStringList FileListTexts(QFileDialog& dialog)
{
    // Each row becomes a single string such as 说明.txt | 10 字节 | 纯文本文档 followed by the date, so one
    // regular expression can check all columns together. Without a tree the list is empty, and the
    // expected rows then fail to match.
    QStringList rows;
    auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!tree)
        return rows;
    const QAbstractItemModel* m = tree->model();
    for (int r = 0; r < m->rowCount(tree->rootIndex()); ++r) {
        QStringList cells;
        for (int c = 0; c < m->columnCount(tree->rootIndex()); ++c)
            cells << m->index(r, c, tree->rootIndex()).data().toString();
        rows << cells.join(QStringLiteral(" | "));
    }
    return rows;
}

void ExpectChineseFileDialog(QFileDialog& dialog, const QStringList& expectedRows)
{
    // The searches below look for Qt widgets, which exist only when Qt draws the dialog itself.
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
    for (const QString& t : QtTextsOf(&dialog))
        EXPECT_EQ(EnglishWords(t), QStringList()) << t.toStdString();
    // The places list and the folder box hold paths; Qt's names in them must be Chinese.
    for (QComboBox* box : dialog.findChildren<QComboBox*>())
        for (int i = 0; i < box->count(); ++i)
            EXPECT_EQ(QtEnglishTexts(box->itemText(i)), QStringList()) << box->itemText(i).toStdString();
    // These items may hold the user's own folder names, where Latin letters are legitimate, so the
    // narrower QtEnglishTexts is used and not EnglishWords. The model is tested in the loop
    // condition because a view can be without one.
    for (QAbstractItemView* v : dialog.findChildren<QAbstractItemView*>()) {
        const QAbstractItemModel* m = v->model();
        for (int r = 0; m && r < m->rowCount(); ++r)
            EXPECT_EQ(QtEnglishTexts(m->index(r, 0).data().toString()), QStringList())
                << m->index(r, 0).data().toString().toStdString();
    }
    const QStringList rows = FileListTexts(dialog);
    // Section 1 onwards leaves out the first column, the file name, where an extension such as pvd
    // would count as English.
    for (const QString& row : rows)
        EXPECT_EQ(EnglishWords(row.section(QStringLiteral(" | "), 1)), QStringList()) << row.toStdString();
    // Each pattern must match exactly one row, so both a missing and a doubled entry fail. The
    // order of the rows does not matter.
    for (const QString& expected : expectedRows) {
        const QRegularExpression pattern(expected);
        EXPECT_TRUE(rows.filter(pattern).size() == 1) << expected.toStdString() << "\n"
                                                       << rows.join(QLatin1Char('\n')).toStdString();
    }
}

// Size, type and date of each entry of HouseholdFolder as the lists show them; the ledger's
// dialog lists the folder and the ledger only.
const QStringList kLedgerRows = {
    QStringLiteral("^备份 \\|  \\| 文件夹 \\| \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d$"),
    QStringLiteral("^账本\\.pvd \\| \\d+\\.\\d\\d KB \\| SQLite3? 数据库 \\| \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d$"),
};
// Built from kLedgerRows, which is initialized first because it is defined earlier in the same
// source file. The two added patterns end after the type column and leave the date open.
const QStringList kAllRows = kLedgerRows + QStringList{
    QStringLiteral("^导出\\.csv \\| 4\\.\\d\\d KB \\| CSV 文档 \\| "),
    QStringLiteral("^说明\\.txt \\| 10 字节 \\| 纯文本文档 \\| "),
};
}  // namespace

TEST_F(Localization, ProgramLocaleIsChineseWhateverTheSystemsIs)
{
    EXPECT_EQ(QLocale().language(), QLocale::Chinese);
    // On a system in another language the program must choose Simplified Chinese for China. On a
    // Chinese system of whatever region or script, its locale has to be left as it is.
    if (QLocale::system().language() != QLocale::Chinese) {
        EXPECT_EQ(QLocale().script(), QLocale::SimplifiedChineseScript);
        EXPECT_EQ(QLocale().territory(), QLocale::China);
    } else {
        EXPECT_EQ(QLocale(), QLocale::system());  // a Chinese user's own choice is kept
    }
    EXPECT_TRUE(UseChineseLocale());  // a second call changes nothing
    EXPECT_EQ(QLocale().language(), QLocale::Chinese);
    // Shows that Qt's translations are loaded, which setting the locale alone would not do.
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "&Open"), QStringLiteral("打开(&O)"));
}

TEST_F(Localization, DatePickersShowAChineseCalendar)
{
    QWidget host;
    CDateDlg_Dem pane;
    ASSERT_TRUE(pane.Create(&host));
    pane.resize(200, 100);
    pane.show();
    struct Case {
        const char* name;
        std::function<std::unique_ptr<QDateEdit>()> make;
    } cases[] = {
        {"loan editor", [] { return std::unique_ptr<QDateEdit>(std::make_unique<CDatePicker>()); }},
        // Qt's own format: the condition control, the opening balance and the bookkeeping pickers.
        {"plain", [] {
             auto d = std::make_unique<QDateEdit>();
             d->setCalendarPopup(true);
             return d;
         }},
    };
    // These are plain pointers: the pane owns the first picker and made owns the others. They stay
    // valid while made grows, because moving a unique_ptr does not move the object it points to.
    std::vector<QDateEdit*> pickers = {&pane.StartPicker()};
    std::vector<std::unique_ptr<QDateEdit>> made;
    for (const Case& c : cases)
        pickers.push_back(made.emplace_back(c.make()).get());
    for (QDateEdit* picker : pickers) {
        SCOPED_TRACE(picker->metaObject()->className());
        // A December date makes an untranslated month visible: the calendar has to contain 十二月,
        // and an English month name in the picker's text would be caught.
        picker->setDate(QDate(2026, 12, 25));
        picker->window()->show();
        // The click below is aimed by position, so the window has to be on screen and laid out
        // first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(picker->window()));
        EXPECT_EQ(EnglishWords(picker->text()), QStringList()) << picker->text().toStdString();
        // A click on the drop-down arrow, as the user opens it.
        QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(picker->width() - 4, picker->height() / 2));
        QCalendarWidget* calendar = picker->calendarWidget();
        ASSERT_TRUE(calendar);
        ASSERT_TRUE(QTest::qWaitFor([&] { return calendar->isVisible(); })) << "the calendar did not open";
        QStringList texts = QtTextsOf(calendar);  // the month menu's entries among them
        auto* view = calendar->findChild<QAbstractItemView*>();
        ASSERT_TRUE(view);
        // The calendar's grid holds the weekday names as ordinary cells beside the day numbers, so
        // reading the cells also checks 周一 and the other headings. Tooltips are collected along
        // with them.
        for (int r = 0; r < view->model()->rowCount(); ++r)
            for (int c = 0; c < view->model()->columnCount(); ++c)
                texts << view->model()->index(r, c).data().toString()
                      << view->model()->index(r, c).data(Qt::ToolTipRole).toString();
        texts.removeAll(QString());
        EXPECT_TRUE(texts.contains(QStringLiteral("十二月"))) << texts.join(QLatin1Char(',')).toStdString();
        EXPECT_TRUE(texts.contains(QStringLiteral("周一"))) << texts.join(QLatin1Char(',')).toStdString();
        for (const QString& t : texts)
            EXPECT_EQ(EnglishWords(t), QStringList()) << t.toStdString();
        // The popup is a window of its own and has to be hidden separately, otherwise it could
        // take the click meant for the next picker.
        calendar->window()->hide();
        picker->window()->hide();
    }
}

TEST_F(Localization, OpenDatabaseDialogListsFilesInChinese)
{
    HouseholdFolder folder;
    MainWindow w;
    ASSERT_TRUE(w.OpenStartupDatabase(folder.dir.file(QStringLiteral("账本.pvd"))));
    // The menu entry is found by its Chinese text, so the test also fails if that text changes.
    QAction* open = nullptr;
    for (QAction* a : w.findChildren<QAction*>())
        if (a->text() == QStringLiteral("打开数据库…"))
            open = a;
    ASSERT_TRUE(open);
    // The row count passed is 2, the backup folder and the ledger; the dialog's filter hides the
    // CSV and text files.
    WithFileDialog([&] { open->trigger(); }, kLedgerRows.size(),
                   [&](QFileDialog& dialog) {
                       EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
                       ExpectChineseFileDialog(dialog, kLedgerRows);
                   });
    // The modules go while the connection is still there, and the connection goes before the
    // folder. The folder was declared first, so it is deleted after the window.
    w.DestroyModules();
    PVGetVariant().m_pConnection.reset();
}

TEST_F(Localization, SaveDialogListsFilesInChinese)
{
    // The export's question, as the grids' export asks it.
    HouseholdFolder folder;
    // Goes in as the preselected filter and must be one of those offered. With all files chosen,
    // all four entries of the folder are listed; the Excel filter would hide the three files.
    QString selected = QStringLiteral("所有文件 (*)");
    WithFileDialog(
        [&] {
            AskSaveFileName(nullptr, QStringLiteral("导出"), folder.dir.file(QStringLiteral("借贷.xlsx")),
                            QStringLiteral("Excel 工作簿 (*.xlsx);;CSV 文件，UTF-8 (*.csv);;所有文件 (*)"), &selected);
        },
        kAllRows.size(),
        [&](QFileDialog& dialog) {
            EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
            EXPECT_EQ(dialog.selectedNameFilter(), QStringLiteral("所有文件 (*)"));
            ExpectChineseFileDialog(dialog, kAllRows);
        });
}

TEST(FileSizeText, BytesThenBinaryUnits)
{
    // This test is outside the Localization fixture, so it sets the default locale itself and does
    // not depend on which tests ran before.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // The unit changes at 1024: 1023 stays in bytes and 1024 becomes 1.00 KB. 10675000 divided by
    // 1048576 is 10.18 MB. The casts to qint64 are needed because 3 << 30 does not fit in a 32-bit
    // int.
    const struct {
        qint64 bytes;
        const char* shown;
    } cases[] = {
        {0, "0 字节"}, {1023, "1023 字节"}, {1024, "1.00 KB"}, {8192, "8.00 KB"},
        {10675000, "10.18 MB"}, {qint64(3) << 30, "3.00 GB"}, {qint64(5) << 40, "5.00 TB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileSizeText(c.bytes), QString::fromUtf8(c.shown)) << c.bytes;
}

TEST_F(Localization, QtDialogsHaveNoEnglishButtons)
{
    // Declared ahead of the cases because two of them hand its address to a dialog, so it has to
    // outlive both.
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
        // show() returns at once where exec() would block. Processing the pending events then lets
        // the dialog finish setting itself up before its buttons are read.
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
        // Run after show(), on the buttons that are visible in the box.
        const QStringList english = EnglishButtons(box.get());
        QStringList seen;
        for (QAbstractButton* b : box->findChildren<QAbstractButton*>())
            seen << b->text();
        EXPECT_EQ(english, QStringList());
        // Tests for presence, not position, because Qt orders message box buttons by platform.
        for (const QString& t : c.texts)
            EXPECT_TRUE(seen.contains(t)) << seen.join(QLatin1Char(',')).toStdString();
    }
}

TEST(LocalizeSystemPhrases, CommonFailuresInChineseDetailKept)
{
    // A known phrase is replaced where it stands inside a longer text, so the quoted path before
    // it survives. A message with no known phrase, such as the SQL syntax error, comes back
    // unchanged.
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
