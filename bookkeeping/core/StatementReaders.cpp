// Which reader a file goes to, by its content.
#include "StatementReaders.h"

#include "StatementTable.h"

#include <QFile>
#include <QFileInfo>

namespace bill {

using namespace detail;

namespace {

// Enough of a text bill for its preamble and header.
constexpr qint64 kRecogniseBytes = 256 * 1024;

// Tries the comma first, since BillOfHeader is asked only about comma-split records; a known
// header returns at once. Semicolon and tab are then tried only for a regular table, which yields
// Csv.
BillFormat RecogniseText(const QString& text)
{
    // Takes faults met while guessing, such as an unclosed quote, so they never reach a caller's
    // result.
    ReadResult scratch;
    const ReadProgress none;
    ReadContext ctx(QString(), none, ReadLimits{}, scratch);
    CsvSource source(ctx, text, QLatin1Char(','));
    QStringList cells;
    int line = 0;
    int records = 0, widths = 0, lastWidth = -1;
    for (int n = 0; n < 200; ++n) {
        if (source.Next(cells, line) != RecordSource::Record) break;
        const BillFormat bill = BillOfHeader(cells);
        if (bill != BillFormat::Unknown) return bill;
        ++records;
        // Counts neighbouring records of equal width, from two cells up. Widths 1, 1, 5, 5 give
        // one match, from the last pair, and that is enough for Csv; one-cell lines of prose never
        // count.
        if (cells.size() >= 2 && cells.size() == lastWidth) ++widths;
        lastWidth = int(cells.size());
    }
    // Rows of one width look like a table a mapping can read.
    if (widths >= 1) return BillFormat::Csv;
    for (QChar sep : {QLatin1Char(';'), QLatin1Char('\t')}) {
        CsvRecords other(text, sep);
        int same = 0;
        lastWidth = -1;
        for (int n = 0; n < 50 && other.Next(cells, line) == CsvRecords::Record; ++n) {
            if (cells.size() >= 2 && cells.size() == lastWidth) ++same;
            lastWidth = int(cells.size());
        }
        if (same >= 1) return BillFormat::Csv;
    }
    return BillFormat::Unknown;
}

// A zip is judged by its first sheet, everything else by its head as text. OFX and QIF are asked
// before the table test, which needs only two neighbouring lines of equal width.
BillFormat RecogniseBytes(ReadContext& ctx, const QByteArray& bytes)
{
    if (IsZip(bytes)) {
        auto sheet = OpenXlsxSheet(ctx, bytes);
        if (!sheet) return BillFormat::Unknown;
        QStringList cells;
        int line = 0;
        bool any = false;
        for (int n = 0; n < 200 && sheet->Next(cells, line) == RecordSource::Record; ++n) {
            const BillFormat bill = BillOfHeader(cells);
            if (bill != BillFormat::Unknown) return bill;
            any = true;
        }
        return any ? BillFormat::Csv : BillFormat::Unknown;
    }
    if (LooksLikeOfx(bytes)) return BillFormat::Ofx;
    if (LooksLikeQif(bytes)) return BillFormat::Qif;
    // If the head holds no newline, the cut leaves it empty and the answer is Unknown.
    QByteArray head = bytes.left(kRecogniseBytes);
    // A multibyte character cut at the end would look like a wrong encoding.
    if (head.size() >= kRecogniseBytes) head.truncate(head.lastIndexOf('\n') + 1);
    QString text;
    ReadResult scratch;
    const ReadProgress none;
    // A head that cannot be decoded only means Unknown here, so its message goes to a scratch
    // result and not to the caller's.
    ReadContext quiet(ctx.Path(), none, ctx.Limits(), scratch);
    if (!DecodeText(quiet, head, TextEncoding::Auto, text)) return BillFormat::Unknown;
    return RecogniseText(text);
}

// For a workbook the encoding and the separator play no part. A null return means the fault is
// already in the context, so callers add no message of their own.
std::unique_ptr<RecordSource> TableOf(ReadContext& ctx, const QByteArray& bytes, TextEncoding encoding,
                                      QChar separator)
{
    if (IsZip(bytes)) return OpenXlsxSheet(ctx, bytes);
    QString text;
    if (!DecodeText(ctx, bytes, encoding, text)) return nullptr;
    return std::make_unique<CsvSource>(ctx, std::move(text), separator);
}

}  // namespace

BillFormat RecogniseFormat(const QString& path)
{
    // A pipe or a device is no bill, and opening a pipe would wait for a writer.
    if (!QFileInfo(path).isFile())
        return BillFormat::Unknown;
    ReadResult result;
    const ReadProgress none;
    ReadContext ctx(path, none, ReadLimits{}, result);
    QByteArray bytes;
    {
        // A text bill shows what it is in its first lines; a zip keeps its directory at the end.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.size() > ReadLimits{}.nMaxBytes) return BillFormat::Unknown;
        bytes = file.read(kRecogniseBytes);
        // A long text is judged from its first 256 KB alone. Zips and files that fit in that piece
        // go on to ReadBoundedFile, which clears the buffer and reads from the start.
        if (!IsZip(bytes) && file.size() > kRecogniseBytes) return RecogniseBytes(ctx, bytes);
    }
    if (!ReadBoundedFile(ctx, bytes)) return BillFormat::Unknown;
    return RecogniseBytes(ctx, bytes);
}

// Reads the whole file into memory, settles the format, then hands the bytes to that format's
// reader. Failures come back in the result: ok false, no rows.
ReadResult ReadStatementFile(const QString& path, BillFormat format, const std::optional<CsvMapping>& mapping,
                             const ReadProgress& progress, const ReadLimits& limits)
{
    ReadResult result;
    ReadContext ctx(path, progress, limits, result);
    QByteArray bytes;
    if (!ReadBoundedFile(ctx, bytes)) return result;
    if (format == BillFormat::Unknown) {
        format = RecogniseBytes(ctx, bytes);
        // A workbook that would not open has left its own message, which says more than the
        // general one below and must not be overwritten.
        if (!result.sError.isEmpty()) return result;
        if (format == BillFormat::Unknown) {
            ctx.Fail(0, QStringLiteral("认不出文件的格式：不是支付宝或微信支付账单，也不是 CSV、OFX 或 QIF 文件"));
            return result;
        }
    }
    result.format = format;
    bool ok = false;
    switch (format) {
    case BillFormat::Alipay:
    case BillFormat::WeChat: {
        auto table = TableOf(ctx, bytes, TextEncoding::Auto, QLatin1Char(','));
        ok = table && ReadBillTable(ctx, *table, format);
        break;
    }
    case BillFormat::Csv: {
        if (!mapping) {
            ctx.Fail(0, QStringLiteral("这是普通的 CSV 文件：请先设置各列的对应（日期、金额……）"));
            break;
        }
        const auto encoding = EncodingFromName(mapping->sEncoding);
        if (!encoding) {
            ctx.Fail(0, QStringLiteral("不认识列的对应“%1”里的编码“%2”").arg(mapping->sName, mapping->sEncoding));
            break;
        }
        auto table = TableOf(ctx, bytes, *encoding, mapping->cSeparator);
        ok = table && ReadMappedTable(ctx, *table, *mapping);
        break;
    }
    case BillFormat::Ofx: ok = ReadOfx(ctx, bytes); break;
    case BillFormat::Qif: {
        QString text;
        ok = DecodeText(ctx, bytes, TextEncoding::Auto, text) && ReadQif(ctx, text);
        break;
    }
    // Not reached, as Unknown was resolved or refused above; it keeps the switch complete.
    case BillFormat::Unknown: break;
    }
    // Reports the full size, the total ReadBoundedFile set, so progress ends complete. It is also
    // the last chance to cancel, which turns a finished read into a failed one.
    if (ok && !ctx.Tick(bytes.size())) ok = false;
    result.ok = ok;
    if (!ok) result.rows.clear();
    return result;
}

}  // namespace bill
