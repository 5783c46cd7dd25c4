// pvledger's reads as a real program: Ctrl+C and --timeout stop a query that would run forever,
// hostile conditions and files are refused in bounded time with one Chinese line, and a database
// whose loan view never ends does not hang loans, repayments or info.
#include "DemandFixture.h"

#include "DbEngine.h"
#include "DemoLedger.h"
#include "SchemeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <csignal>
#include <sys/stat.h>

namespace {
const char* const kEndless = "(WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM r) SELECT count(*) FROM r)>0";

struct CliRun {
    int code = -1;  // -2: it crashed or was killed
    QString out, err;
    qint64 ms = 0;
};

// pvledger args; with interruptAfterMs, SIGINT is sent once it has run that long.
CliRun Pvledger(const QStringList& args, int interruptAfterMs = -1)
{
    QProcess p;
    p.setProgram(QCoreApplication::applicationDirPath() + "/pvledger");
    p.setArguments(args);
    QElapsedTimer t;
    t.start();
    p.start();
    EXPECT_TRUE(p.waitForStarted());
    if (interruptAfterMs >= 0) {
        p.waitForFinished(interruptAfterMs);
        if (p.state() != QProcess::NotRunning)
            ::kill(pid_t(p.processId()), SIGINT);
    }
    if (p.state() != QProcess::NotRunning && !p.waitForFinished(60000)) {
        ADD_FAILURE() << "still running: " << args.join(' ').toStdString();
        p.kill();
        p.waitForFinished();
    }
    CliRun r;
    r.ms = t.elapsed();
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

class InterruptCli : public ::testing::Test {
protected:
    TestDir dir;
    QString db = TestLedgerName(dir.file("demo.pvd"));
    void SetUp() override { MakeDemoLedger(db, 300); }
    QByteArray Bytes() const { return TestDatabaseBytes(db); }
    static QStringList Lines(const QString& text) { return text.split('\n', Qt::SkipEmptyParts); }
};
}  // namespace

TEST_F(InterruptCli, CtrlCAndTheTimeLimitStopAnEndlessQuery)
{
    const QByteArray before = Bytes();
    CliRun r = Pvledger({"query", db, kEndless}, 700);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(Lines(r.err), QStringList{QStringLiteral("查询已中断（Ctrl+C）。")});
    EXPECT_TRUE(r.out.isEmpty());

    r = Pvledger({"query", db, kEndless, "--timeout", "0.5"});
    EXPECT_EQ(r.code, 1);
    EXPECT_GE(r.ms, 500);
    EXPECT_EQ(Lines(r.err), QStringList{QStringLiteral("数据库“%1”：查询超过了 0.5 秒的时限，已停止。")
                                            .arg(IsServerDatabaseName(db) ? DatabaseDisplayName(db) : db)});

    // The limit does not cut a query that ends in time; a wrong limit is a wrong command line.
    r = Pvledger({"query", db, "nInOut<0", "--timeout", "60", "--sort", "1028"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    for (const char* bad : {"0", "-1", "x", "nan"}) {
        r = Pvledger({"query", db, "1", "--timeout", bad});
        EXPECT_EQ(r.code, 2) << bad;
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("--timeout 的秒数“%1”无效").arg(bad))) << r.err.toStdString();
    }
    r = Pvledger({"query", db, "1", "--timeout"});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("选项 --timeout 缺少值"))) << r.err.toStdString();
    EXPECT_EQ(Bytes(), before);
}

// A hostile or wrong condition: one line naming it, its reason in Chinese, status 1, in bounded time.
TEST_F(InterruptCli, HostileAndWrongConditionsAreRefusedInChinese)
{
    const QByteArray before = Bytes();
    const struct {
        const char* condition;
        const char* reason;
        // On the server: its reason where it differs (the file's functions are not there; names
        // as the server folds them), or "" for a case not tried there. The storage cap holds there
        // through temp_file_limit, which the test server's role may set.
        const char* serverReason;
    } cases[] = {
        {"length(randomblob(1e9))>0", "查询中的一个值超过了 16 MB 的上限，已停止。", "没有这个函数，或函数的参数类型不对：randomblob(numeric)。"},
        {"length(zeroblob(9000000)||zeroblob(9000000))>0", "查询中的一个值超过了 16 MB 的上限，已停止。",
         "没有这个函数，或函数的参数类型不对：zeroblob(integer)。"},
        {"InOut.nID IN (WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM r) SELECT x FROM r)",
         "查询需要的临时空间超过了", "查询需要的临时空间超过了"},
        {"nID=1", "列名不明确，几个表都有这一列（请在列名前写上表名，如 InOut.）：nID。",
         "列名不明确，几个表都有这一列（请在列名前写上表名，如 InOut.）：nid。"},
        {"load_extension('x')", "不允许的操作（例如加载扩展）。", "没有这个函数，或函数的参数类型不对：load_extension(unknown)。"},
        {"nNoSuch=1", "没有这一列：nNoSuch。", "没有这一列：nnosuch。"},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.condition);
        if (TestOnServer() && c.serverReason && !*c.serverReason)
            continue;
        if (TestOnServer() && c.serverReason)
            c.reason = c.serverReason;
        const CliRun r = Pvledger({"query", db, c.condition});
        EXPECT_EQ(r.code, 1);
        EXPECT_LT(r.ms, 60000);
        const QStringList lines = Lines(r.err);
        ASSERT_EQ(lines.size(), 1) << r.err.toStdString();
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("查询条件“%1”无效：%2").arg(c.condition, c.reason)))
            << lines[0].toStdString();
    }
    EXPECT_EQ(Bytes(), before);
}

// Scheme files are read only when they are regular files of a bounded size.
TEST_F(InterruptCli, SchemeFilesThatAreNoRegularFilesAreRefused)
{
    const QString fifo = dir.file("pipe.dem");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString folder = dir.file("folder.dem");
    ASSERT_TRUE(QDir().mkpath(folder));
    const struct {
        QString path;
        QString reason;
    } cases[] = {
        {QStringLiteral("/dev/zero"), QStringLiteral("这不是一个普通文件（而是设备、管道或套接字），不会读取。")},
        {fifo, QStringLiteral("这不是一个普通文件（而是设备、管道或套接字），不会读取。")},
        {folder, QStringLiteral("这是一个文件夹，不是文件。")},
        {dir.file("missing.dem"), QStringLiteral("文件不存在。")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const CliRun r = Pvledger({"query", db, "--scheme", c.path});
        EXPECT_EQ(r.code, 1);
        EXPECT_LT(r.ms, 30000);
        const QStringList lines = Lines(r.err);
        ASSERT_EQ(lines.size(), 1) << r.err.toStdString();
        EXPECT_TRUE(lines[0].endsWith(c.reason)) << lines[0].toStdString();
        EXPECT_FALSE(lines[0].contains(QStringLiteral("file to open")));
    }
    // Larger than any scheme: refused without reading it.
    const QString big = dir.file("big.dem");
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(ktdemand::kMaxSchemeFileBytes + 1));
    }
    const CliRun r = Pvledger({"query", db, "--scheme", big});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("文件太大"))) << r.err.toStdString();
}

// A scheme of ten thousand lines: the condition is too deep, said in one short line.
TEST_F(InterruptCli, ATooDeepSchemeIsSaidInOneLine)
{
    ktdemand::ConditionModel m;
    m.AddField(QStringLiteral("金额"), QStringLiteral("nInOut"), ktdemand::KindAmount);
    for (int i = 0; i < ktdemand::kMaxLines; ++i) {
        const int line = m.AddItem();
        m.SetField(line, 0);
        m.SetOperator(line, ktdemand::Op::Greater);
        m.Line(line).number[0] = -i;
        m.Line(line).numberSet[0] = true;
    }
    const QString scheme = dir.file("deep.dem");
    ASSERT_TRUE(ktdemand::SaveSchemeFile(m, scheme, QStringLiteral("KestrinDemandData"), 1));
    const CliRun r = Pvledger({"query", db, "--scheme", scheme, "--json"});
    if (TestOnServer()) {
        // The server reads a chain of ten thousand conditions (it has no such depth limit).
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        return;
    }
    EXPECT_EQ(r.code, 1);
    const QStringList lines = Lines(r.err);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_LT(lines[0].size(), 400);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("查询条件嵌套太深：最多 1000 层。"))) << lines[0].toStdString();
}

// A loan view that never ends: loans, repayments and info stop on Ctrl+C, and one that grows is capped.
TEST_F(InterruptCli, AnEndlessLoanViewDoesNotHangTheReads)
{
    {
        Connection conn(db);
        conn.Execute(
            "DROP VIEW v_Loanbook;"
            "CREATE VIEW v_Loanbook AS WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM r) "
            "SELECT x AS nID, 0 AS nAction, 0 AS nOK, '' AS sPerson, NULL AS dateIntRe, 20240101 AS nDate, "
            "x AS nInOut, 1 AS nAccountID, 1 AS nCurrID, '' AS sRemark, 0.0 AS fConversionInOut FROM r");
    }
    const QByteArray before = Bytes();
    for (const QStringList& args : {QStringList{"loans", db}, QStringList{"repayments", db, "1"}, QStringList{"info", db}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const CliRun r = Pvledger(args, 300);
        if (r.code == 0)
            continue;  // a command that never reads the view ends by itself
        EXPECT_EQ(r.code, 1) << r.err.toStdString();
        EXPECT_TRUE(Lines(r.err).contains(QStringLiteral("查询已中断（Ctrl+C）。"))) << r.err.toStdString();
    }
    // The loan list sorts the view's rows: its temporary storage is capped (on the server through
    // temp_file_limit, which the test server's role may set).
    const CliRun r = Pvledger({"loans", db});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("查询需要的临时空间超过了"))) << r.err.toStdString();
    EXPECT_EQ(Bytes(), before);
}
