// pvledger create PATH / pvledger info PATH
#include "LedgerCommand.h"

#include "Database.h"
#include "Schema.h"

#include <QFileInfo>

namespace {
int Info(const QStringList& args)
{
    if (args.size() != 1) {
        LedgerError(QStringLiteral("用法：pvledger info PATH"));
        return 2;
    }
    try {
        Connection conn(args[0], Connection::OpenMode::ReadOnly);
        VerifySchema(conn);
        Recordset rs;
        LedgerOut(QStringLiteral("数据库：%1").arg(QFileInfo(args[0]).absoluteFilePath()));
        rs.Open(QStringLiteral("SELECT sValue FROM System WHERE sKey='ID'"), &conn);
        if (!rs.IsEOF())
            LedgerOut(QStringLiteral("标识：%1").arg(rs.GetText("sValue", true)));
        rs.Close();
        rs.Open(QStringLiteral("SELECT * FROM [Currency] ORDER BY nSerial"), &conn);
        for (; !rs.IsEOF(); rs.MoveNext())
            LedgerOut(QStringLiteral("币种 %1：%2 %3%4 汇率 %5").arg(rs.GetLong("nID")).arg(rs.GetText("sName"),
                          rs.GetText("sSign", true), rs.GetBool("bMain") ? QStringLiteral("（本位币）") : QString())
                          .arg(rs.GetDouble("fRate")));
        rs.Close();
        rs.Open(QStringLiteral("SELECT * FROM Account ORDER BY nSerial"), &conn);
        for (; !rs.IsEOF(); rs.MoveNext())
            LedgerOut(QStringLiteral("账户 %1：%2 类型 %3%4").arg(rs.GetLong("nID")).arg(rs.GetText("sName", true))
                          .arg(rs.GetLong("nType")).arg(rs.GetBool("bEnable") ? QString() : QStringLiteral("（停用）")));
        rs.Close();
        rs.Open(QStringLiteral("SELECT s.sName AS sSort, s.nType AS nType, (SELECT group_concat(sName, '、') FROM "
                               "InExpSubSort WHERE nParentID=s.nID) AS sSubs FROM InExpSort s ORDER BY s.nSerial"),
                &conn);
        for (; !rs.IsEOF(); rs.MoveNext())
            LedgerOut(QStringLiteral("%1类别：%2（%3）")
                          .arg(rs.GetShort("nType") == 0 ? QStringLiteral("收入") : QStringLiteral("支出"),
                               rs.GetText("sSort"), rs.GetText("sSubs", true)));
        rs.Close();
        rs.Open(QStringLiteral("SELECT (SELECT count(*) FROM InOut) AS nMoves, (SELECT count(*) FROM Loanbook) AS "
                               "nLoans, (SELECT count(*) FROM LNReturn) AS nReturns"),
                &conn);
        LedgerOut(QStringLiteral("收支记录：%1 条；借贷：%2 笔；还款：%3 笔")
                      .arg(rs.GetLong("nMoves")).arg(rs.GetLong("nLoans")).arg(rs.GetLong("nReturns")));
        rs.Close();
    } catch (const DbError& e) {
        LedgerDbError(e);
        return 1;
    }
    return 0;
}

int Create(const QStringList& args)
{
    if (args.size() != 1) {
        LedgerError(QStringLiteral("用法：pvledger create PATH"));
        return 2;
    }
    if (QFileInfo::exists(args[0])) {
        LedgerError(QStringLiteral("“%1”已经存在，不会覆盖它。请换一个文件名。").arg(args[0]));
        return 1;
    }
    try {
        CreateNewDatabase(args[0]);
    } catch (const DbError& e) {
        LedgerError(QStringLiteral("无法创建数据库：%1").arg(e.description()));
        return 1;
    }
    LedgerOut(QStringLiteral("已创建新的家庭账本数据库。"));
    return Info(args);
}
}  // namespace

PV_LEDGER_COMMAND(regCreate, "create", "PATH            新建一个数据库（不覆盖已有文件）", Create,
                  "PATH  新数据库的文件名；已有同名文件时什么也不写\n"
                  "（新数据库含本位币“人民币”、一个银行账户和几个收支类别，随后显示它的内容）",
                  "pvledger create 家庭.pvd");
PV_LEDGER_COMMAND(regInfo, "info", "PATH              显示数据库的币种、账户、类别和记录数", Info,
                  "PATH  要查看的数据库（只读打开）",
                  "pvledger info 家庭.pvd");
