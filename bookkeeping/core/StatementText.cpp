/*
 * Turns the bytes of a statement file into text, records, amounts and dates for the format
 * readers. ReadBoundedFile loads the file, DecodeText makes a string of it, CsvRecords::Next cuts
 * that into fields, and the parsers turn single fields into values. Loading and decoding report
 * faults through the ReadContext, which writes them into the caller's ReadResult; the record
 * splitter and the parsers know no context and return a status, for which AmountFault and
 * DateFault supply the wording. Local dates share a per-thread window of UTC offsets, which
 * constructing a ReadContext resets.
 */
#include "StatementText.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace bill::detail {

namespace {
QString Megabytes(qint64 bytes) { return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1); }

// U+FEFF, the byte order mark, is not a space to Qt, so it is named here; left at the edge of a
// field it would make an amount or a date unreadable.
bool IsBlank(QChar c) { return c.isSpace() || c == QChar(0x3000) || c == QChar(0xFEFF); }

// Returns a view into the same characters, so the caller's text must outlive it. Text that is all
// blank gives an empty view.
QStringView Trimmed(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.mid(b, e - b);
}

// Reads up to `max` decimal digits at `i`; false when there is none.
bool ReadNumber(QStringView s, qsizetype& i, int max, int& value, int* count = nullptr)
{
    int n = 0;
    value = 0;
    // Stops after `max` digits and leaves further ones for the caller to judge. Callers ask for
    // nine at most, and 999,999,999 still fits an int. Without a digit `i` stays where it was.
    while (i < s.size() && n < max && s[i] >= QLatin1Char('0') && s[i] <= QLatin1Char('9')) {
        value = value * 10 + (s[i].unicode() - '0');
        ++i;
        ++n;
    }
    if (count) *count = n;
    return n > 0;
}
}  // namespace

ReadContext::ReadContext(const QString& path, const ReadProgress& progress, const ReadLimits& limits,
                         ReadResult& result)
    : m_path(path), m_name(QFileInfo(path).fileName()), m_progress(progress), m_limits(limits), m_result(result)
{
    // A path ending in a slash has no file name; messages then quote the whole path.
    if (m_name.isEmpty()) m_name = path;
    ForgetLocalOffsets();
}

bool ReadContext::Fail(int line, const QString& text)
{
    m_result.ok = false;
    // Rows read before the fault are dropped, so a partly read statement cannot pass for a whole
    // one.
    m_result.rows.clear();
    m_result.nErrorLine = line;
    m_result.sError = line > 0 ? QStringLiteral("“%1”第 %2 行：%3").arg(m_name).arg(line).arg(text)
                               : QStringLiteral("“%1”：%2").arg(m_name, text);
    return false;
}

bool ReadContext::Tick(qint64 done)
{
    // The figure is held to the total and never falls below the last one reported, so stages that
    // count differently do not make the progress jump back.
    m_last = std::max(m_last, std::min(done, m_total));
    if (!m_progress || m_progress(m_last, m_total)) return true;
    m_result.ok = false;
    m_result.rows.clear();
    m_result.nErrorLine = 0;
    m_result.sError = QStringLiteral("已取消");
    return false;
}

// To be asked before a row is added: with a limit of 500000 it passes while 499999 rows are held
// and fails at 500000. Going over the limit refuses the whole file instead of cutting it short.
bool ReadContext::RoomForRow(int line)
{
    if (qint64(m_result.rows.size()) < qint64(m_limits.nMaxRows)) return true;
    return Fail(line, QStringLiteral("账单超过 %1 行的上限，没有读入").arg(m_limits.nMaxRows));
}

// Checks the size before opening, then reads in pieces of 1 MB so that a cancel takes effect
// between them. On success `bytes` is not empty and holds no more than the limit.
bool ReadBoundedFile(ReadContext& ctx, QByteArray& bytes)
{
    const QFileInfo info(ctx.Path());
    if (!info.exists()) return ctx.Fail(0, QStringLiteral("文件不存在"));
    if (!info.isFile()) return ctx.Fail(0, QStringLiteral("不是文件"));
    const qint64 max = ctx.Limits().nMaxBytes;
    if (info.size() > max)
        return ctx.Fail(0, QStringLiteral("文件有 %1 MB，超过可读入的上限 %2 MB，没有读入")
                               .arg(Megabytes(info.size()), Megabytes(max)));
    QFile file(ctx.Path());
    ctx.SetTotal(info.size());
    if (!file.open(QIODevice::ReadOnly)) return ctx.Fail(0, QStringLiteral("无法打开文件（没有读取权限？）"));
    bytes.clear();
    bytes.reserve(info.size());
    constexpr qint64 kPiece = 1 << 20;
    for (;;) {
        // One byte past the limit tells a file that grew while it was read.
        const qint64 want = std::min(kPiece, max + 1 - bytes.size());
        // Reached only when the file has grown past the limit: at 64 MB the loop ends holding
        // 67,108,865 bytes, one too many, and the size check below refuses it.
        if (want <= 0) break;
        const QByteArray piece = file.read(want);
        // An empty piece comes at the end of the file and after a read error alike; file.error()
        // below tells them apart.
        if (piece.isEmpty()) break;
        bytes.append(piece);
        // Loading counts as the first tenth of the progress, leaving the rest for the parsing that
        // follows.
        if (!ctx.Tick(bytes.size() / 10)) return false;
    }
    if (file.error() != QFileDevice::NoError) return ctx.Fail(0, QStringLiteral("读取文件时出错"));
    if (bytes.size() > max)
        return ctx.Fail(0, QStringLiteral("文件超过可读入的上限 %1 MB，没有读入").arg(Megabytes(max)));
    if (bytes.isEmpty()) return ctx.Fail(0, QStringLiteral("文件是空的"));
    // The size found at first may differ from what was read; later ticks are measured against the
    // bytes actually held.
    ctx.SetTotal(bytes.size());
    return true;
}

std::optional<TextEncoding> EncodingFromName(const QString& name)
{
    // Case, hyphens and underscores do not matter: "utf-8", "UTF_8" and "Utf8" all become UTF8. An
    // empty name means Auto, an unknown one nullopt.
    const QString n = name.trimmed().toUpper().remove(QLatin1Char('-')).remove(QLatin1Char('_'));
    if (n.isEmpty() || n == QLatin1String("AUTO") || n == QStringLiteral("自动")) return TextEncoding::Auto;
    if (n == QLatin1String("UTF8")) return TextEncoding::Utf8;
    // GB2312 and GBK are contained in GB18030, so one decoder serves all these names.
    if (n == QLatin1String("GB18030") || n == QLatin1String("GBK") || n == QLatin1String("GB2312") ||
        n == QLatin1String("CP936"))
        return TextEncoding::Gb18030;
    if (n == QLatin1String("UTF16") || n == QLatin1String("UTF16LE")) return TextEncoding::Utf16;
    return std::nullopt;
}

// Returns 0 when all of it is valid UTF-8, otherwise the 1-based line of the first bad byte,
// counted by line feeds. DecodeText uses it both to name the line and to choose an encoding.
int FirstBadUtf8Line(const QByteArray& bytes)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    int line = 1;
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            // A zero byte is refused although UTF-8 allows it: plain Latin text in UTF-16 without
            // a mark would otherwise pass as UTF-8 with a null after each letter.
            if (b == 0) return line;
            if (b == '\n') ++line;
            ++i;
            continue;
        }
        int more;
        unsigned min;
        unsigned cp;
        // The lead byte gives the number of bytes to follow and the lowest code point that needs
        // that length. C0, C1 and anything above F4 can start no valid character.
        if (b >= 0xC2 && b <= 0xDF) { more = 1; min = 0x80; cp = b & 0x1F; }
        else if (b >= 0xE0 && b <= 0xEF) { more = 2; min = 0x800; cp = b & 0x0F; }
        else if (b >= 0xF0 && b <= 0xF4) { more = 3; min = 0x10000; cp = b & 0x07; }
        else return line;
        // The last following byte sits at i + more, so a character cut off by the end of the data
        // is bad.
        if (i + more >= n) return line;
        for (int k = 1; k <= more; ++k) {
            const unsigned char c = s[i + k];
            if ((c & 0xC0) != 0x80) return line;
            // Each following byte adds six bits. E4 B8 AD starts with 4, becomes 0x138, then
            // 0x4E2D, which is 中.
            cp = (cp << 6) | (c & 0x3F);
        }
        // Refuses values written in more bytes than they need (E0 80 AF gives 0x2F, below 0x800),
        // surrogates, and values beyond the end of Unicode.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return line;
        i += more + 1;
    }
    return 0;
}

// Same contract as FirstBadUtf8Line, but it checks the shape of the byte sequences only; whether a
// well-formed sequence stands for a character is left to the decoder.
int FirstBadGb18030Line(const QByteArray& bytes)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    int line = 1;
    qsizetype i = 0;
    auto in = [](unsigned char c, unsigned char lo, unsigned char hi) { return c >= lo && c <= hi; };
    while (i < n) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            if (b == 0) return line;
            if (b == '\n') ++line;
            ++i;
            continue;
        }
        if (!in(b, 0x81, 0xFE) || i + 1 >= n) return line;
        const unsigned char b2 = s[i + 1];
        // The second byte decides the length: 40 to FE without 7F makes a pair, 30 to 39 starts a
        // four-byte form. D6 D0 is a pair. Second bytes can fall in the ASCII range, so the scan
        // must step over whole characters; none of them is a line feed, which keeps the line count
        // right.
        if (in(b2, 0x40, 0x7E) || in(b2, 0x80, 0xFE)) {
            i += 2;
        } else if (in(b2, 0x30, 0x39) && i + 3 < n && in(s[i + 2], 0x81, 0xFE) && in(s[i + 3], 0x30, 0x39)) {
            i += 4;
        } else {
            return line;
        }
    }
    return 0;
}

// Sets `text` and returns true, or leaves a message in the context. A byte order mark outranks the
// encoding asked for, even one named in a column mapping, and is not passed on into the text.
bool DecodeText(ReadContext& ctx, const QByteArray& bytes, TextEncoding encoding, QString& text)
{
    QByteArray body = bytes;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        body = bytes.mid(3);
        encoding = TextEncoding::Utf8;
    } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        const bool le = bytes.startsWith("\xFF\xFE");
        QStringDecoder decoder(le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        text = decoder.decode(bytes.mid(2));
        if (decoder.hasError()) return ctx.Fail(0, QStringLiteral("不是完整的 UTF-16 编码文本"));
        return true;
    }
    switch (encoding) {
    case TextEncoding::Utf16: {
        // Without a mark, UTF-16 is taken as little-endian.
        QStringDecoder decoder(QStringConverter::Utf16LE);
        text = decoder.decode(body);
        if (decoder.hasError()) return ctx.Fail(0, QStringLiteral("不是完整的 UTF-16 编码文本"));
        return true;
    }
    case TextEncoding::Utf8:
        if (const int bad = FirstBadUtf8Line(body))
            return ctx.Fail(bad, QStringLiteral("不是 UTF-8 编码的文字（文件也许是 GBK 编码）"));
        text = QString::fromUtf8(body);
        return true;
    case TextEncoding::Gb18030:
        if (const int bad = FirstBadGb18030Line(body))
            return ctx.Fail(bad, QStringLiteral("不是 GBK（GB18030）编码的文字"));
        break;
    case TextEncoding::Auto:
        // UTF-8 must be tried first: its rules are strict and GBK text seldom meets them by
        // chance, while UTF-8 Chinese can easily look like GB18030 pairs. Pure ASCII ends here
        // too, being the same in both.
        if (FirstBadUtf8Line(body) == 0) {
            text = QString::fromUtf8(body);
            return true;
        }
        if (const int bad = FirstBadGb18030Line(body))
            return ctx.Fail(bad, QStringLiteral("既不是 UTF-8 也不是 GBK（GB18030）编码的文字"));
        break;
    }
    // Reached for GB18030 asked by name and for Auto once UTF-8 has failed. The decoder is looked
    // up by name and may not exist on a machine, hence the check.
    QStringDecoder decoder("GB18030");
    if (!decoder.isValid()) return ctx.Fail(0, QStringLiteral("本机无法解读 GB18030 编码"));
    text = decoder.decode(body);
    if (decoder.hasError()) return ctx.Fail(0, QStringLiteral("不是 GBK（GB18030）编码的文字"));
    return true;
}

// Returns one record, with `line` set to where it began, as quoted fields may run over several
// lines. An empty line gives a record of one empty field, and a newline at the very end adds no
// further record.
CsvRecords::Status CsvRecords::Next(QStringList& fields, int& line)
{
    fields.clear();
    const qsizetype n = m_text.size();
    if (m_pos >= n) return End;
    line = m_line;
    const QChar* s = m_text.data();
    const char16_t sep = m_sep.unicode();
    for (;;) {
        // A quote opens a quoted field only as its first character; later in an unquoted field it
        // is ordinary text.
        if (m_pos < n && s[m_pos] == QLatin1Char('"')) {
            const int openLine = m_line;
            ++m_pos;
            QString field;
            for (;;) {
                qsizetype q = m_pos;
                while (q < n && s[q] != QLatin1Char('"')) {
                    // Line ends inside quotes count towards later line numbers. The CR of a CRLF
                    // is passed over, since its LF is counted next.
                    if (s[q] == QLatin1Char('\n') || (s[q] == QLatin1Char('\r') && (q + 1 >= n || s[q + 1] != QLatin1Char('\n'))))
                        ++m_line;
                    ++q;
                }
                if (q >= n) {
                    // The message should point at the quote that was never closed, not at the end
                    // of the file. Moving to the end makes the next call return End.
                    line = openLine;
                    m_pos = n;
                    return Unclosed;
                }
                field.append(m_text.mid(m_pos, q - m_pos));
                // A doubled quote stands for one: "a""b" is gathered as a, then a quote, then b.
                if (q + 1 < n && s[q + 1] == QLatin1Char('"')) {
                    field.append(QLatin1Char('"'));
                    m_pos = q + 2;
                    continue;
                }
                m_pos = q + 1;
                break;
            }
            // Anything between the closing quote and the separator is kept as written.
            qsizetype e = m_pos;
            while (e < n && s[e].unicode() != sep && s[e] != QLatin1Char('\n') && s[e] != QLatin1Char('\r')) ++e;
            if (e > m_pos) field.append(m_text.mid(m_pos, e - m_pos));
            m_pos = e;
            fields.append(field);
        } else {
            qsizetype e = m_pos;
            while (e < n && s[e].unicode() != sep && s[e] != QLatin1Char('\n') && s[e] != QLatin1Char('\r')) ++e;
            fields.append(m_text.mid(m_pos, e - m_pos).toString());
            m_pos = e;
        }
        if (m_pos >= n) return Record;
        if (s[m_pos].unicode() == sep) {
            ++m_pos;
            // A separator as the last character still has an empty field after it: "a,b," at the
            // end of the text gives three fields.
            if (m_pos >= n) {
                fields.append(QString());
                return Record;
            }
            continue;
        }
        // CR, LF and CRLF each end a record and count as one line.
        if (s[m_pos] == QLatin1Char('\r')) ++m_pos;
        if (m_pos < n && s[m_pos] == QLatin1Char('\n')) ++m_pos;
        ++m_line;
        return Record;
    }
}

// Gives hundredths in whole numbers, with no floating point to round them. "-¥1,234.50" loses its
// sign and currency mark, reads 1234 units and 50 cents, and returns -123450. Anything not
// understood in full gives nullopt.
std::optional<std::int64_t> ParseAmount(QStringView text)
{
    QStringView s = Trimmed(text);
    bool negative = false;
    if (s.size() >= 2 && s.front() == QLatin1Char('(') && s.back() == QLatin1Char(')')) {
        negative = true;
        s = Trimmed(s.mid(1, s.size() - 2));
    }
    auto isSign = [](QChar c) { return c == QLatin1Char('-') || c == QLatin1Char('+') || c == QChar(0x2212); };
    auto isCurrency = [](QChar c) { return c == QChar(0x00A5) || c == QChar(0xFFE5); };
    bool signSeen = false;
    // Two passes let the sign and the currency mark come in either order: both -¥5 and ¥-5 are
    // read.
    for (int k = 0; k < 2 && !s.isEmpty(); ++k) {
        if (!signSeen && isSign(s.front())) {
            signSeen = true;
            // The flag is flipped, not set, so a minus inside brackets cancels them; a plus leaves
            // the flag as it was.
            negative = negative != (s.front() != QLatin1Char('+'));
            s = Trimmed(s.mid(1));
        } else if (isCurrency(s.front())) {
            s = Trimmed(s.mid(1));
        }
    }
    if (s.endsWith(QStringLiteral("元"))) s = Trimmed(s.chopped(1));
    if (s.isEmpty()) return std::nullopt;

    std::int64_t units = 0;
    int digits = 0, group = 0;
    bool grouped = false;
    qsizetype i = 0;
    for (; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            // Fifteen digits times 100 stay far below the limit of a 64-bit integer, so the sum
            // below cannot overflow.
            if (digits >= 15) return std::nullopt;
            units = units * 10 + (c.unicode() - '0');
            ++digits;
            ++group;
        } else if (c == QLatin1Char(',')) {
            // Thousands separators only where they belong: 1,234,567 but not 1,2 or 12,34.
            if (group == 0 || (grouped ? group != 3 : group > 3)) return std::nullopt;
            grouped = true;
            group = 0;
        } else {
            break;
        }
    }
    // The last group must be full as well: 1,23 gets past the comma check and is refused here.
    if (grouped && group != 3) return std::nullopt;
    std::int64_t cents = 0;
    if (i < s.size()) {
        if (s[i] != QLatin1Char('.')) return std::nullopt;
        ++i;
        int decimals = 0;
        for (; i < s.size(); ++i) {
            const QChar c = s[i];
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
            // Further decimals are accepted only as zeros: 1.230 gives 123, while 1.234 is
            // refused.
            if (decimals < 2) cents = cents * 10 + (c.unicode() - '0');
            else if (c != QLatin1Char('0')) return std::nullopt;  // a third decimal would be cut
            ++decimals;
        }
        if (decimals == 0 && digits == 0) return std::nullopt;
        // A single decimal means tenths: in 1.5 the 5 becomes 50, for 150 in all. ".5" and "5."
        // are accepted, a lone point is not.
        if (decimals == 1) cents *= 10;
    } else if (digits == 0) {
        return std::nullopt;
    }
    const std::int64_t value = units * 100 + cents;
    return negative ? -value : value;
}

namespace {
// The days around the last date LocalDateTime gave, and their one offset from UTC. Each read
// starts afresh: the zone may have changed since the last.
struct OffsetWindow {
    QDate first, last;
    int offset = 0;
    bool uniform = false;
};
// One window per thread, so reads running side by side need no lock.
thread_local OffsetWindow offsetWindow;
}  // namespace

void ForgetLocalOffsets()
{
    // The fresh window has invalid dates, which makes the next LocalDateTime work out a new one.
    // Only the calling thread's window is cleared.
    offsetWindow = OffsetWindow{};
}

QDateTime LocalDateTime(const QDate& date, const QTime& time)
{
    // Qt's local time looks at the zone file on every call, a noticeable share of a read. Days
    // around the date whose offset from UTC is the same at their first and last second take that
    // offset, found once for them all (no zone changes its offset twice within a week); the days
    // around a change go by local time.
    constexpr int kAround = 3;
    OffsetWindow& w = offsetWindow;
    // Rows in date order mostly fall within the window already held; 10 March, for instance,
    // covers the 7th to the 13th. A window with a change in it is kept too, marked not uniform, so
    // it is not worked out again for each row.
    if (!w.first.isValid() || date < w.first || date > w.last) {
        const QDate from = date.addDays(-kAround), to = date.addDays(kAround);
        const QDateTime start(from, QTime(0, 0)), end(to, QTime(23, 59, 59, 999));
        w = OffsetWindow{from, to, start.offsetFromUtc(),
                         start.isValid() && end.isValid() && start.time() == QTime(0, 0)
                             && start.offsetFromUtc() == end.offsetFromUtc()};
    }
    // Both forms show the date and time as written; the fixed offset merely spares the zone
    // lookup.
    return w.uniform ? QDateTime(date, time, Qt::OffsetFromUTC, w.offset) : QDateTime(date, time);
}

// Reads year, month, day with an optional time. NotADate means the text has another shape,
// NoSuchDate that the shape is right but the day or time does not exist, such as 2023-02-30.
// `when` is set only on Ok.
DateParse ParseDateTime(QStringView text, QDateTime& when)
{
    const QStringView s = Trimmed(text);
    qsizetype i = 0;
    int y = 0, m = 0, d = 0, count = 0;
    if (!ReadNumber(s, i, 8, y, &count)) return DateParse::NotADate;
    // Eight digits are a date without separators: 20240131 splits into day 31, month 1 and year
    // 2024. Otherwise the year must have exactly four digits.
    if (count == 8) {
        d = y % 100;
        m = y / 100 % 100;
        y /= 10000;
    } else {
        if (count != 4 || i >= s.size()) return DateParse::NotADate;
        const QChar sep = s[i];
        if (sep != QLatin1Char('-') && sep != QLatin1Char('/') && sep != QLatin1Char('.')) return DateParse::NotADate;
        ++i;
        // The second separator must equal the first, so 2024-01/31 is refused; month and day may
        // have one digit.
        if (!ReadNumber(s, i, 2, m) || i >= s.size() || s[i] != sep) return DateParse::NotADate;
        ++i;
        if (!ReadNumber(s, i, 2, d)) return DateParse::NotADate;
    }
    int h = 0, mi = 0, sec = 0;
    if (i < s.size()) {
        if (s[i] != QLatin1Char(' ') && s[i] != QLatin1Char('T')) return DateParse::NotADate;
        while (i < s.size() && (s[i] == QLatin1Char(' ') || s[i] == QLatin1Char('T'))) ++i;
        if (!ReadNumber(s, i, 2, h) || i >= s.size() || s[i] != QLatin1Char(':')) return DateParse::NotADate;
        ++i;
        if (!ReadNumber(s, i, 2, mi, &count) || count != 2) return DateParse::NotADate;
        if (i < s.size() && s[i] == QLatin1Char(':')) {
            ++i;
            if (!ReadNumber(s, i, 2, sec, &count) || count != 2) return DateParse::NotADate;
            if (i < s.size() && s[i] == QLatin1Char('.')) {
                ++i;
                int frac = 0;
                // Fractions of a second are checked as digits, then dropped.
                if (!ReadNumber(s, i, 9, frac)) return DateParse::NotADate;
            }
        }
        // Anything left over, such as a zone suffix, makes the text no date.
        if (i != s.size()) return DateParse::NotADate;
    }
    const QDate date(y, m, d);
    const QTime time(h, mi, sec);
    if (!date.isValid() || !time.isValid()) return DateParse::NoSuchDate;
    when = LocalDateTime(date, time);
    return DateParse::Ok;
}

namespace {
// The numeric formats a bank's date column uses, read without Qt's general parser (which costs
// microseconds a row). nullopt: the format has a part this one does not read (month names, ...).
// "yy" is 20yy: a bank statement of the last century is not imported.
std::optional<DateParse> NumericFormat(QStringView s, QStringView f, QDateTime& when)
{
    // A year of -1 marks a format without one, which is refused at the end. A missing month or day
    // counts as 1, a missing time as midnight.
    int y = -1, mo = 1, d = 1, h = 0, mi = 0, sec = 0;
    qsizetype i = 0, k = 0;
    while (k < f.size()) {
        const QChar c = f[k];
        qsizetype run = 1;
        while (k + run < f.size() && f[k + run] == c) ++run;
        int* field = nullptr;
        int width = 2;
        switch (c.unicode()) {
        case 'y': field = &y; width = int(run); break;
        case 'M': field = &mo; break;
        case 'd': field = &d; break;
        case 'H':
        case 'h': field = &h; break;
        case 'm': field = &mi; break;
        case 's': field = &sec; break;
        default:
            // Letters not handled above, such as an AM/PM mark, and quoted literals are left to
            // Qt's parser.
            if (c.isLetter() || c == QLatin1Char('\'')) return std::nullopt;
            if (i >= s.size() || s[i] != c) return DateParse::NotADate;
            ++i;
            ++k;
            continue;
        }
        // Three or more letters ask for names, as MMM does, or for forms this reader does not
        // know.
        if (run > 2 && c != QLatin1Char('y')) return std::nullopt;
        if (c == QLatin1Char('y') && run != 2 && run != 4) return std::nullopt;
        int count = 0;
        // The width keeps fields without separators apart: yyyyMMdd takes 4, 2 and 2 digits from
        // 20240131. One letter or two accept one or two digits alike, but a year must fill its
        // width.
        if (!ReadNumber(s, i, width, *field, &count)) return DateParse::NotADate;
        if (c == QLatin1Char('y')) {
            if (count != width) return DateParse::NotADate;
            if (width == 2) y += 2000;
        }
        k += run;
    }
    if (i != s.size() || y < 0) return DateParse::NotADate;
    const QDate date(y, mo, d);
    const QTime time(h, mi, sec);
    if (!date.isValid() || !time.isValid()) return DateParse::NoSuchDate;
    when = LocalDateTime(date, time);
    return DateParse::Ok;
}
}  // namespace

// The quick reader's answer is final, a refusal included; Qt's slower parser sees only the formats
// it hands back with nullopt.
DateParse ParseDateTimeFormat(const QString& text, const QString& format, QDateTime& when)
{
    const QString s = Trimmed(text).toString();
    if (const auto fast = NumericFormat(s, format, when)) return *fast;
    QDateTime parsed = QDateTime::fromString(s, format);
    if (!parsed.isValid()) {
        // A format without a time gives a date at midnight.
        const QDate date = QDate::fromString(s, format);
        if (date.isValid()) parsed = LocalDateTime(date, QTime(0, 0));
    }
    if (parsed.isValid()) {
        when = parsed;
        return DateParse::Ok;
    }
    // Only picks the fitting message: text that did not match the format but reads as an
    // impossible plain date is reported as such. The value is thrown away, so `when` stays
    // untouched.
    QDateTime ignored;
    return ParseDateTime(s, ignored) == DateParse::NoSuchDate ? DateParse::NoSuchDate : DateParse::NotADate;
}

// Wording only; the caller adds file and line by passing it to ReadContext::Fail.
QString AmountFault(const QString& text)
{
    return QStringLiteral("金额“%1”不是金额").arg(text.trimmed());
}

QString DateFault(DateParse parse, const QString& text)
{
    return parse == DateParse::NoSuchDate ? QStringLiteral("日期“%1”不存在").arg(text.trimmed())
                                          : QStringLiteral("日期“%1”不是日期").arg(text.trimmed());
}

}  // namespace bill::detail
