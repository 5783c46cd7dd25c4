// QIF: one field a line (a code letter, then the value), "^" ends a transaction, "!" lines name
// the section. Only the cash-like sections carry movements; others (accounts, categories,
// investments) are passed over.
#include "StatementTable.h"

namespace bill::detail {

bool LooksLikeQif(const QByteArray& bytes)
{
    QByteArray head = bytes.left(256);
    // A UTF-8 byte order mark would stand before the "!" and hide it from startsWith; trimming
    // then lets blank lines come first.
    if (head.startsWith("\xEF\xBB\xBF")) head.remove(0, 3);
    head = head.trimmed().toLower();
    return head.startsWith("!type:") || head.startsWith("!account") || head.startsWith("!option:") ||
           head.startsWith("!clear:");
}

namespace {

// QIF dates: M/D/Y with "/", "-" or "'" before the year (two-digit years: 'yy is 20yy, /yy 19yy
// from 70 on), D.M.Y with dots, or yyyy-mm-dd.
DateParse QifDate(const QString& raw, QDateTime& when)
{
    const QString text = raw.trimmed();
    if (text.size() >= 8 && text[4] == QLatin1Char('-')) return ParseDateTime(text, when);
    // Dates may be padded with spaces: "1/ 5'04" is read as "1/5'04".
    QString s = text;
    s.remove(QLatin1Char(' '));
    const bool dotted = s.contains(QLatin1Char('.'));
    int parts[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    bool apostrophe = false;
    // The number of separators passed, and so the part being filled. "1/5'04" gives the parts 1, 5
    // and 4 with 1, 1 and 2 digits: 5 January 2004. The digits are counted because the value 4
    // alone does not tell "04" from "0004".
    int k = 0;
    for (QChar c : s) {
        if (c.isDigit() && c.unicode() < 128) {
            if (digits[k] >= 4) return DateParse::NotADate;
            parts[k] = parts[k] * 10 + (c.unicode() - '0');
            ++digits[k];
        } else if (c == QLatin1Char('/') || c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char('\'')) {
            // Refuses an empty part and a third separator, which also keeps k inside the arrays.
            if (digits[k] == 0 || k == 2) return DateParse::NotADate;
            if (c == QLatin1Char('\'')) apostrophe = true;
            ++k;
        } else {
            return DateParse::NotADate;
        }
    }
    if (k != 2 || digits[2] == 0 || digits[0] > 2 || digits[1] > 2) return DateParse::NotADate;
    // "31.12.2024" is day first, "12/31/2024" month first.
    int month = dotted ? parts[1] : parts[0];
    int day = dotted ? parts[0] : parts[1];
    int year = parts[2];
    // "'85" is 2085, "/85" is 1985 and "/69" is 2069. One-digit years go the same way, and years
    // of three digits are refused.
    if (digits[2] <= 2) year += apostrophe || year < 70 ? 2000 : 1900;
    else if (digits[2] != 4) return DateParse::NotADate;
    const QDate date(year, month, day);
    if (!date.isValid()) return DateParse::NoSuchDate;
    when = LocalDateTime(date, QTime(0, 0));
    return DateParse::Ok;
}

bool CashSection(const QString& header)
{
    // Takes the first 6 characters to be "!Type:", which the caller has checked. A type not listed
    // here gives false, and its lines are then passed over.
    const QString type = header.mid(6).trimmed().toLower();  // after "!Type:"
    return type == QLatin1String("bank") || type == QLatin1String("cash") || type == QLatin1String("ccard") ||
           type == QLatin1String("oth a") || type == QLatin1String("oth l");
}

}  // namespace

bool ReadQif(ReadContext& ctx, const QString& text)
{
    auto& rows = ctx.Result().rows;
    // Lasts from one section header to the next, while the flags and the row below belong to a
    // single transaction and are reset together by finish.
    bool cash = false;
    bool open = false;  // a transaction has begun
    bool hasDate = false, hasAmount = false;
    StatementRow row;
    int lineNo = 0;
    qsizetype pos = 0;
    const qsizetype n = text.size();
    auto finish = [&](int line) {
        // Faults name the line the transaction began on, as the missing field has no line of its
        // own.
        if (!hasDate || !hasAmount)
            return ctx.Fail(row.nLine, hasDate ? QStringLiteral("这笔交易没有金额（T 行）")
                                                : QStringLiteral("这笔交易没有日期（D 行）"));
        if (!ctx.RoomForRow(row.nLine)) return false;
        rows.push_back(std::move(row));
        // The row was moved from, so it needs a fresh value; otherwise fields the next transaction
        // leaves out could carry something over.
        row = StatementRow();
        open = hasDate = hasAmount = false;
        return true;
    };
    while (pos < n) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), pos);
        if (end < 0) end = n;
        QString line = text.mid(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        if ((lineNo & 4095) == 0 && !ctx.TickParse(double(pos) / double(n)))
            return false;
        if (line.trimmed().isEmpty()) continue;
        const QChar code = line[0];
        const QString value = line.mid(1).trimmed();
        if (code == QLatin1Char('!')) {
            // Only a cash section opens transactions, so this cannot fire inside a section that is
            // passed over.
            if (open) return ctx.Fail(lineNo, QStringLiteral("上一笔交易没有以“^”结束"));
            // Other "!" lines, such as "!Option:" or "!Clear:", leave the current section as it
            // was.
            if (line.startsWith(QLatin1String("!Type:"), Qt::CaseInsensitive)) cash = CashSection(line);
            else if (line.startsWith(QLatin1String("!Account"), Qt::CaseInsensitive)) cash = false;
            continue;
        }
        if (!cash) continue;
        if (code == QLatin1Char('^')) {
            // A "^" with nothing open is ignored, so two in a row give no empty transaction.
            if (open && !finish(lineNo)) return false;
            continue;
        }
        // There is no start mark: the first field line after a "^" or a header begins the
        // transaction.
        if (!open) {
            open = true;
            row.nLine = lineNo;
        }
        switch (code.unicode()) {
        case 'D': {
            const DateParse parse = QifDate(value, row.when);
            if (parse != DateParse::Ok) return ctx.Fail(lineNo, DateFault(parse, value));
            hasDate = true;
            break;
        }
        case 'T':
        case 'U': {
            const auto amount = ParseAmount(value);
            if (!amount) return ctx.Fail(lineNo, AmountFault(value));
            // T wins over U in either order: a U after an amount is ignored, and a T replaces what
            // a U has set.
            if (code == QLatin1Char('T') || !hasAmount) row.nAmount = *amount;
            hasAmount = true;
            break;
        }
        case 'P': row.sCounterparty = value; break;
        case 'M': row.sDescription = value; break;
        case 'L': row.sCategory = value; break;
        case 'N': row.sRemark = value; break;
        case 'C': row.sStatus = value; break;
        default: break;  // address, splits and the rest stay in the file
        }
    }
    // The last transaction may lack its "^"; without its date or amount the file was cut short.
    if (open) {
        // Tested here before finish does the same, so that the message speaks of a file cut short
        // and not of one bad transaction.
        if (!hasDate || !hasAmount)
            return ctx.Fail(row.nLine, QStringLiteral("最后一笔交易不完整：文件不完整或已截断"));
        if (!finish(lineNo)) return false;
    }
    return true;
}

}  // namespace bill::detail
