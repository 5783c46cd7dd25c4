// Base data kept the way a user keeps it: the real pvhost on a fresh database in a real X server,
// an account added through 工具 › 帐户… and a sub-category through 工具 › 收支类别…, then a loan
// posted on the new account, all with keys; the database read back with pvledger. Each dialog is
// photographed into the build folder for a look by eye.
#include "XSession.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One long session in a single test, where later stages build on earlier ones: the loan is posted
// on the account that the first dialog added. Windows are found by title pattern, focused and then
// sent keys, so the order of focus, keys and waits matters throughout. The host is a separate
// process, so a save counts as done when its dialog has gone and, for the account and the loan,
// when pvledger can read the new row. Screenshots are optional and do not affect the result. The
// closing checks run after the host has quit.
void Photograph(const QString& display, const QString& name)
{
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("import"));
    if (exe.isEmpty())
        return;
    QDir().mkpath(QStringLiteral(PV_SHOTS_DIR));
    Tool(display, exe, {QStringLiteral("-display"), display, QStringLiteral("-window"), QStringLiteral("root"),
                        QStringLiteral(PV_SHOTS_DIR "/") + name + QStringLiteral(".png")});
}

// Opens a 工具 menu item (its mnemonic) until the window titled title shows.
QString OpenFromTools(const XDo& xdo, const QString& main, const QString& key, const QString& title)
{
    // Stays empty when three tries of up to 5 seconds each find nothing; the caller must test for
    // that. The title is a pattern, so callers anchor it: "^帐户$" does not match "添加帐户".
    QString window;
    for (int attempt = 0; attempt < 3 && window.isEmpty(); ++attempt) {
        xdo.Focus(main);
        xdo.Keys({QStringLiteral("alt+t")});
        // Gives the menu time to open. Sent at once, the mnemonic could reach the main window
        // instead.
        QThread::msleep(300);
        xdo.Keys({key});
        window = xdo.WaitFor(title, 5000);
    }
    return window;
}

TEST(BaseDataEndToEnd, AnAccountAndASubCategoryAddedByKeysCarryALoan)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool is not installed";
    XServer x;
    if (!x.Start())
        GTEST_SKIP() << "no Xvfb";
    const XDo xdo(x.Display());

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The test does not create this file. The host makes it under its settings folder, and
    // pvledger then reads the same path.
    const QString db = dir.filePath(QStringLiteral("Data/Default.pvd"));
    // Declared after the X server and the folder, so it is destroyed before either of them, even
    // when an assertion leaves the test early.
    RunningHost run(x.Display(), QStringLiteral(PVHOST_PATH), {QStringLiteral("--settings-dir"), dir.path()});
    ASSERT_TRUE(run.Started());
    QProcess& host = run.Process();

    const QString main = xdo.WaitFor(QStringLiteral("Default\\.pvd"));
    ASSERT_FALSE(main.isEmpty()) << "main window not found";

    // 工具 › 帐户…: Insert opens the editor in the name; Tab to the number, Tab to the kind.
    const QString accounts = OpenFromTools(xdo, main, QStringLiteral("a"), QStringLiteral("^帐户$"));
    ASSERT_FALSE(accounts.isEmpty()) << "the account list did not open";
    xdo.Focus(accounts);
    xdo.Keys({QStringLiteral("Insert")});
    const QString accountEditor = xdo.WaitFor(QStringLiteral("^添加帐户$"));
    ASSERT_FALSE(accountEditor.isEmpty()) << "the account editor did not open";
    xdo.Focus(accountEditor);
    xdo.Type(QStringLiteral("零钱包"));
    xdo.Keys({QStringLiteral("Tab")});
    xdo.Type(QStringLiteral("6222"));
    xdo.Keys({QStringLiteral("Tab"), QStringLiteral("Down"), QStringLiteral("Down")});  // 现金类
    Photograph(x.Display(), QStringLiteral("account-editor"));
    xdo.Keys({QStringLiteral("Return")});
    ASSERT_TRUE(xdo.WaitGone(QStringLiteral("^添加帐户$")));
    // A closed dialog does not prove that another process can read the row yet, so the list is
    // read again until the name appears.
    ASSERT_TRUE(PollUntil(
        [&] { return RunLedger({QStringLiteral("account"), QStringLiteral("list"), db}).out.contains(QStringLiteral("零钱包")); }));
    Photograph(x.Display(), QStringLiteral("accounts"));
    // The keys last went to the editor, which is gone; the list needs the focus again before
    // Escape can close it.
    xdo.Focus(accounts);
    xdo.Keys({QStringLiteral("Escape")});
    ASSERT_TRUE(xdo.WaitGone(QStringLiteral("^帐户$")));

    // 工具 › 收支类别…: Down to the first income category, Alt+B adds a sub-category under it.
    const QString categories = OpenFromTools(xdo, main, QStringLiteral("k"), QStringLiteral("^收支类别$"));
    ASSERT_FALSE(categories.isEmpty()) << "the category list did not open";
    xdo.Focus(categories);
    // The selection decides the parent of the new sub-category, so this key must come before
    // Alt+B.
    xdo.Keys({QStringLiteral("Down")});
    xdo.Keys({QStringLiteral("alt+b")});
    const QString subEditor = xdo.WaitFor(QStringLiteral("^添加子类别$"));
    ASSERT_FALSE(subEditor.isEmpty()) << "the sub-category editor did not open";
    xdo.Focus(subEditor);
    xdo.Type(QStringLiteral("年终奖"));
    Photograph(x.Display(), QStringLiteral("subcategory-editor"));
    xdo.Keys({QStringLiteral("Return")});
    ASSERT_TRUE(xdo.WaitGone(QStringLiteral("^添加子类别$")));
    Photograph(x.Display(), QStringLiteral("categories"));
    xdo.Focus(categories);
    xdo.Keys({QStringLiteral("Escape")});
    ASSERT_TRUE(xdo.WaitGone(QStringLiteral("^收支类别$")));

    // A loan on the new account, the second in the editor's list.
    QString editor;
    for (int attempt = 0; attempt < 3 && editor.isEmpty(); ++attempt) {
        xdo.Focus(main);
        xdo.Keys({QStringLiteral("alt+a")});
        editor = xdo.WaitFor(QStringLiteral("^借贷$"), 5000);
    }
    ASSERT_FALSE(editor.isEmpty()) << "the loan editor did not open";
    xdo.Focus(editor);
    // The values reach their fields by counting Tabs. A field added to or moved in the editor's
    // tab order sends the later values to the wrong place.
    xdo.Keys({QStringLiteral("Tab"), QStringLiteral("Tab")});
    xdo.Type(QStringLiteral("80"));
    xdo.Keys({QStringLiteral("Tab"), QStringLiteral("Tab")});
    xdo.Type(QStringLiteral("李四"));
    // One Down moves from the first account to 零钱包; the account cell checked at the end confirms
    // the choice.
    xdo.Keys({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Down")});
    Photograph(x.Display(), QStringLiteral("loan-editor"));
    xdo.Keys({QStringLiteral("Tab")});
    xdo.Type(QStringLiteral("e2e"));
    xdo.Keys({QStringLiteral("Return")});
    // The new account has no records, so saving the loan first asks for its opening amount. The
    // loan editor is expected to close after the answer, hence the wait for it comes later.
    const QString opening = xdo.WaitFor(QStringLiteral("^开户金额$"));
    ASSERT_FALSE(opening.isEmpty()) << "no opening question";
    xdo.Focus(opening);
    xdo.Type(QStringLiteral("500"));
    xdo.Keys({QStringLiteral("Return")});
    ASSERT_TRUE(xdo.WaitGone(QStringLiteral("^借贷$")));
    ASSERT_TRUE(PollUntil([&] { return RunLedger({QStringLiteral("loans"), db}).out.contains(QStringLiteral("李四")); }));
    Photograph(x.Display(), QStringLiteral("loans"));

    // Ctrl+Q is repeated in case a key press is lost. waitForFinished also lets QProcess notice
    // the exit, as no event loop runs here.
    for (int attempt = 0; attempt < 3 && host.state() == QProcess::Running; ++attempt) {
        xdo.Focus(main);
        xdo.Keys({QStringLiteral("ctrl+q")});
        host.waitForFinished(5000);
    }
    // Must hold before the next line: an exit code means nothing while the process runs.
    ASSERT_EQ(host.state(), QProcess::NotRunning) << "pvhost did not quit on Ctrl+Q";
    EXPECT_EQ(host.exitCode(), 0);

    const Ledger accountList = RunLedger({QStringLiteral("account"), QStringLiteral("list"), db});
    EXPECT_EQ(accountList.rc, 0);
    const QStringList rows = accountList.out.split(QLatin1Char('\n'));
    // One account that a fresh database already has, plus the new one. A trailing newline in the
    // output would count as a third, empty row.
    ASSERT_EQ(rows.size(), 2) << accountList.out.toStdString();
    // Skips column 0 and compares columns 1 to 3: name, number and kind.
    EXPECT_EQ(rows[1].split(QLatin1Char('\t')).mid(1, 3),
              (QStringList{QStringLiteral("零钱包"), QStringLiteral("6222"), QStringLiteral("现金类")}))
        << rows[1].toStdString();

    const Ledger subs = RunLedger({QStringLiteral("subcategory"), QStringLiteral("list"), db});
    EXPECT_EQ(subs.rc, 0);
    EXPECT_TRUE(subs.out.contains(QStringLiteral("年终奖"))) << subs.out.toStdString();

    const Ledger loans = RunLedger({QStringLiteral("loans"), db});
    EXPECT_EQ(loans.rc, 0);
    const QStringList cells = loans.out.section(QLatin1Char('\n'), 0, 0).split(QLatin1Char('\t'));
    // Guards the indexing below, which reaches cell 7. The typed 80 comes back formatted as
    // ¥80.00.
    ASSERT_EQ(cells.size(), 9) << loans.out.toStdString();
    EXPECT_EQ(cells[2], QStringLiteral("李四"));
    EXPECT_EQ(cells[3], QStringLiteral("¥80.00"));
    EXPECT_EQ(cells[7], QStringLiteral("零钱包"));

    const Ledger check = RunLedger({QStringLiteral("check"), db});
    EXPECT_EQ(check.rc, 0) << check.out.toStdString();
    EXPECT_TRUE(check.out.contains(QStringLiteral("2 条收支记录"))) << check.out.toStdString();  // opening, loan
}

}  // namespace
