// Ledger posting: the only writer of InOut, keeping every chain's running balance right.
// Implemented in host/hostkit/IOTableOper.cpp.
#pragma once

#include "hostkit_export.h"

#include "Database.h"

#include <QString>
#include <cstdint>
#include <exception>
#include <string>

// A posting the ledger's own rules refuse: a balance beyond the 32-bit range, a date that already
// holds 32,768 rows, a currency that does not exist. The operation has rolled back what it began;
// the caller rolls back its own work, shows text() and the program goes on.
class HOSTKIT_EXPORT LedgerRefusal : public std::exception {
public:
    explicit LedgerRefusal(QString text) : m_text(std::move(text)), m_what(m_text.toStdString()) {}
    const QString& text() const { return m_text; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_text;
    std::string m_what;
};

// Where the amount and date of a chain's opening row come from when the chain has none.
class HOSTKIT_EXPORT IOpeningAsker {
public:
    virtual ~IOpeningAsker() = default;
    // Presets: amount 0, date nPresetDate. false means the user declined (no opening row).
    virtual bool AskOpening(std::int32_t nAccountID, std::int32_t nCurrID, std::int32_t nPresetDate,
                            std::int32_t& nAmount, std::int32_t& nDate) = 0;
    // The same with the question's text, which names the account and the currency: what the ledger
    // calls. An asker that shows the question takes this one; others answer by the ids alone.
    virtual bool AskOpeningQuestion(const QString& question, std::int32_t nAccountID, std::int32_t nCurrID,
                                    std::int32_t nPresetDate, std::int32_t& nAmount, std::int32_t& nDate)
    {
        (void)question;
        return AskOpening(nAccountID, nCurrID, nPresetDate, nAmount, nDate);
    }
};

// The host's answer: the asker a program installed (the host installs its opening dialog), else
// ResponderOpeningAsker.
HOSTKIT_EXPORT IOpeningAsker& HostOpeningAsker();
// nullptr goes back to ResponderOpeningAsker. Not owned.
HOSTKIT_EXPORT void SetHostOpeningAsker(IOpeningAsker* asker);
// Asks the user responder (question kind "opening"); without one there is no way to ask: a note
// on stderr, and no opening row.
HOSTKIT_EXPORT IOpeningAsker& ResponderOpeningAsker();
// The names the user knows a chain's account and currency by: cash for an account below 1, else
// the row's name, or the number when the row is gone or cannot be read.
struct ChainNames {
    QString account;
    QString currency;
};
HOSTKIT_EXPORT ChainNames NamesOfChain(Connection& conn, std::int32_t account, std::int32_t curr);
// The text of the opening question for the account and the currency of those names.
HOSTKIT_EXPORT QString OpeningQuestionText(const QString& accountName, const QString& currencyName);

// Movement type of the opening row that every chain begins with.
constexpr std::int16_t kOpeningType = 0;
// Movement type of a balance settlement: a stated balance that absorbs earlier changes.
constexpr std::int16_t kSettlementType = 2;

class IOTableOper {
public:
    // Keeps the references themselves: the ledger works on the caller's connection, by statements
    // of its own; the shared recordset stays the caller's, as it was before the operation.
    HOSTKIT_EXPORT IOTableOper(ConnectionPtr& pConnection, RecordsetPtr& pRecordset);
    HOSTKIT_EXPORT virtual ~IOTableOper();
    IOTableOper(const IOTableOper&) = delete;
    IOTableOper& operator=(const IOTableOper&) = delete;

    RecordsetPtr& m_pRecordset;
    ConnectionPtr& m_pConnection;

    // Highest nSerial of the date over the whole table, -1 when the date has no rows.
    HOSTKIT_EXPORT std::int16_t GetMaxSerial(std::int32_t nDate);
    // Returns the nID of the new row, which comes last on its date.
    HOSTKIT_EXPORT std::int32_t AddInOut(std::int32_t nAccountID, std::int32_t nCurrID, std::int32_t nInOut, std::int32_t nDate,
                          std::int32_t nSubSortID, const QString& sRemark, std::int16_t nType);
    // Returns the nID after the edit: a new one when the date changed.
    HOSTKIT_EXPORT std::int32_t EditInOut(std::int32_t nID, std::int32_t nAccountID, std::int32_t nCurrID, std::int32_t nInOut,
                           std::int32_t nDate, std::int32_t nSubSortID, const QString& sRemark);
    HOSTKIT_EXPORT void DeleteInOut(std::int32_t nID);
    // The chain's opening date; adds an opening row (asking for it) when there is none.
    // Negative when there is none and none was added.
    HOSTKIT_EXPORT std::int32_t TestAndAddStartMoney(std::int32_t nAccountID, std::int32_t nCurrID, std::int32_t nDate,
                                      bool bOneCurrency);

    // true: a database error goes on to the caller after the operation's rollback instead of
    // ending the program, for a program that rolls back and reports it itself (pvledger).
    void SetDatabaseErrorsThrow(bool b) { m_bDatabaseErrorsThrow = b; }

    // Who is asked for a missing opening row; nullptr restores the host's dialog. Not owned.
    void SetOpeningAsker(IOpeningAsker* asker) { m_pOpeningAsker = asker; }
    IOpeningAsker& OpeningAsker() const { return m_pOpeningAsker ? *m_pOpeningAsker : HostOpeningAsker(); }

private:
    struct Walk;
    struct Movement;
    // Runs one operation: a failure rolls back what it began; a database error or a broken ledger
    // then shows its text and ends the program, a LedgerRefusal goes on to the caller.
    template <class Body>
    auto Guarded(Body&& body);
    // Reads the row nID; none is the broken ledger `code`.
    Movement ReadMovement(std::int32_t nID, const char* code);
    // nSurplus of the chain's last row before (nDate, nSerial) plus nInOut; none is the broken ledger `code`.
    std::int32_t BalanceAfter(std::int32_t nAccountID, std::int32_t nCurrID, std::int32_t nDate, std::int32_t nSerial,
                              std::int32_t nInOut, const char* code);
    // Walks the movement's chain after its (date, serial) by its amount and inserts it there; returns its nID.
    std::int32_t PostRow(const Movement& m);
    // The chain has nothing before (nDate, nSerial) and opens later on that same date.
    bool OpensLaterThatDay(std::int32_t nAccountID, std::int32_t nCurrID, std::int32_t nDate, std::int32_t nSerial);
    Walk PlanWalk(std::int32_t nAccountID, std::int32_t nCurrID, std::int32_t nDate, std::int32_t nSerial,
                  std::int64_t delta);
    void ApplyWalk(const Walk& walk);
    double RateOf(std::int32_t nCurrID);
    bool HasUpdateTriggers();
    // Inserts the movement with its converted amount; returns the new row's nID.
    std::int32_t InsertRow(const Movement& m, double fConversion);
    // Runs an update of one row by nID; a row gone is an error, as a recordset's write-back reports it.
    void UpdateRow(Statement& update);
    std::int16_t NextSerial(std::int32_t nDate);
    void RollBackTo(int depthBefore);
    [[noreturn]] void Fail(const QString& text, int depthBefore);

    Connection& Conn() const;

    IOpeningAsker* m_pOpeningAsker = nullptr;
    bool m_bDatabaseErrorsThrow = false;
};
