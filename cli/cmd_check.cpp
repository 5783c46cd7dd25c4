// pvledger check PATH
#include "LedgerCommand.h"
#include "DatabaseName.h"

#include "Database.h"
#include "LedgerCheck.h"
#include "Schema.h"

#include <QFileInfo>

namespace {
const CliOption kCheckOptions[] = {
    {"PATH", nullptr, "要检查的数据库（只读打开）：文件或 postgresql://…；\n每一处违背写一行，全部成立时退出状态为 0", kCliPositional},
};

// Exit status 0 means that every check held and 1 that something was found; wrong arguments are
// answered as a usage error before the ledger is opened.
int Check(const QStringList& args)
{
    if (args.isEmpty())
        return LedgerUsageError(QStringLiteral("check 缺少要检查的数据库文件 PATH。"));
    if (args.size() > 1)
        return LedgerUsageError(QStringLiteral("check 只检查一个文件：“%1”是多余的参数。").arg(args[1]));
    const bool server = IsServerDatabase(args[0]);
    // SQLite's own check first: the ledger's invariants mean little on a damaged file. A server
    // keeps its storage sound (and makes its backups) itself: there only the ledger is checked.
    return RunLedgerRead(args[0], [&](Connection& conn) {
        if (server) {
            LedgerOut(QStringLiteral("完整性检查：服务器数据库的存储由服务器自己负责，这里只检查账本。"));
        } else {
            // integrity_check answers with a single row "ok" for a sound file and otherwise with a
            // row per problem, up to 100 by default. The inner block destroys the statement before
            // the next queries run.
            QStringList damage;
            {
                Statement st(conn, "PRAGMA integrity_check");
                while (st.Step())
                    damage << st.GetText(0, true);
            }
            // The whole list is compared, so anything but exactly one "ok" counts as damage, an
            // empty answer included.
            if (damage != QStringList{QStringLiteral("ok")}) {
                for (const QString& line : damage)
                    LedgerOut(QStringLiteral("完整性检查：%1").arg(line));
                LedgerError(QStringLiteral("数据库“%1”已损坏：SQLite 的完整性检查（integrity_check）报告了 %2 处问题。")
                                .arg(LedgerDisplayName(args[0]))
                                .arg(damage.size()));
                return 1;
            }
            LedgerOut(QStringLiteral("完整性检查（integrity_check）：ok"));
        }
        // The structure is verified first, because the ledger check reads the tables it describes.
        VerifySchema(conn);
        const LedgerCheckResult r = CheckLedgerFile(conn);
        for (const LedgerViolation& v : r.violations)
            LedgerOut(FormatViolation(v));
        // Each violation has already been printed on its own line, so the error only sums up; the
        // counts tell how much was examined.
        if (!r.violations.empty()) {
            LedgerError(QStringLiteral("数据库“%1”中发现 %2 处问题（%3 条收支记录，%4 条记录链）。")
                            .arg(LedgerDisplayName(args[0]))
                            .arg(r.violations.size())
                            .arg(r.movements)
                            .arg(r.chains));
            return 1;
        }
        LedgerOut(QStringLiteral("没有发现问题：%1 条收支记录，%2 条记录链。").arg(r.movements).arg(r.chains));
        return 0;
    }, false);
}
}  // namespace

PV_LEDGER_COMMAND(regCheck, "check", "PATH             检查文件是否损坏，以及收支记录的序号、余额、结算、开户记录、借贷链接和数据库结构", Check,
                  kCheckOptions, nullptr, "pvledger check 家庭.pvd\npvledger check postgresql://jia@nas.local/jiating");
