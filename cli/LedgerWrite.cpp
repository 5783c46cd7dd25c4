/*
 * Runs a command's write as one transaction on the connection held in PVGetVariant(), and turns
 * what goes wrong into a message and an exit status. The argument readers report by throwing
 * Refusal: Refusable catches it around a whole command, RunLedgerWrite around its body, where the
 * open transaction must be undone as well. OptionAsker and the body can share one CommitOutput,
 * which is printed after the commit.
 */
#include "LedgerWrite.h"

#include "LedgerCommand.h"

#include "Database.h"
#include "IOTableOper.h"
#include "MoneyText.h"
#include "PVVariant.h"
#include "Schema.h"

Refusal BadArgument(const QString& text)
{
    return Refusal{text, 2};
}

// Only Refusal is handled here; a DbError thrown by command goes on to the caller.
int Refusable(const std::function<int()>& command)
{
    try {
        return command();
    } catch (const Refusal& r) {
        if (r.status == 2)
            return LedgerUsageError(r.text);
        LedgerError(r.text);
        return r.status;
    }
}

std::int32_t ParseId(const QString& text, const QString& what)
{
    bool ok = false;
    // toInt also fails outside 32 bits, so 2147483648 is refused as not an integer; a negative
    // number passes.
    const int v = text.toInt(&ok);
    if (!ok)
        throw BadArgument(QStringLiteral("%1“%2”不是整数。").arg(what, text));
    return v;
}

std::int32_t AmountInRange(const QString& text, const QString& what)
{
    const std::optional<std::int32_t> v = ParseAmountInRange(text);
    if (!v)
        throw Refusal{QStringLiteral("%1“%2”：%3").arg(what, text.trimmed(), AmountOutOfRangeMessage())};
    return *v;
}

bool OptionAsker::AskOpening(std::int32_t nAccountID, std::int32_t nCurrID, std::int32_t nPresetDate,
                             std::int32_t& nAmount, std::int32_t& nDate)
{
    // Each half falls back by itself: an amount of 5000 without a date opens with 50.00 on
    // nPresetDate.
    nAmount = m_opening.amount.value_or(0);
    nDate = m_opening.date.value_or(nPresetDate);
    // Said once the write is committed: a refused write made no opening row.
    if (m_out) {
        const ConnectionPtr conn = PVGetVariant().m_pConnection;
        const ChainNames names = conn ? NamesOfChain(*conn, nAccountID, nCurrID)
                                      : ChainNames{QString::number(nAccountID), QString::number(nCurrID)};
        m_out->Note(QStringLiteral("帐户“%1”在币种“%2”下原来没有开户记录：已以金额 %3、日期 %4 开户。")
                        .arg(names.account, names.currency, FormatGroupedAmount(nAmount / 100.0), FormatDateInt(nDate)));
    }
    return true;
}

int RunLedgerWrite(const QString& path, const LedgerWriteBody& body)
{
    CPVVariant& shared = PVGetVariant();
    try {
        shared.m_pConnection = OpenLedger(path, true);
        VerifySchema(*shared.m_pConnection);
    } catch (const DbError& e) {
        LedgerFileError(e, path, true);
        return 1;
    }
    Connection& conn = *shared.m_pConnection;
    IOTableOper oper(shared.m_pConnection, shared.m_pRecordset);
    // A database failure inside the ledger (a full disk, say) is rolled back and said below,
    // naming the file, instead of ending the process with the bare engine text.
    oper.SetDatabaseErrorsThrow(true);
    CommitOutput out;
    try {
        // trans lives inside the outer try, so a DbError from body or Commit destroys it before
        // the outer handler runs, and the printing below is skipped. Refusals are caught further
        // in, where trans can still be rolled back explicitly.
        Transaction trans(conn);
        try {
            body(oper, conn, out);
        } catch (const Refusal& r) {
            if (r.status == 2)
                LedgerUsageError(r.text);
            else
                LedgerError(r.text);
            // A refusal may come while the shared recordset is still open; it is closed before
            // Rollback so that no read spans the undone work.
            if (shared.m_pRecordset->IsOpen())
                shared.m_pRecordset->Close();
            trans.Rollback();
            return r.status;
        } catch (const LedgerRefusal& r) {
            // The ledger rolled back its own part; the command's transaction goes with it.
            LedgerError(r.text());
            if (shared.m_pRecordset->IsOpen())
                shared.m_pRecordset->Close();
            trans.Rollback();
            return 1;
        }
        trans.Commit();
    } catch (const DbError& e) {
        LedgerFileError(e, path, true);
        return 1;
    }
    for (const QString& note : out.Notes())
        LedgerError(note);
    for (const QString& line : out.Lines())
        LedgerOut(line);
    return 0;
}
