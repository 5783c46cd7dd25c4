// A statement row: one line of a bill or bank statement as a reader found it, before it becomes a
// movement. The readers fill it; the import (rules, duplicates, the preview, the write) reads it.
#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <vector>

namespace bill {

enum class BillFormat { Unknown, Alipay, WeChat, Csv, Ofx, Qif };

// What the source says became of the trade.
enum class RowState {
    Done,        // the money moved
    Closed,      // the trade did not happen (交易关闭, 已全额退款 on the original trade, ...): shown unticked
    Refund,      // money coming back against the same counterparty: income
    OwnTransfer, // 不计收支: between one's own balances; offered as a transfer or unticked
};

struct StatementRow {
    QDateTime when;              // local date and time as written (time 00:00 when the source has none)
    std::int64_t nAmount = 0;    // hundredths, signed: income above 0, expense below 0
    QString sCounterparty;       // 交易对方 / payee
    QString sDescription;        // 商品说明 / memo
    QString sCategory;           // the source's own category text (交易分类 / 交易类型), may be empty
    QString sTransactionNo;      // the source's own number (交易订单号 / 交易单号 / FITID); empty when none
    QString sMerchantNo;         // 商家订单号 / 商户单号, may be empty
    QString sStatus;             // the source's status text as written (交易状态 / 当前状态)
    QString sMethod;             // 收/付款方式 / 支付方式
    QString sRemark;             // 备注
    RowState state = RowState::Done;
    int nLine = 0;               // 1-based line of the file the row began on (for messages)
};

// A generic CSV's column mapping, set once per bank and remembered by name.
struct CsvMapping {
    QString sName;
    QString sEncoding = QStringLiteral("UTF-8");  // UTF-8, GB18030 (covers GBK)
    QChar cSeparator = QLatin1Char(',');
    int nSkipRows = 0;            // lines before the header line
    int nDateColumn = -1;         // 0-based columns; -1 none
    QString sDateFormat = QStringLiteral("yyyy-MM-dd");  // QDate/QDateTime format
    int nAmountColumn = -1;       // one signed amount column, or:
    int nIncomeColumn = -1;       // separate 收入 / 支出 columns (both given, nAmountColumn -1)
    int nExpenseColumn = -1;
    int nDescriptionColumn = -1;
    int nCounterpartyColumn = -1;
    int nTransactionNoColumn = -1;
};

}  // namespace bill
