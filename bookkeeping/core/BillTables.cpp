// Alipay's and WeChat Pay's bills and the generic CSV: records in, statement rows out.
#include "StatementTable.h"

#include <array>
#include <cmath>

namespace bill::detail {

// m_records is built over the member m_text because the parameter has already been moved from.
// Members are initialised in declaration order, so m_text must be declared before m_records in the
// class.
CsvSource::CsvSource(ReadContext& ctx, QString text, QChar separator)
    : m_ctx(ctx), m_text(std::move(text)), m_records(m_text, separator)
{
}

RecordSource::Status CsvSource::Next(QStringList& cells, int& line)
{
    switch (m_records.Next(cells, line)) {
    case CsvRecords::Record: return Record;
    case CsvRecords::End: return End;
    case CsvRecords::Unclosed: break;
    }
    // An unclosed quote is reported here, with its line, so the table readers just return false on
    // Fault and add no message of their own. End is the normal finish and reports nothing.
    m_ctx.Fail(line, QStringLiteral("引号里的字段没有结束：文件不完整或已截断"));
    return Fault;
}

double CsvSource::Fraction() const
{
    // An empty text counts as fully read, which also avoids dividing zero by zero.
    return m_records.Size() ? double(m_records.Position()) / double(m_records.Size()) : 1.0;
}

namespace {

// The values index Columns, where each entry holds a cell position or -1 for a column the header
// lacks. kColumns sizes that array and must stay last.
enum Col { When, Paid, Category, Counterparty, Description, Direction, Amount, Method, Status, TxNo,
           MerchantNo, Remark, FundStatus, kColumns };
using Columns = std::array<int, kColumns>;

// Several names may lead to the same Col, which is how one table covers different exports. Names
// must be spelled the way HeaderName leaves a cell, or they never match.
struct ColumnName {
    Col col;
    const char* name;  // as normalised: trimmed, ASCII brackets
};

// Alipay's current export and its older one (交易号, 交易创建时间, 金额（元）...) by header name.
constexpr ColumnName kAlipayNames[] = {
    {When, "交易时间"},         {When, "交易创建时间"},     {Paid, "付款时间"},
    {Category, "交易分类"},     {Category, "类型"},         {Counterparty, "交易对方"},
    {Description, "商品说明"},  {Description, "商品名称"},  {Direction, "收/支"},
    {Amount, "金额"},           {Amount, "金额(元)"},       {Method, "收/付款方式"},
    {Status, "交易状态"},       {TxNo, "交易订单号"},       {TxNo, "交易号"},
    {MerchantNo, "商家订单号"}, {MerchantNo, "商户订单号"}, {Remark, "备注"},
    {FundStatus, "资金状态"},
};
// A record is taken for the header only if all of these are found. Any other column may be missing
// and then reads as empty through TextCell.
constexpr Col kAlipayNeeds[] = {When, Counterparty, Direction, Amount, Status};

// There is no entry for Paid or FundStatus, so both stay -1 for this format: FillBillRow then
// takes the time from When, and a row without a direction gets a negative amount.
constexpr ColumnName kWeChatNames[] = {
    {When, "交易时间"},     {Category, "交易类型"},   {Counterparty, "交易对方"}, {Description, "商品"},
    {Direction, "收/支"},   {Amount, "金额(元)"},     {Method, "支付方式"},       {Status, "当前状态"},
    {TxNo, "交易单号"},     {MerchantNo, "商户单号"}, {Remark, "备注"},
};
constexpr Col kWeChatNeeds[] = {When, Direction, Amount, Status};

// The preamble is a few dozen lines; a header further down is not a bill's.
constexpr int kHeaderSearchRecords = 200;

QString HeaderName(const QString& cell)
{
    // Full-width brackets become ASCII ones and inner spaces go, so "金额 （元）" is compared as
    // "金额(元)".
    QString s = cell.trimmed();
    s.replace(QStringLiteral("（"), QStringLiteral("(")).replace(QStringLiteral("）"), QStringLiteral(")"));
    s.remove(QLatin1Char(' '));
    return s;
}

// Fills cols with the position of each known heading and lastColumn with the rightmost of them.
// Unknown headings are ignored, so trailing extra columns do not raise the width a row must have.
// On false, cols may be partly filled and must not be used.
template <std::size_t N, std::size_t M>
bool MatchHeader(const QStringList& cells, const ColumnName (&names)[N], const Col (&needs)[M], Columns& cols,
                 int& lastColumn)
{
    cols.fill(-1);
    lastColumn = -1;
    for (int i = 0; i < cells.size(); ++i) {
        const QString h = HeaderName(cells[i]);
        if (h.isEmpty()) continue;
        for (const auto& n : names) {
            // The first heading for a column wins: if 交易时间 and 交易创建时间 both occur, the one further
            // left is kept and the other ignored.
            if (cols[n.col] < 0 && h == QString::fromUtf8(n.name)) {
                cols[n.col] = i;
                lastColumn = std::max(lastColumn, i);
                break;
            }
        }
    }
    for (Col c : needs)
        if (cols[c] < 0) return false;
    return true;
}

bool MatchBill(BillFormat format, const QStringList& cells, Columns& cols, int& lastColumn)
{
    if (format == BillFormat::Alipay) return MatchHeader(cells, kAlipayNames, kAlipayNeeds, cols, lastColumn);
    // Any format other than Alipay is matched as WeChat, so callers must pass one of the two.
    return MatchHeader(cells, kWeChatNames, kWeChatNeeds, cols, lastColumn);
}

bool AllBlank(const QStringList& cells)
{
    for (const QString& c : cells)
        if (!c.trimmed().isEmpty()) return false;
    return true;
}

// A sheet keeps a date it recognised as a day number counted from 1899-12-30.
bool SheetDate(const QString& text, QDateTime& when)
{
    bool ok = false;
    const double serial = text.trimmed().toDouble(&ok);
    if (!ok || serial < 1.0 || serial > 2958465.0) return false;
    const auto days = qint64(serial);
    // The fraction is rounded to whole seconds because it is rarely exact in binary. For example
    // 45292.5 gives day 45292, which is 2024-01-01, plus 43200 seconds: 12:00. A fraction that
    // rounds up to 86400 carries into the next day through addSecs.
    const int seconds = int(std::llround((serial - double(days)) * 86400.0));
    when = QDateTime(QDate(1899, 12, 30).addDays(days), QTime(0, 0)).addSecs(seconds);
    return true;
}

// A sheet may hold an amount as a number with a binary fraction's tail (25.499999999999996).
std::optional<std::int64_t> CellAmount(const QString& text, bool sheet)
{
    if (const auto a = ParseAmount(text)) return a;
    if (!sheet) return std::nullopt;
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // The bound keeps the value times 100 within 1e15, where a double still holds whole numbers
    // exactly and llround cannot overflow.
    if (!ok || !std::isfinite(v) || std::fabs(v) > 1e13) return std::nullopt;
    const double hundredths = v * 100.0;
    const auto rounded = std::llround(hundredths);
    // Only a tail left by binary fractions is rounded away. 25.499999999999996 becomes 2550
    // hundredths, while 1.234 gives 123.4, is 0.4 off, and is refused rather than silently
    // rounded.
    if (std::fabs(hundredths - double(rounded)) > 1e-4) return std::nullopt;
    return rounded;
}

bool ReadWhen(ReadContext& ctx, const QString& text, bool sheet, int line, QDateTime& when)
{
    const DateParse parse = ParseDateTime(text, when);
    if (parse == DateParse::Ok) return true;
    // The day-number reading is tried only when the text is not a date at all. A date that is
    // written properly but does not exist is still reported as a fault.
    if (sheet && parse == DateParse::NotADate && SheetDate(text, when)) return true;
    return ctx.Fail(line, DateFault(parse, text));
}

bool ContainsAny(const QString& text, std::initializer_list<const char*> parts)
{
    for (const char* p : parts)
        if (text.contains(QString::fromUtf8(p))) return true;
    return false;
}

// What the bill says became of the trade; see RowState.
RowState StateOf(const QString& category, const QString& description, const QString& status, int direction)
{
    // Refunds are tested first because their status can also contain a word from the closed list:
    // category "微信红包-退款" with status "已全额退款" is a Refund, but the same status on a plain purchase
    // is Closed. Direction is looked at last, so a closed trade without a direction stays Closed.
    if (status == QStringLiteral("退款成功") || category.contains(QStringLiteral("退款")) ||
        description.startsWith(QStringLiteral("退款")))
        return RowState::Refund;
    if (ContainsAny(status, {"关闭", "全额退款", "全额退还", "已退还", "失败", "撤销", "已取消", "等待付款", "未支付"}))
        return RowState::Closed;
    if (direction == 0) return RowState::OwnTransfer;
    return RowState::Done;
}

QString TextCell(const QStringList& cells, int index)
{
    // An index of -1, for a column the header lacks, and a row shorter than the header both give
    // an empty text, so callers need no check of their own.
    if (index < 0 || index >= cells.size()) return {};
    QString s = cells[index].trimmed();
    // Both bills write "/" for "nothing here".
    if (s == QLatin1String("/")) return {};
    return s;
}

bool FillBillRow(ReadContext& ctx, const QStringList& cells, int line, const Columns& cols, bool sheet,
                 StatementRow& row)
{
    row.nLine = line;
    const QString paid = TextCell(cells, cols[Paid]);
    // The payment time is preferred, and the trade's own time is used when that column is absent
    // or the cell is empty.
    const QString whenText = paid.isEmpty() ? TextCell(cells, cols[When]) : paid;
    if (!ReadWhen(ctx, whenText, sheet, line, row.when)) return false;

    const QString amountText = TextCell(cells, cols[Amount]);
    const auto amount = CellAmount(amountText, sheet);
    if (!amount) return ctx.Fail(line, AmountFault(amountText));
    // Only the magnitude is taken from the amount cell; the sign is settled below from the state
    // and direction.
    const std::int64_t size = *amount < 0 ? -*amount : *amount;

    const QString direction = TextCell(cells, cols[Direction]);
    // Anything other than 支出 or 收入, an empty cell included, counts as no direction.
    const int sign = direction == QStringLiteral("支出") ? -1 : direction == QStringLiteral("收入") ? 1 : 0;
    row.sCategory = TextCell(cells, cols[Category]);
    row.sCounterparty = TextCell(cells, cols[Counterparty]);
    row.sDescription = TextCell(cells, cols[Description]);
    row.sStatus = TextCell(cells, cols[Status]);
    row.sMethod = TextCell(cells, cols[Method]);
    row.sTransactionNo = TextCell(cells, cols[TxNo]);
    row.sMerchantNo = TextCell(cells, cols[MerchantNo]);
    row.sRemark = TextCell(cells, cols[Remark]);
    row.state = StateOf(row.sCategory, row.sDescription, row.sStatus, sign);
    // A refund is money coming in whatever its direction says: 12.50 marked 不计收支 is stored as
    // +1250. A Closed row still gets a signed amount, and only its state tells it apart.
    if (row.state == RowState::Refund || sign > 0) {
        row.nAmount = size;
    } else if (sign < 0) {
        row.nAmount = -size;
    } else {
        // 不计收支 says no direction; the older export's 资金状态 does, else it left the balance.
        row.nAmount = TextCell(cells, cols[FundStatus]) == QStringLiteral("已收入") ? size : -size;
    }
    return true;
}

// The data ends where the summary begins: a line of dashes or 共N笔记录.
bool IsSummary(const QStringList& cells)
{
    // value(0) yields an empty text for a record with no cells. 共 alone is not enough; "共12笔记录"
    // ends the data because 笔 is there too.
    const QString first = cells.value(0).trimmed();
    return first.startsWith(QLatin1String("---")) ||
           (first.startsWith(QStringLiteral("共")) && first.contains(QStringLiteral("笔")));
}

constexpr int kTickEvery = 1024;

}  // namespace

BillFormat BillOfHeader(const QStringList& cells)
{
    Columns cols;
    int last;
    // Headings shared by both bills cannot confuse them, since each format needs its own status
    // heading: 当前状态 here, 交易状态 for Alipay.
    if (MatchBill(BillFormat::WeChat, cells, cols, last)) return BillFormat::WeChat;
    if (MatchBill(BillFormat::Alipay, cells, cols, last)) return BillFormat::Alipay;
    return BillFormat::Unknown;
}

bool ReadBillTable(ReadContext& ctx, RecordSource& source, BillFormat format)
{
    QStringList cells;
    int line = 0;
    Columns cols;
    int lastColumn = -1;
    bool header = false;
    // The search consumes the preamble and the header itself, so the source is left at the first
    // data record and cols describes what follows.
    for (int n = 0; n < kHeaderSearchRecords && !header; ++n) {
        const auto status = source.Next(cells, line);
        if (status == RecordSource::Fault) return false;
        if (status == RecordSource::End) break;
        header = MatchBill(format, cells, cols, lastColumn);
    }
    if (!header) {
        return ctx.Fail(0, format == BillFormat::Alipay
                               ? QStringLiteral("找不到支付宝账单的表头（交易时间、交易对方、收/支、金额、交易状态）")
                               : QStringLiteral("找不到微信支付账单的表头（交易时间、收/支、金额(元)、当前状态）"));
    }
    auto& rows = ctx.Result().rows;
    for (int n = 0;; ++n) {
        // Progress is reported before the first record and then after every 1024, blank ones
        // included. A false answer stops the read.
        if (n % kTickEvery == 0 && !ctx.TickParse(source.Fraction())) return false;
        const auto status = source.Next(cells, line);
        if (status == RecordSource::Fault) return false;
        if (status == RecordSource::End) break;
        // Blank records and the summary must be dealt with before the width check, because they
        // are often shorter than the header and would be reported as a truncated file.
        if (AllBlank(cells)) continue;
        if (IsSummary(cells)) break;
        // Columns count from 0, so with lastColumn 11 a row needs 12 cells. Sheet rows are exempt,
        // and their missing cells read as empty.
        if (!source.IsSheet() && cells.size() <= lastColumn)
            return ctx.Fail(line, QStringLiteral("这一行只有 %1 列，表头有 %2 列：文件不完整或已截断")
                                      .arg(cells.size())
                                      .arg(lastColumn + 1));
        if (!ctx.RoomForRow(line)) return false;
        StatementRow row;
        if (!FillBillRow(ctx, cells, line, cols, source.IsSheet(), row)) return false;
        rows.push_back(std::move(row));
    }
    return true;
}

bool ReadMappedTable(ReadContext& ctx, RecordSource& source, const CsvMapping& m)
{
    // A single amount column takes precedence; the income and expense columns are then not used
    // for the amount.
    const bool oneAmount = m.nAmountColumn >= 0;
    if (m.nDateColumn < 0 || (!oneAmount && m.nIncomeColumn < 0 && m.nExpenseColumn < 0))
        return ctx.Fail(0, QStringLiteral("列的对应“%1”不完整：需要日期列和金额列（或收入、支出列）").arg(m.sName));
    QStringList cells;
    int line = 0;
    // Runs nSkipRows + 1 times: with 2, two records are dropped and the third stays in cells as
    // the header. Its names are not compared with anything; only its width is checked.
    for (int n = 0; n <= m.nSkipRows; ++n) {
        const auto status = source.Next(cells, line);
        if (status == RecordSource::Fault) return false;
        if (status == RecordSource::End)
            return ctx.Fail(0, QStringLiteral("跳过 %1 行后没有表头和数据").arg(m.nSkipRows));
    }
    const int headerLine = line;
    const int width = int(cells.size());
    int needed = -1;
    for (int c : {m.nDateColumn, m.nAmountColumn, m.nIncomeColumn, m.nExpenseColumn, m.nDescriptionColumn,
                  m.nCounterpartyColumn, m.nTransactionNoColumn})
        needed = std::max(needed, c);
    if (!source.IsSheet() && needed >= width)
        return ctx.Fail(headerLine, QStringLiteral("表头只有 %1 列，列的对应“%2”用到第 %3 列：表头与这个对应不符")
                                        .arg(width)
                                        .arg(m.sName)
                                        .arg(needed + 1));

    auto& rows = ctx.Result().rows;
    // Reads from the current record, as cells is captured by reference. An empty cell is 0 here,
    // since a row normally fills only one of the two columns.
    auto amountOf = [&](int col, int line, std::int64_t& value) {
        const QString text = TextCell(cells, col);
        if (text.isEmpty()) {
            value = 0;
            return true;
        }
        const auto a = CellAmount(text, source.IsSheet());
        if (!a) return ctx.Fail(line, AmountFault(text));
        value = *a;
        return true;
    };
    for (int n = 0;; ++n) {
        if (n % kTickEvery == 0 && !ctx.TickParse(source.Fraction())) return false;
        const auto status = source.Next(cells, line);
        if (status == RecordSource::Fault) return false;
        if (status == RecordSource::End) break;
        if (AllBlank(cells)) continue;
        if (!source.IsSheet() && cells.size() <= needed)
            return ctx.Fail(line, QStringLiteral("这一行只有 %1 列，列的对应用到第 %2 列：文件不完整或已截断")
                                      .arg(cells.size())
                                      .arg(needed + 1));
        const QString dateText = cells.value(m.nDateColumn).trimmed();
        // A note below the rows has no date.
        if (dateText.isEmpty()) continue;
        StatementRow row;
        row.nLine = line;
        DateParse parse = ParseDateTimeFormat(dateText, m.sDateFormat, row.when);
        // Unlike ReadWhen, a sheet's day number is tried after any parse failure, because the
        // mapping's own format would seldom fit a bare number.
        if (parse != DateParse::Ok && !(source.IsSheet() && SheetDate(dateText, row.when))) {
            // A total below the rows ("合计") has words where the date is and no amount.
            if (TextCell(cells, m.nAmountColumn).isEmpty() && TextCell(cells, m.nIncomeColumn).isEmpty() &&
                TextCell(cells, m.nExpenseColumn).isEmpty())
                continue;
            return ctx.Fail(line, parse == DateParse::NoSuchDate
                                      ? DateFault(parse, dateText)
                                      : QStringLiteral("日期“%1”不是“%2”格式的日期").arg(dateText, m.sDateFormat));
        }
        // Asked only once the record is known to be a row, so skipped notes and totals do not
        // count.
        if (!ctx.RoomForRow(line)) return false;
        if (oneAmount) {
            const QString text = TextCell(cells, m.nAmountColumn);
            const auto a = CellAmount(text, source.IsSheet());
            if (!a) return ctx.Fail(line, AmountFault(text));
            // The sign is kept as written in the file, since a single column has nothing else to
            // give the direction.
            row.nAmount = *a;
        } else {
            std::int64_t income = 0, expense = 0;
            if (!amountOf(m.nIncomeColumn, line, income) || !amountOf(m.nExpenseColumn, line, expense)) return false;
            // amountOf cannot tell an empty cell from a written 0, so the texts are looked at
            // again: a 0 is accepted, two empty cells are a fault.
            if (TextCell(cells, m.nIncomeColumn).isEmpty() && TextCell(cells, m.nExpenseColumn).isEmpty())
                return ctx.Fail(line, QStringLiteral("收入和支出都是空的"));
            // Signs in the file are ignored, so an expense of 12.50 or -12.50 gives -1250 either
            // way. If both are filled the net is stored: 100.00 in and 30.00 out gives 7000.
            row.nAmount = (income < 0 ? -income : income) - (expense < 0 ? -expense : expense);
        }
        row.sDescription = TextCell(cells, m.nDescriptionColumn);
        row.sCounterparty = TextCell(cells, m.nCounterpartyColumn);
        row.sTransactionNo = TextCell(cells, m.nTransactionNoColumn);
        rows.push_back(std::move(row));
    }
    return true;
}

}  // namespace bill::detail
