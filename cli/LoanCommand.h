// What pvledger's loan and repayment commands share: option reading, and running one write of
// the loans module inside a transaction that is committed only when the write went through.
#pragma once

#include "LoanWrites.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class Connection;
class IOTableOper;

namespace loancli {

// Refused input or a refused write: the message (one line) and the exit status.
struct Refusal {
    QString text;
    int status = 1;
};
Refusal BadArgument(const QString& text);

std::int32_t ParseId(const QString& text, const QString& what);
std::int32_t ParseAmount(const QString& text, const QString& what);
QDate ParseDate(const QString& text, const QString& what);

// "--name value" pairs after the positional arguments; only the names in `known` are taken,
// each at most once.
using Options = std::map<QString, QString>;
Options ParseOptions(const QStringList& args, int from, const QStringList& known);

// The opening row's answer from --opening AMOUNT@YYYY-MM-DD, else 0 on the entry's date.
struct Opening {
    std::optional<std::int32_t> amount;
    std::optional<std::int32_t> date;
};
Opening ParseOpening(const Options& o);

// A write's result as the command line reports it: anything but Written is a refusal, named
// after `record` ("借贷记录", "还款记录"); `change` picks "没有修改" over "没有保存".
void RequireWritten(const loans::WriteResult& r, const QString& record = QString(), bool change = false);

// Opens PATH, runs body inside one transaction with the ledger asking `opening`, and commits
// only when body returns normally; then prints `out` (ids) after the commit. A refusal rolls
// everything back (an opening row added for a refused write included), prints its line and
// returns its status; a database failure prints the error text and returns 1.
int RunLoanCommand(const QString& path, const Opening& opening,
                   const std::function<void(IOTableOper&, Connection&, QStringList& out)>& body);

// Catches a Refusal thrown while the arguments are read.
int Refusable(const std::function<int()>& command);

// Each id once, in the order given.
std::vector<std::int32_t> ParseIds(const QStringList& args, int from, const QString& what);

}  // namespace loancli
