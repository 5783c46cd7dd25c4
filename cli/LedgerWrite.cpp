#include "LedgerWrite.h"

#include "LedgerCommand.h"

#include "Database.h"
#include "IOTableOper.h"
#include "PVVariant.h"
#include "Schema.h"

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
    CommitOutput out;
    try {
        Transaction trans(conn);
        try {
            body(oper, conn, out);
        } catch (const Refusal& r) {
            if (r.status == 2)
                LedgerUsageError(r.text);
            else
                LedgerError(r.text);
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
    for (const QString& line : out.Lines())
        LedgerOut(line);
    return 0;
}
