// The first worksheet of an .xlsx: the zip's central directory read by hand, each entry's size
// checked before it is inflated, the shared strings and the sheet read as XML.
#include "StatementTable.h"

#include <QHash>
#include <QXmlStreamReader>
#include <cstring>
#include <zlib.h>

namespace bill::detail {

// Only the first four bytes are compared, so shorter input gives false, and so does an archive
// with no entries, which begins with its end record instead.
bool IsZip(const QByteArray& bytes) { return bytes.startsWith("PK\x03\x04"); }

namespace {

// Reads two little-endian bytes, so 0x34 0x12 gives 0x1234. The unsigned char pointer keeps bytes
// of 0x80 and above from being sign-extended. No range check is made here: the caller must first
// make sure that at + 2 lies within the bytes.
std::uint32_t U16(const QByteArray& b, qsizetype at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData()) + at;
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8;
}

std::uint32_t U32(const QByteArray& b, qsizetype at)
{
    return U16(b, at) | U16(b, at + 2) << 16;
}

// One file's record from the central directory. `packed` and `size` are the byte counts before and
// after inflating, and `local` is the offset of the entry's local header, from which Read finds
// the data.
struct ZipEntry {
    std::uint32_t method = 0, flags = 0, crc = 0, packed = 0, size = 0, local = 0;
};

class Zip {
public:
    // The budget is shared by every Read on this object, so the entries together may inflate to at
    // most twice the file limit. The bytes are held by reference and must outlive the Zip.
    Zip(ReadContext& ctx, const QByteArray& bytes) : m_ctx(ctx), m_bytes(bytes), m_budget(2 * ctx.Limits().nMaxBytes) {}

    bool Open()
    {
        const qsizetype n = m_bytes.size();
        // The end record sits in the last 22 bytes plus a comment of at most 65535.
        qsizetype end = -1;
        // Searches backwards, so the signature nearest the end of the file wins. Input under 22
        // bytes never enters the loop and is reported as broken.
        for (qsizetype at = n - 22; at >= 0 && at >= n - 22 - 65535; --at) {
            if (U32(m_bytes, at) == 0x06054b50) {
                end = at;
                break;
            }
        }
        if (end < 0) return Broken();
        const std::uint32_t count = U16(m_bytes, end + 10);
        const std::uint32_t dirSize = U32(m_bytes, end + 12);
        const std::uint32_t dirAt = U32(m_bytes, end + 16);
        // These all-ones values mean that the real numbers stand in a ZIP64 record, which is not
        // read here. The test comes before the range check so that such a file gets its own
        // message.
        if (count == 0xFFFF || dirAt == 0xFFFFFFFF)
            return m_ctx.Fail(0, QStringLiteral("不支持超大（ZIP64）的表格文件"));
        // The sum is taken in 64 bits because two 32-bit values could wrap round and pass the
        // test. The directory must finish before the end record.
        if (qint64(dirAt) + dirSize > end) return Broken();
        qsizetype at = dirAt;
        for (std::uint32_t i = 0; i < count; ++i) {
            // The 46 bytes are the fixed part of a directory record. The range test has to stay to
            // the left of the signature test, since U32 does not check where it reads.
            if (at + 46 > end || U32(m_bytes, at) != 0x02014b50) return Broken();
            ZipEntry e;
            e.flags = U16(m_bytes, at + 8);
            e.method = U16(m_bytes, at + 10);
            e.crc = U32(m_bytes, at + 16);
            e.packed = U32(m_bytes, at + 20);
            e.size = U32(m_bytes, at + 24);
            const qsizetype nameLen = U16(m_bytes, at + 28);
            const qsizetype extra = U16(m_bytes, at + 30) + U16(m_bytes, at + 32);
            e.local = U32(m_bytes, at + 42);
            // Name, extra field and comment have variable lengths, so the range is tested again
            // before the name is copied and `at` moves on. If a name occurs twice, the later
            // record replaces the earlier one in the hash.
            if (at + 46 + nameLen + extra > end) return Broken();
            m_entries.insert(QString::fromUtf8(m_bytes.mid(at + 46, nameLen)), e);
            at += 46 + nameLen + extra;
        }
        return true;
    }

    bool Has(const QString& name) const { return m_entries.contains(name); }

    // The entry's bytes, refused before inflating when its size passes the limit.
    bool Read(const QString& name, QByteArray& out)
    {
        const auto it = m_entries.constFind(name);
        if (it == m_entries.cend()) return Broken();
        const ZipEntry& e = *it;
        if (e.flags & 1) return m_ctx.Fail(0, QStringLiteral("表格文件有密码保护，无法读取"));
        // Two ceilings apply: the limit for one entry and what is left of the shared budget. With
        // a limit of 50 the budget starts at 100; after two entries of 40, one of 30 is refused
        // although it is under 50.
        if (qint64(e.size) > m_ctx.Limits().nMaxBytes || qint64(e.size) > m_budget)
            return m_ctx.Fail(0, QStringLiteral("表格文件解压后超过可读入的上限，没有读入"));
        m_budget -= e.size;
        const qsizetype local = e.local;
        if (local + 30 > m_bytes.size() || U32(m_bytes, local) != 0x04034b50) return Broken();
        // The local header carries its own name and extra lengths, which may differ from the
        // directory's, so the start of the data is worked out from the local ones.
        const qsizetype data = local + 30 + U16(m_bytes, local + 26) + U16(m_bytes, local + 28);
        if (data + qint64(e.packed) > m_bytes.size()) return Broken();
        out.resize(e.size);
        if (e.method == 0) {
            // A stored entry is copied as it is. Only `packed` was checked against the file's end,
            // so the sizes must be equal before `size` bytes are copied.
            if (e.packed != e.size) return Broken();
            std::memcpy(out.data(), m_bytes.constData() + data, e.size);
        } else if (e.method == 8) {
            z_stream z{};
            // Negative window bits select raw deflate data, the form zip entries use, with no zlib
            // header or trailer.
            if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return Broken();
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(m_bytes.constData() + data));
            z.avail_in = e.packed;
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = e.size;
            // The output never grows past the size the directory gave.
            const int rc = inflate(&z, Z_FINISH);
            const uLong produced = z.total_out;
            inflateEnd(&z);
            // A stream that ends early also returns Z_STREAM_END, so the produced count is
            // compared as well; otherwise the tail of `out` would hold bytes that inflate never
            // wrote.
            if (rc != Z_STREAM_END || produced != e.size) return Broken();
        } else {
            return m_ctx.Fail(0, QStringLiteral("表格文件用了不支持的压缩方式"));
        }
        if (crc32(0, reinterpret_cast<const Bytef*>(out.constData()), uInt(out.size())) != e.crc) return Broken();
        return true;
    }

    // Records the common message and returns false, so callers can return it directly. It is
    // public because OpenXlsxSheet reports bad shared strings through it.
    bool Broken() { return m_ctx.Fail(0, QStringLiteral("表格文件不完整或已损坏")); }

private:
    ReadContext& m_ctx;
    const QByteArray& m_bytes;
    QHash<QString, ZipEntry> m_entries;
    qint64 m_budget;
};

// The sheet's id attribute is looked up by this namespace, so the prefix the workbook chose does
// not matter. Under another namespace no id is found and the fallback path is used.
const QString kRelNs = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");

// The path of the workbook's first sheet; sheet1.xml when the workbook does not say.
QString FirstSheetPath(Zip& zip)
{
    const QString fallback = QStringLiteral("xl/worksheets/sheet1.xml");
    QByteArray workbook, rels;
    if (!zip.Has(QStringLiteral("xl/workbook.xml")) || !zip.Has(QStringLiteral("xl/_rels/workbook.xml.rels")))
        return fallback;
    // An empty path tells the caller that a fault has already been recorded, unlike the fallback,
    // which is a usable answer.
    if (!zip.Read(QStringLiteral("xl/workbook.xml"), workbook) ||
        !zip.Read(QStringLiteral("xl/_rels/workbook.xml.rels"), rels))
        return {};
    QString id;
    QXmlStreamReader wb(workbook);
    while (id.isEmpty() && !wb.atEnd()) {
        wb.readNext();
        if (wb.isStartElement() && wb.name() == QLatin1String("sheet"))
            id = wb.attributes().value(kRelNs, QStringLiteral("id")).toString();
    }
    if (id.isEmpty()) return fallback;
    QXmlStreamReader rx(rels);
    while (!rx.atEnd()) {
        rx.readNext();
        if (rx.isStartElement() && rx.name() == QLatin1String("Relationship") &&
            rx.attributes().value(QStringLiteral("Id")) == id) {
            QString target = rx.attributes().value(QStringLiteral("Target")).toString();
            // A target with a leading slash counts from the archive's root, others from xl/. Both
            // "/xl/worksheets/sheet2.xml" and "worksheets/sheet2.xml" become
            // "xl/worksheets/sheet2.xml", the form the entry names take.
            return target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target;
        }
    }
    return fallback;
}

// Text of a shared string or an inline string: its <t> parts, without the phonetic runs.
QString ReadStringItem(QXmlStreamReader& x, QStringView endName)
{
    QString text;
    // Depth inside <rPh>; <t> text counts only at depth 0. The reader must stand on the item's
    // start tag, and is left on its end tag, so the caller's loop carries on with the next
    // element.
    int phonetic = 0;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            if (x.name() == QLatin1String("rPh")) ++phonetic;
            else if (x.name() == QLatin1String("t") && phonetic == 0) text += x.readElementText();
        } else if (x.isEndElement()) {
            if (x.name() == QLatin1String("rPh")) --phonetic;
            else if (x.name() == endName) break;
        }
    }
    return text;
}

// "BC12" → 54 (0-based column); -1 when the reference has no letters.
int ColumnOf(QStringView ref)
{
    // Letters are base-26 digits from 1 to 26: "BC12" gives 2, then 2 * 26 + 3 = 55, less one is
    // 54. A fourth letter returns -1, which also keeps `col` from overflowing.
    int col = 0, letters = 0;
    for (QChar c : ref) {
        const char16_t u = c.unicode();
        if (u >= 'A' && u <= 'Z') {
            col = col * 26 + (u - 'A' + 1);
            if (++letters > 3) return -1;
        } else {
            break;
        }
    }
    return letters ? col - 1 : -1;
}

// Columns A to XFD, the width of an Excel sheet. It bounds the blank cells that one far-off
// reference can make ReadRow append.
constexpr int kMaxColumns = 16384;

// Hands out the sheet one row at a time from a streaming XML reader, so only the current row is
// held as cells. It owns the inflated sheet and the strings; the context is a reference and must
// outlive it.
class XlsxSource : public RecordSource {
public:
    XlsxSource(ReadContext& ctx, QByteArray sheet, QStringList strings)
        : m_ctx(ctx), m_sheet(std::move(sheet)), m_strings(std::move(strings)), m_xml(m_sheet)
    {
    }

    Status Next(QStringList& cells, int& line) override
    {
        cells.clear();
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isStartElement() && m_xml.name() == QLatin1String("row")) {
                bool ok = false;
                const int r = m_xml.attributes().value(QStringLiteral("r")).toInt(&ok);
                // Row numbers only rise: after row 5, r="8" gives 8, while r="3" or no number
                // gives 6. Rows absent from the XML are not returned, but faults still name the
                // sheet's own row.
                m_row = ok && r > m_row ? r : m_row + 1;
                line = m_row;
                return ReadRow(cells) ? Record : Fault;
            }
        }
        // atEnd() is also true after an XML error, so this test separates a damaged sheet from a
        // finished one.
        if (m_xml.hasError()) return Broken(m_row);
        return End;
    }
    bool IsSheet() const override { return true; }
    double Fraction() const override
    {
        // An estimate for progress: the offset counts characters and the size counts bytes, so the
        // two differ for non-ASCII text. An empty sheet gives 1.0 rather than a division by zero.
        return m_sheet.isEmpty() ? 1.0 : double(m_xml.characterOffset()) / double(m_sheet.size());
    }

private:
    // The result is Fault and never Record, so ReadRow's `Broken(m_row) == Record` records the
    // message and yields false.
    Status Broken(int line)
    {
        m_ctx.Fail(line, QStringLiteral("表格文件不完整或已损坏"));
        return Fault;
    }

    bool ReadRow(QStringList& cells)
    {
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isEndElement() && m_xml.name() == QLatin1String("row")) return true;
            if (!m_xml.isStartElement() || m_xml.name() != QLatin1String("c")) continue;
            const auto attrs = m_xml.attributes();
            int col = ColumnOf(attrs.value(QStringLiteral("r")));
            // A cell without a usable reference goes right after the last one read.
            if (col < 0) col = int(cells.size());
            if (col >= kMaxColumns) return Broken(m_row) == Record;
            const QString type = attrs.value(QStringLiteral("t")).toString();
            QString value;
            while (!m_xml.atEnd()) {
                m_xml.readNext();
                if (m_xml.isEndElement() && m_xml.name() == QLatin1String("c")) break;
                if (!m_xml.isStartElement()) continue;
                // Only the stored value or the inline string is taken; other children, such as a
                // formula, are passed over.
                if (m_xml.name() == QLatin1String("v")) value = m_xml.readElementText();
                else if (m_xml.name() == QLatin1String("is")) value = ReadStringItem(m_xml, u"is");
            }
            // For type "s" the value is an index into the shared strings. One that is missing, not
            // a number or out of range faults the row; the text of other types is passed on
            // unchanged.
            if (type == QLatin1String("s")) {
                bool ok = false;
                const int index = value.toInt(&ok);
                if (!ok || index < 0 || index >= m_strings.size()) return Broken(m_row) == Record;
                value = m_strings[index];
            }
            while (cells.size() < col) cells.append(QString());
            // Blanks have already filled any gap: with only A and D present, B and C are added and
            // D lands at index 3. A column that was already filled is overwritten.
            if (cells.size() == col) cells.append(value);
            else cells[col] = value;
        }
        // Reached when the XML ends or fails before the row's end tag.
        return Broken(m_row) == Record;
    }

    ReadContext& m_ctx;
    QByteArray m_sheet;
    QStringList m_strings;
    // Declared after m_sheet because members are initialised in declaration order and this one
    // reads from m_sheet.
    QXmlStreamReader m_xml;
    int m_row = 0;
};

}  // namespace

// Each nullptr return follows a recorded fault. The source keeps its own inflated data, so `bytes`
// is not needed once this returns.
std::unique_ptr<RecordSource> OpenXlsxSheet(ReadContext& ctx, const QByteArray& bytes)
{
    Zip zip(ctx, bytes);
    if (!zip.Open()) return nullptr;
    const QString sheetPath = FirstSheetPath(zip);
    if (sheetPath.isEmpty()) return nullptr;
    if (!zip.Has(sheetPath)) {
        ctx.Fail(0, QStringLiteral("不是表格文件（.xlsx）：找不到工作表"));
        return nullptr;
    }
    QStringList strings;
    const QString stringsPath = QStringLiteral("xl/sharedStrings.xml");
    // The strings entry is optional, as a sheet may hold only numbers and inline strings.
    if (zip.Has(stringsPath)) {
        QByteArray xml;
        if (!zip.Read(stringsPath, xml)) return nullptr;
        QXmlStreamReader x(xml);
        while (!x.atEnd()) {
            x.readNext();
            // Empty items are appended too, since cells refer to strings by position.
            if (x.isStartElement() && x.name() == QLatin1String("si")) strings.append(ReadStringItem(x, u"si"));
        }
        if (x.hasError()) {
            zip.Broken();
            return nullptr;
        }
    }
    QByteArray sheet;
    if (!zip.Read(sheetPath, sheet)) return nullptr;
    return std::make_unique<XlsxSource>(ctx, std::move(sheet), std::move(strings));
}

}  // namespace bill::detail
