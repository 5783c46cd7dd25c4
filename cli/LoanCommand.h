// What pvledger's loan and repayment commands share: option reading, and running one write of
// the loans module inside a transaction that is committed only when the write went through.
#pragma once

#include "CommandLine.h"
#include "LedgerWrite.h"
#include "LoanWrites.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

class Connection;
class IOTableOper;

namespace loancli {

// Refused input (status 2, answered with the command's usage) or a refused write (status 1).
using ::BadArgument;
using ::Opening;
using ::ParseId;
using ::Refusable;
using ::Refusal;

std::int32_t ParseAmount(const QString& text, const QString& what);
QDate ParseDate(const QString& text, const QString& what);

// The options after the positional arguments, as ReadOptions takes them from the table.
using Options = std::map<QString, QString>;
Options ParseOptions(const QStringList& args, int from, CliOptions table);
// Refuses an add without an option the table marks required, the first missing in table order:
// "COMMAND 需要 --NAME。".
void RequireOptions(const Options& o, CliOptions table, const QString& command);

// --opening AMOUNT@YYYY-MM-DD read into the opening row's answer.
Opening ParseOpening(const Options& o);

// A write's result as the command line reports it: anything but Written is a refusal, named
// after `record` ("借贷记录", "还款记录"); `change` picks "没有修改" over "没有保存".
void RequireWritten(const loans::WriteResult& r, const QString& record = QString(), bool change = false);

// Opens PATH, runs body inside one transaction with the ledger asking `opening`, and commits
// only when body returns normally; then prints body's lines (ids) after the commit. A refusal rolls
// everything back (an opening row added for a refused write included), prints its line and
// returns its status; a database failure prints the error text and returns 1.
int RunLoanCommand(const QString& path, const Opening& opening, const LedgerWriteBody& body);

// Refuses fewer arguments than PATH and one id: "COMMAND 缺少数据库文件 PATH 和WHAT。", or
// "COMMAND 缺少WHAT。" when only the id is missing.
void RequirePathAndId(const QStringList& args, const QString& command, const QString& what);
// Refuses an edit that names nothing to change (--opening alone changes nothing).
void RequireChange(const Options& o, const QString& command);

// `command add|edit|delete ...`: runs the subcommand named first on the arguments after it.
using Subcommand = int (*)(const QStringList& args);
int RunAddEditDelete(const QString& command, const QStringList& args, Subcommand add, Subcommand edit,
                     Subcommand del);

// Each id once, in the order given.
std::vector<std::int32_t> ParseIds(const QStringList& args, int from, const QString& what);

}  // namespace loancli
