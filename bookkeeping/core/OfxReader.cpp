// OFX and QFX through libofx. A pass of our own over the text first finds each transaction's line,
// its date as written and its amount, so that a fault names its line and the row keeps the
// statement's own date (libofx gives a moment in time, which a time zone could move to
// another day); libofx then gives the payee, memo and FITID.
#include "StatementTable.h"

#include <libofx/libofx.h>

#include <QFile>
#include <algorithm>
#include <cmath>
#include <mutex>

namespace bill::detail {

bool LooksLikeOfx(const QByteArray& bytes)
{
    // Only the first 4096 bytes are copied and searched, which keeps the test cheap on a large
    // file; the upper-case copy lets a lower-case header count too.
    const QByteArray head = bytes.left(4096).toUpper();
    return head.contains("OFXHEADER") || head.contains("<OFX>") || head.contains("<?OFX");
}

namespace {

// What the text pass knows of one transaction. ReadOfx pairs it by position with the row libofx
// gives.
struct Written {
    int line = 0;
    QDateTime when;
    std::int64_t amount = 0;
    QByteArray fitid;
};

// The value after `<TAG>` up to the next tag or line end (SGML leaves end tags out).
QByteArray ValueAt(const QByteArray& text, qsizetype at)
{
    qsizetype e = at;
    while (e < text.size() && text[e] != '<' && text[e] != '\n' && text[e] != '\r') ++e;
    return text.mid(at, e - at).trimmed();
}

// YYYYMMDD[HHMMSS[.XXX]][[offset:zone]] as written, the zone left aside.
DateParse OfxDate(const QByteArray& value, QDateTime& when)
{
    // "20240131235959.000[+8:CST]" loses its bracket, then its fraction, and leaves 14 digits: 31
    // January 2024, 23:59:59. The offset is dropped and not applied, so the day stays the one
    // written.
    QByteArray v = value;
    const qsizetype bracket = v.indexOf('[');
    if (bracket >= 0) v.truncate(bracket);
    const qsizetype dot = v.indexOf('.');
    if (dot >= 0) v.truncate(dot);
    if (v.size() != 8 && v.size() != 12 && v.size() != 14) return DateParse::NotADate;
    // toInt gives 0 for text that is no number, so without this check letters would be reported as
    // a day that does not exist instead of as no date.
    for (char c : v)
        if (c < '0' || c > '9') return DateParse::NotADate;
    const QDate date(v.left(4).toInt(), v.mid(4, 2).toInt(), v.mid(6, 2).toInt());
    // A date alone gets midnight, and one of 12 digits gets 0 seconds.
    const QTime time(v.size() > 8 ? v.mid(8, 2).toInt() : 0, v.size() > 8 ? v.mid(10, 2).toInt() : 0,
                     v.size() > 12 ? v.mid(12, 2).toInt() : 0);
    if (!date.isValid() || !time.isValid()) return DateParse::NoSuchDate;
    when = LocalDateTime(date, time);
    return DateParse::Ok;
}

// Walks the tags in file order without building a tree; date, amount and FITID tags outside an
// open transaction are ignored. After a false the list may be partly filled.
bool ScanTransactions(ReadContext& ctx, const QByteArray& bytes, std::vector<Written>& found)
{
    // Tags are looked up in the upper-case copy, values are taken from the original so that a
    // FITID keeps its case. Positions fit both because the two have the same length.
    const QByteArray upper = bytes.toUpper();
    if (!upper.contains("</OFX>")) {
        // A last line without a newline counts as well: "a\nb" holds one newline and two lines.
        int lines = int(bytes.count('\n')) + (bytes.endsWith('\n') ? 0 : 1);
        return ctx.Fail(lines, QStringLiteral("没有 </OFX> 结尾：文件不完整或已截断"));
    }
    int line = 1;
    qsizetype counted = 0;
    auto lineOf = [&](qsizetype at) {
        // Counts on from the last position asked for, so the file is gone through once in all.
        // Positions must therefore be asked for in rising order.
        line += int(std::count(bytes.constData() + counted, bytes.constData() + at, '\n'));
        counted = at;
        return line;
    };
    qsizetype at = 0;
    Written* current = nullptr;
    bool hasDate = false, hasAmount = false;
    // Checks and ends the open transaction, if there is one. It runs at an end tag, at the next
    // start tag and at the end of the text, so a transaction without its end tag is checked too.
    auto close = [&]() {
        if (!current) return true;
        if (!hasDate) return ctx.Fail(current->line, QStringLiteral("这笔交易没有日期（DTPOSTED）"));
        if (!hasAmount) return ctx.Fail(current->line, QStringLiteral("这笔交易没有金额（TRNAMT）"));
        current = nullptr;
        return true;
    };
    for (;;) {
        at = upper.indexOf('<', at);
        if (at < 0) break;
        const qsizetype end = upper.indexOf('>', at);
        if (end < 0) break;
        const QByteArray tag = upper.mid(at + 1, end - at - 1).trimmed();
        if (tag == "STMTTRN") {
            if (!close()) return false;
            // Tested before the row is added, so exactly nMaxRows transactions are still accepted.
            if (qint64(found.size()) >= qint64(ctx.Limits().nMaxRows))
                return ctx.Fail(lineOf(at), QStringLiteral("账单超过 %1 行的上限，没有读入").arg(ctx.Limits().nMaxRows));
            found.push_back(Written{lineOf(at), {}, 0, {}});
            // Points into the vector, whose elements may move when it grows; it is set anew after
            // each push_back and must not be kept across one.
            current = &found.back();
            hasDate = hasAmount = false;
        } else if (tag == "/STMTTRN") {
            if (!close()) return false;
        } else if (current && tag == "DTPOSTED") {
            const QByteArray value = ValueAt(bytes, end + 1);
            const DateParse parse = OfxDate(value, current->when);
            if (parse != DateParse::Ok) return ctx.Fail(lineOf(at), DateFault(parse, QString::fromLatin1(value)));
            hasDate = true;
        } else if (current && tag == "TRNAMT") {
            // "12,50" becomes "12.50", while a value with both signs, such as "1,234.50", goes to
            // ParseAmount as written.
            QByteArray value = ValueAt(bytes, end + 1);
            // OFX allows a comma for the decimal point.
            if (value.contains(',') && !value.contains('.')) value.replace(',', '.');
            const auto amount = ParseAmount(QString::fromLatin1(value));
            if (!amount) return ctx.Fail(lineOf(at), AmountFault(QString::fromLatin1(value)));
            current->amount = *amount;
            hasAmount = true;
        } else if (current && tag == "FITID") {
            current->fitid = ValueAt(bytes, end + 1);
        }
        at = end + 1;
    }
    return close();
}

QString OfxText(const char* s)
{
    // Latin-1 has a character for every byte, so text that is not valid UTF-8 still gives a string
    // instead of a fault.
    const QByteArray bytes(s);
    return (FirstBadUtf8Line(bytes) == 0 ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes)).trimmed();
}

struct Collected {
    std::vector<StatementRow> rows;
};

int OnTransaction(const struct OfxTransactionData data, void* user)
{
    auto* c = static_cast<Collected*>(user);
    StatementRow row;
    // The amount is a double, and 19.99 * 100 falls just below 1999; rounding keeps it equal to
    // the hundredths read from the text, which ReadOfx compares.
    if (data.amount_valid) row.nAmount = std::llround(data.amount * 100.0);
    if (data.name_valid) row.sCounterparty = OfxText(data.name);
    if (data.memo_valid) row.sDescription = OfxText(data.memo);
    if (data.fi_id_valid) row.sTransactionNo = OfxText(data.fi_id);
    if (data.check_number_valid) row.sRemark = OfxText(data.check_number);
    // Holds only until ReadOfx puts the date as written in its place.
    if (data.date_posted_valid) row.when = QDateTime::fromSecsSinceEpoch(data.date_posted);
    c->rows.push_back(std::move(row));
    return 0;
}

// libofx keeps its message switches in globals.
std::mutex g_libofx;

}  // namespace

bool ReadOfx(ReadContext& ctx, const QByteArray& bytes)
{
    std::vector<Written> written;
    if (!ScanTransactions(ctx, bytes, written)) return false;
    if (!ctx.TickParse(0.2)) return false;
    Collected collected;
    int rc = 0;
    {
        // Held for the whole parse, so two statements read on different threads do not run through
        // libofx at once.
        const std::lock_guard lock(g_libofx);
        ofx_PARSER_msg = ofx_DEBUG_msg = ofx_DEBUG1_msg = ofx_DEBUG2_msg = ofx_DEBUG3_msg = ofx_DEBUG4_msg =
            ofx_DEBUG5_msg = ofx_STATUS_msg = ofx_INFO_msg = ofx_WARNING_msg = ofx_ERROR_msg = 0;
        LibofxContextPtr context = libofx_get_new_context();
        ofx_set_transaction_cb(context, OnTransaction, &collected);
        // libofx opens the file by its path and does not see the bytes scanned above.
        // OnTransaction fills the local list before this call returns.
        rc = libofx_proc_file(context, QFile::encodeName(ctx.Path()).constData(), OFX);
        libofx_free_context(context);
    }
    if (rc != 0 || collected.rows.size() != written.size())
        return ctx.Fail(0, QStringLiteral("OFX 文件的结构有错，读不出它的交易"));
    auto& rows = ctx.Result().rows;
    for (std::size_t i = 0; i < written.size(); ++i) {
        StatementRow& row = collected.rows[i];
        const Written& w = written[i];
        // Number and amount must agree before the halves are joined; if the lists were out of
        // step, a row would otherwise get another transaction's date and line.
        if (row.sTransactionNo.toLatin1() != w.fitid.trimmed() || row.nAmount != w.amount)
            return ctx.Fail(w.line, QStringLiteral("OFX 文件的结构有错，这笔交易读不清"));
        row.nLine = w.line;
        row.when = w.when;
        rows.push_back(std::move(row));
    }
    return true;
}

}  // namespace bill::detail
