/*
 * Writes a grid to an .xlsx workbook or a UTF-8 CSV file, the format following the file's
 * extension. ExportCommon settles the path and shows progress, then ExportToFile cuts the grid to
 * a Range and hands it to writeCsv or writeXlsx. Both write the title rows, then the grid rows
 * from top to bottom, and put the result in place of the target only at the end, so an early
 * return leaves an older file untouched. For a workbook, buildXlsx reads each body cell's display
 * text back into a number or a date where it can, and takes the cell's format from a FormatCache
 * that lives as long as that one workbook's writing.
 */
#include "ExportExcel.h"

#include "FileDialogs.h"
#include "KestrinGrid.h"
#include "UserPrompt.h"
#include "WorkProgress.h"

#include <QApplication>
#include <QDate>
#include <QMainWindow>
#include <QStatusBar>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

#include <sys/stat.h>

namespace {

const QString kXlsxFilter = QStringLiteral("Excel 工作簿 (*.xlsx)");
const QString kCsvFilter = QStringLiteral("CSV 文件，UTF-8 (*.csv)");

struct Range {
    int firstRow, lastRow, headerEnd;  // rows [firstRow, lastRow); below headerEnd is header
    int firstCol, lastCol;             // columns [firstCol, lastCol)
};

// Clamps the requested start to the grid, so a start past the end gives an empty range instead of
// a bad index. headerEnd never falls before firstRow: with 2 fixed rows, firstRow 0 gives
// headerEnd 2, while firstRow 5 gives headerEnd 5 and so no header rows.
Range exportRange(CKestrinGrid* grid, std::int32_t firstRow, std::int32_t firstCol)
{
    Range r;
    r.firstRow = std::clamp<int>(firstRow, 0, grid->GetRows());
    r.lastRow = grid->GetRows();
    r.headerEnd = std::max(r.firstRow, std::min(grid->GetFixRows(), grid->GetRows()));
    r.firstCol = std::clamp<int>(firstCol, 0, grid->GetCols());
    r.lastCol = grid->GetCols();
    return r;
}

bool isCsvPath(const QString& path)
{
    return QFileInfo(path).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0;
}

// ---- CSV ----------------------------------------------------------------------------------

void appendCsvField(QByteArray& out, const QString& text)
{
    // Besides commas, quotes and line breaks, blanks at either end of the text also call for
    // quoting, as some readers trim them from a bare field. Quotes inside are doubled: say "hi" is
    // written as "say ""hi""".
    static const QRegularExpression special(QStringLiteral("[\",\r\n]|^\\s|\\s$"));
    if (!text.contains(special)) {
        out += text.toUtf8();
        return;
    }
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    out += '"';
    out += quoted.toUtf8();
    out += '"';
}

bool writeCsv(const QString& path, const QString& title, const QString& subTitle, bool hasSubTitle,
              CKestrinGrid* grid, const Range& range, QString* error, WorkProgress* progress)
{
    // QSaveFile writes to a temporary file and replaces the target in commit(); any return before
    // that leaves the target alone.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    // The byte-order mark is what makes spreadsheet programs read the file as UTF-8.
    QByteArray out("\xEF\xBB\xBF");
    appendCsvField(out, title);
    out += "\r\n";
    if (hasSubTitle) {
        appendCsvField(out, subTitle);
        out += "\r\n";
    }
    for (int r = range.firstRow; r < range.lastRow; ++r) {
        // Step is given the rows done so far, from 0. When it returns false the export stops with
        // *error left empty, which is how a caller tells a stop from a failure.
        if (progress && !progress->Step(r - range.firstRow)) {
            file.cancelWriting();  // the old file, if any, stays as it was
            return false;
        }
        for (int c = range.firstCol; c < range.lastCol; ++c) {
            if (c > range.firstCol)
                out += ',';
            appendCsvField(out, CKestrinGrid::DisplayText(grid->GetCellValue(r, c)));
        }
        out += "\r\n";
        // Flushes about every 64 KB so that memory does not grow with the grid. A failed write
        // only leaves the row loop: QSaveFile remembers the error, so the commit() below fails and
        // supplies the reason.
        if (out.size() > (1 << 16)) {
            if (file.write(out) != out.size())
                break;
            out.clear();
        }
    }
    if (!out.isEmpty())
        file.write(out);
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

// ---- XLSX ---------------------------------------------------------------------------------

// Amounts as the grids show them become numbers, so sums work in the spreadsheet: every layout
// of the money text ("¥-1,234.50", "¥ -1,234.50", "-¥1,234.50", "-¥ 1,234.50", "-1,234.50¥",
// "-1,234.50 ¥") and the plain grouped amount. The number format shows the sign as the cell did.
// Anything else, ids and phone numbers included, stays text. Read by hand: a pattern match per
// cell would cost more than writing the cell.
struct MoneyCell {
    double value = 0;
    // These are views into the text given to parseAmount and are valid only while that text lives;
    // whoever keeps them longer has to copy them, as AmountFormats does.
    QStringView prefix, suffix;  // the currency sign with its blank, before or after the number
    // Set only for a sign that stands before the number, as in "-¥1.00". "-1.00¥" leaves it false,
    // and amountFormat handles that case by the empty prefix.
    bool minusBeforeSign = false;
};

bool isDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

// A currency sign's character: not a digit, blank, separator, minus or quote.
bool isSignChar(QChar c)
{
    // Letters pass as well, so "USD 12.00" has the sign "USD". The double quote must stay excluded
    // because amountFormat puts the sign between double quotes, and one inside would end the
    // quoted part early.
    const char16_t u = c.unicode();
    if (u == ',' || u == '.' || u == '-' || u == '"' || isDigit(c))
        return false;
    return !(u == ' ' || (u >= '\t' && u <= '\r'));
}

// The sign from `at`: one or more sign characters.
qsizetype signEnd(QStringView t, qsizetype at)
{
    // Returns `at` itself when no sign character stands there.
    qsizetype i = at;
    while (i < t.size() && isSignChar(t[i]))
        ++i;
    return i;
}

// "0", "1,234" or "1234", then "." and two digits, from `at`; its value in *out.
qsizetype numberEnd(QStringView t, qsizetype at, double* out)
{
    // Returns the index just after the second decimal, or -1 when the text does not fit; what
    // follows is the caller's to check. "1,234.50" from 0 collects whole = 1234 and cents = 50,
    // sets *out to 123450 / 100.0 = 1234.5 and returns 8.
    qsizetype i = at;
    if (i >= t.size() || !isDigit(t[i]))
        return -1;
    std::int64_t whole = 0;
    int digits = 0;
    // A leading zero has to be the whole integer part: "0.50" passes, while "007.00" fails below
    // because the character after the first zero is not a point.
    if (t[i] == u'0') {
        ++i;
    } else {
        int group = 0;
        bool grouped = false;
        while (i < t.size()) {
            if (isDigit(t[i])) {
                // Stops adding after 18 digits so that the 64-bit integer cannot overflow. From
                // then on `whole` is no longer the number's value, but `digits` goes on counting
                // and sends such numbers down the text route below.
                whole = digits < 18 ? whole * 10 + (t[i].unicode() - '0') : whole;
                ++digits;
                ++group;
                ++i;
            } else if (t[i] == u',') {
                // Groups of three after a first group of one to three.
                if (grouped ? group != 3 : group > 3)
                    return -1;
                grouped = true;
                group = 0;
                ++i;
            } else {
                break;
            }
        }
        // The last group must be full too: "1,23.00" is refused. Without any comma the digits may
        // run to any length.
        if (grouped && group != 3)
            return -1;
    }
    // Both decimals are required, which is what keeps plain digit strings such as "1234" as text.
    // The length test comes first because it guards the three reads after it.
    if (i + 3 > t.size() || t[i] != u'.' || !isDigit(t[i + 1]) || !isDigit(t[i + 2]))
        return -1;
    const int cents = (t[i + 1].unicode() - '0') * 10 + (t[i + 2].unicode() - '0');
    // Going through whole cents needs a single rounding division. With at most 15 digits whole *
    // 100 stays below 10^17, well inside 64 bits; longer numbers are converted from their text
    // instead.
    if (digits < 16) {
        *out = double(whole * 100 + cents) / 100.0;
    } else {
        QString plain = t.mid(at, i + 3 - at).toString();
        plain.remove(QLatin1Char(','));
        *out = plain.toDouble();
    }
    return i + 3;
}

// Recognises one optional sign, before or after the number, and one optional minus, and must use
// up the whole text. On false, `out` may be half filled and is not to be used.
bool parseAmount(QStringView t, MoneyCell& out)
{
    const qsizetype n = t.size();
    // The shortest amount is "0.00". From here on t[0] can be read without a further test.
    if (n < 4)
        return false;
    qsizetype i = 0;
    bool negative = false;
    out = MoneyCell{};
    if (t[0] == u'-') {
        negative = true;
        i = 1;
        if (i < n && isSignChar(t[i])) {  // "-¥1.00", "-¥ 1.00"
            qsizetype e = signEnd(t, i);
            // One blank at most is taken, and it stays part of the prefix so that the number
            // format shows it again. With two blanks numberEnd meets a blank instead of a digit
            // and the cell stays text.
            if (e < n && t[e] == u' ')
                ++e;
            out.prefix = t.mid(i, e - i);
            out.minusBeforeSign = true;
            i = e;
        }
    } else if (isSignChar(t[0])) {  // "¥1.00", "¥ -1.00"
        qsizetype e = signEnd(t, 0);
        if (e < n && t[e] == u' ')
            ++e;
        out.prefix = t.left(e);
        i = e;
        if (i < n && t[i] == u'-') {
            negative = true;
            ++i;
        }
    }
    double magnitude = 0;
    const qsizetype e = numberEnd(t, i, &magnitude);
    if (e < 0)
        return false;
    if (e < n) {  // "1.00¥", "-1.00 ¥": only after a bare number
        if (!out.prefix.isEmpty())
            return false;
        // For "1.00 ¥" e is 4 and s is 5, and the suffix kept is " ¥" with its blank. A trailing
        // blank alone, or anything after the sign, is refused. "12.50%" passes as 12.5 with the
        // suffix "%".
        qsizetype s = e;
        if (t[s] == u' ')
            ++s;
        if (s >= n || signEnd(t, s) != n)
            return false;
        out.suffix = t.mid(e);
    }
    out.value = negative ? -magnitude : magnitude;
    return true;
}

// A plain amount gets only the body. With a sign there are two sections, for "¥ -1.00" these: "¥
// "#,##0.00;"¥ "-#,##0.00. The sign is quoted so that the spreadsheet takes it as literal text; a
// bare % would multiply the shown value by 100.
QByteArray amountFormat(const MoneyCell& m)
{
    const QString prefix = m.prefix.toString(), suffix = m.suffix.toString();
    const QString quotedPrefix = prefix.isEmpty() ? QString() : QLatin1Char('"') + prefix + QLatin1Char('"');
    const QString quotedSuffix = suffix.isEmpty() ? QString() : QLatin1Char('"') + suffix + QLatin1Char('"');
    const QString body = QStringLiteral("#,##0.00");
    const QString positive = quotedPrefix + body + quotedSuffix;
    // A spreadsheet adds no minus of its own when a format has a negative section, so the minus
    // must be spelled out here, in the place where the cell had it.
    const QString negativeSection = m.minusBeforeSign || prefix.isEmpty()
        ? QLatin1Char('-') + quotedPrefix + body + quotedSuffix
        : quotedPrefix + QLatin1Char('-') + body + quotedSuffix;
    return (prefix.isEmpty() && suffix.isEmpty() ? body : positive + QLatin1Char(';') + negativeSection).toUtf8();
}

// A date as the grids show it ("2009-03-05") becomes a spreadsheet date.
bool parseDate(QStringView t, lxw_datetime& out)
{
    if (t.size() != 10 || t[4] != u'-' || t[7] != u'-')
        return false;
    int v[3] = {0, 0, 0};
    // Start and length of year, month and day within the ten characters: "2009-03-05" gives 2009,
    // 3 and 5.
    const int from[3] = {0, 5, 8}, len[3] = {4, 2, 2};
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < len[k]; ++j) {
            const QChar c = t[from[k] + j];
            if (!isDigit(c))
                return false;
            v[k] = v[k] * 10 + (c.unicode() - '0');
        }
    // Spreadsheet dates begin in 1900, so earlier ones stay text, as do impossible ones such as
    // 2009-02-30.
    if (v[0] < 1900 || !QDate::isValid(v[0], v[1], v[2]))
        return false;
    out = lxw_datetime{v[0], v[1], v[2], 0, 0, 0.0};
    return true;
}

lxw_color_t toLxw(const QColor& c)
{
    // rgb() has an alpha byte on top; the library wants 0xRRGGBB alone.
    return lxw_color_t(c.rgb() & 0xffffff);
}

std::uint8_t toLxwAlign(std::uint8_t a)
{
    switch (a) {
    case 1: return LXW_ALIGN_LEFT;
    case 2: return LXW_ALIGN_RIGHT;
    default: return LXW_ALIGN_CENTER;
    }
}

// One format per combination actually used: a few row colours times three alignments times the
// number formats. Each column remembers its last one, which is nearly always the next one.
class FormatCache {
public:
    // `columns` sets the number of one-entry memories, so the `col` given to cell() must be
    // counted from the first exported column and be below it.
    explicit FormatCache(lxw_workbook* wb, int columns) : m_wb(wb), m_last(std::size_t(std::max(columns, 0))) {}

    // numFormat: 0 for text, else an id from NumFormat.
    lxw_format* cell(int col, bool header, std::uint8_t align, const QColor& back, const QColor& fore, int numFormat)
    {
        const Key key{header, align, back.isValid() ? back.rgb() : 0u, fore.isValid() ? fore.rgb() : 0u,
                      back.isValid(), fore.isValid(), numFormat};
        Last& last = m_last[std::size_t(col)];
        if (last.format && last.key == key)
            return last.format;
        // operator[] inserts a null pointer for a new key, and make() then fills it through the
        // reference.
        lxw_format*& f = m_formats[key];
        if (!f)
            f = make(key);
        last = {key, f};
        return f;
    }

    // Ids start at 1, because 0 is both the hash's default for an unseen text and the mark for
    // cells without a number format. The same text gets the same id again.
    int NumFormat(const QByteArray& text)
    {
        int& id = m_numFormatIds[text];
        if (id == 0) {
            m_numFormats.push_back(text);
            id = int(m_numFormats.size());
        }
        return id;
    }

private:
    // The key has to hold every input make() reads. A new property needs a field here and a place
    // in both tie() lists, or cells that differ in it would share one format.
    struct Key {
        bool header;
        std::uint8_t align;
        QRgb back, fore;
        bool hasBack, hasFore;
        int numFormat;
        bool operator==(const Key&) const = default;
        bool operator<(const Key& o) const
        {
            return std::tie(header, align, back, fore, hasBack, hasFore, numFormat)
                < std::tie(o.header, o.align, o.back, o.fore, o.hasBack, o.hasFore, o.numFormat);
        }
    };
    struct Last {
        Key key{};
        lxw_format* format = nullptr;
    };

    lxw_format* make(const Key& k)
    {
        // The workbook owns the format, so the cached pointers must not be used once it is closed
        // or freed.
        lxw_format* f = workbook_add_format(m_wb);
        format_set_align(f, toLxwAlign(k.align));
        format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
        format_set_border(f, LXW_BORDER_THIN);
        format_set_border_color(f, 0xb0b0b0);
        // Header cells have a fixed look of their own and ignore the row colours.
        if (k.header) {
            format_set_bold(f);
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, 0xe8e8e8);
        } else if (k.hasBack) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, toLxw(QColor(k.back)));
        }
        if (k.hasFore && !k.header)
            format_set_font_color(f, toLxw(QColor(k.fore)));
        if (k.numFormat > 0)
            format_set_num_format(f, m_numFormats[std::size_t(k.numFormat - 1)].constData());
        return f;
    }

    lxw_workbook* m_wb;
    std::map<Key, lxw_format*> m_formats;
    std::vector<Last> m_last;
    QHash<QByteArray, int> m_numFormatIds;
    std::vector<QByteArray> m_numFormats;
};

// The number format of each amount layout met so far, by its sign text; most columns hold one.
class AmountFormats {
public:
    explicit AmountFormats(FormatCache& cache) : m_cache(cache) {}
    int Of(const MoneyCell& m)
    {
        // m_id 0 means that no layout has been met yet. A positive amount never sets
        // minusBeforeSign, so a column mixing "¥1.00" and "-¥1.00" alternates between two layouts;
        // each change builds the format text anew but finds its old id.
        if (m_id && m.prefix == m_prefix && m.suffix == m_suffix && m.minusBeforeSign == m_minusBeforeSign)
            return m_id;
        // Copies the sign out of the cell's text, which is gone by the next cell.
        m_prefix = m.prefix.toString();
        m_suffix = m.suffix.toString();
        m_minusBeforeSign = m.minusBeforeSign;
        m_id = m_cache.NumFormat(amountFormat(m));
        return m_id;
    }

private:
    FormatCache& m_cache;
    QString m_prefix, m_suffix;
    bool m_minusBeforeSign = false;
    int m_id = 0;
};

// Fits the title to the rules for sheet names: none of []:*?/\, at most 31 characters and no
// apostrophe at either end. "2009/03" becomes "2009_03". The apostrophes are tested after the cut,
// since the cut can bring one to the end.
QByteArray sheetName(const QString& title)
{
    QString name = title;
    static const QRegularExpression invalid(QStringLiteral("[\\[\\]:*?/\\\\]"));
    name.replace(invalid, QStringLiteral("_"));
    name = name.trimmed().left(31);
    if (name.startsWith(QLatin1Char('\'')) || name.endsWith(QLatin1Char('\'')))
        name.replace(QLatin1Char('\''), QLatin1Char('_'));
    return name.isEmpty() ? QByteArray("Sheet1") : name.toUtf8();
}

// UTF-8 of a cell into one buffer kept for the whole sheet: no allocation per cell.
class Utf8Buffer {
public:
    // The pointer returned is valid only until the next call, which overwrites or moves the
    // buffer.
    const char* Of(QStringView text)
    {
        // A UTF-16 unit takes at most three bytes in UTF-8, as a surrogate pair needs four for its
        // two units; one more byte is for the terminator. "¥1" reserves 7 bytes and uses 4.
        const qsizetype need = text.size() * 3 + 1;
        if (m_bytes.size() < need)
            m_bytes.resize(need);
        char* end = m_encoder.appendToBuffer(m_bytes.data(), text);
        *end = '\0';
        return m_bytes.constData();
    }

private:
    QStringEncoder m_encoder{QStringEncoder::Utf8};
    QByteArray m_bytes;
};

// Builds the workbook in `tempPath` in constant-memory mode: rows go to disk in order, strings
// inline, so the memory stays the same for any number of rows. The caller moves it into place.
bool buildXlsx(const QString& tempPath, const QString& title, const QString& subTitle, bool hasSubTitle,
               CKestrinGrid* grid, const Range& range, QString* error, WorkProgress* progress)
{
    const int titleRows = hasSubTitle ? 2 : 1;
    const int gridRows = range.lastRow - range.firstRow;
    // The title rows count towards the sheet's limit of 1,048,576 rows, so with a subtitle
    // 1,048,574 grid rows fit. Testing before the workbook exists leaves nothing to release.
    if (titleRows + gridRows > LXW_ROW_MAX) {
        *error = QStringLiteral("行数超过了 Excel 工作表的上限 %1 行，请导出为 CSV 文件。").arg(LXW_ROW_MAX);
        return false;
    }
    const int nCols = range.lastCol - range.firstCol;
    if (nCols > LXW_COL_MAX) {
        *error = QStringLiteral("列数超过了 Excel 工作表的上限 %1 列。").arg(LXW_COL_MAX);
        return false;
    }

    const QByteArray file = QFile::encodeName(tempPath);
    // The worksheet's own temporary file beside the export, not in a /tmp that may live in memory.
    const QByteArray tmpDir = QFile::encodeName(QFileInfo(tempPath).absolutePath());
    lxw_workbook_options options{};
    // In this mode a row cannot be written any more once a later one has begun, so the code below
    // must keep to ascending rows.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char*>(tmpDir.constData());
    lxw_workbook* wb = workbook_new_opt(file.constData(), &options);
    if (!wb) {
        *error = QStringLiteral("无法创建工作簿。");
        return false;
    }
    const QByteArray name = sheetName(title);
    lxw_worksheet* ws = workbook_add_worksheet(wb, name.constData());
    // If the library refuses the name made from the title, a null name lets it choose its default
    // one.
    if (!ws)
        ws = workbook_add_worksheet(wb, nullptr);
    if (!ws) {
        lxw_workbook_free(wb);
        *error = QStringLiteral("无法创建工作表。");
        return false;
    }

    lxw_format* titleFormat = workbook_add_format(wb);
    format_set_bold(titleFormat);
    format_set_font_size(titleFormat, 14);
    format_set_align(titleFormat, LXW_ALIGN_CENTER);
    format_set_align(titleFormat, LXW_ALIGN_VERTICAL_CENTER);
    lxw_format* subFormat = workbook_add_format(wb);
    format_set_align(subFormat, LXW_ALIGN_CENTER);

    // Widths as the user left them on screen; about seven pixels to a character.
    for (int c = 0; c < nCols; ++c)
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), std::max(1.0, grid->GetColWidth(range.firstCol + c) / 7.0),
                             nullptr);
    // Keeps the title rows and the header in view while scrolling: a subtitle and one header row
    // give 2 + 1 = 3 frozen rows.
    if (range.headerEnd > range.firstRow)
        worksheet_freeze_panes(ws, lxw_row_t(titleRows + range.headerEnd - range.firstRow), 0);

    // Each title row is written whole before the next begins, which a merge needs in this mode.
    const QByteArray titleText = title.toUtf8();
    worksheet_set_row(ws, 0, 24, nullptr);
    // The library refuses to merge a single cell, so a sheet of one column writes the text
    // directly.
    if (nCols > 1)
        worksheet_merge_range(ws, 0, 0, 0, lxw_col_t(nCols - 1), titleText.constData(), titleFormat);
    else
        worksheet_write_string(ws, 0, 0, titleText.constData(), titleFormat);
    if (hasSubTitle) {
        const QByteArray subText = subTitle.toUtf8();
        if (nCols > 1)
            worksheet_merge_range(ws, 1, 0, 1, lxw_col_t(nCols - 1), subText.constData(), subFormat);
        else
            worksheet_write_string(ws, 1, 0, subText.constData(), subFormat);
    }

    FormatCache formats(wb, nCols);
    // Each column gets its own copy and so its own last layout, but all refer to the one
    // `formats`, which therefore has to be declared first and outlive them.
    std::vector<AmountFormats> amountFormats(std::size_t(nCols), AmountFormats{formats});
    const int dateFormat = formats.NumFormat(QByteArrayLiteral("yyyy-mm-dd"));
    Utf8Buffer utf8;
    lxw_error failure = LXW_NO_ERROR;
    bool cancelled = false;
    for (int r = range.firstRow; r < range.lastRow && failure == LXW_NO_ERROR; ++r) {
        if (progress && !progress->Step(r - range.firstRow)) {
            cancelled = true;
            break;
        }
        const lxw_row_t row = lxw_row_t(titleRows + r - range.firstRow);
        const bool header = r < range.headerEnd;
        // Colours belong to the whole row and are fetched once. A header row passes invalid
        // colours, so header cells with the same alignment share one format.
        const QColor back = header ? QColor() : grid->GetRowNoFixBackColor(r);
        const QColor fore = header ? QColor() : grid->GetRowNoFixTextColor(r);
        for (int c = range.firstCol; c < range.lastCol && failure == LXW_NO_ERROR; ++c) {
            const int k = c - range.firstCol;
            const lxw_col_t col = lxw_col_t(k);
            const QString text = CKestrinGrid::DisplayText(grid->GetCellValue(r, c));
            const std::uint8_t align = grid->GetCellHorAlignment(r, c);
            MoneyCell money;
            lxw_datetime date{};
            // An amount needs a point and a date has none, so no text fits both tests. Header
            // cells skip them and stay text even when they look like a number. An empty cell is
            // still written, as a blank, because that is what carries its border and fill.
            if (!header && parseAmount(text, money))
                failure = worksheet_write_number(
                    ws, row, col, money.value,
                    formats.cell(k, header, align, back, fore, amountFormats[std::size_t(k)].Of(money)));
            else if (!header && parseDate(text, date))
                failure = worksheet_write_datetime(ws, row, col, &date,
                                                   formats.cell(k, header, align, back, fore, dateFormat));
            else if (lxw_format* f = formats.cell(k, header, align, back, fore, 0); text.isEmpty())
                failure = worksheet_write_blank(ws, row, col, f);
            else
                failure = worksheet_write_string(ws, row, col, utf8.Of(text), f);
        }
    }
    if (cancelled) {
        lxw_workbook_free(wb);  // nothing assembled, nothing written to the file
        return false;
    }
    if (progress)
        progress->Step(gridRows);

    // Called even after a failed cell, since it also releases the workbook. The earlier failure is
    // the one reported; what was written is only the temporary file, which writeXlsx then drops.
    const lxw_error closed = workbook_close(wb);  // frees wb whatever the outcome
    if (failure == LXW_NO_ERROR)
        failure = closed;
    if (failure != LXW_NO_ERROR) {
        *error = QString::fromUtf8(lxw_strerror(failure));
        return false;
    }
    return true;
}

// The permissions the file keeps: an existing file's own, else what a new file gets.
QFileDevice::Permissions permissionsFor(const QString& path)
{
    if (QFileInfo::exists(path))
        return QFile::permissions(path);
    // The process's mask can be read only by setting it, so it is put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // With a mask of 022 this gives 0644. It matters because a temporary file is created for its
    // owner alone, and the rename would carry that over to the export.
    const mode_t mode = 0666 & ~mask;
    QFileDevice::Permissions p;
    const std::pair<mode_t, QFileDevice::Permissions> bits[] = {
        {S_IRUSR, QFileDevice::ReadOwner | QFileDevice::ReadUser}, {S_IWUSR, QFileDevice::WriteOwner | QFileDevice::WriteUser},
        {S_IRGRP, QFileDevice::ReadGroup}, {S_IWGRP, QFileDevice::WriteGroup},
        {S_IROTH, QFileDevice::ReadOther}, {S_IWOTH, QFileDevice::WriteOther}};
    for (const auto& [bit, perm] : bits)
        if (mode & bit)
            p |= perm;
    return p;
}

// The workbook is written to a temporary file beside the target and renamed over it only when
// complete, so a failed or cancelled export never leaves half a file, nor harms the old one.
bool writeXlsx(const QString& path, const QString& title, const QString& subTitle, bool hasSubTitle,
               CKestrinGrid* grid, const Range& range, QString* error, WorkProgress* progress)
{
    const QFileInfo target(path);
    // Tested first, as otherwise the rename would fail only after the whole workbook had been
    // written.
    if (target.isDir()) {
        *error = QStringLiteral("“%1”是一个文件夹。").arg(QDir::toNativeSeparators(path));
        return false;
    }
    // It sits in the target's own directory because a rename cannot cross file systems. Until
    // setAutoRemove(false) below, every return deletes it.
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    if (!temp.open()) {
        *error = temp.errorString();
        return false;
    }
    // Only the name is needed from here on: the library opens the file itself, and the object
    // still removes it when destroyed.
    temp.close();
    if (!buildXlsx(temp.fileName(), title, subTitle, hasSubTitle, grid, range, error, progress))
        return false;
    // Done before the rename, while the old file's permissions can still be read and so that the
    // target never appears with the temporary file's narrower ones.
    QFile::setPermissions(temp.fileName(), permissionsFor(path));
    // The system call replaces an existing file in one step, whereas QFile::rename refuses when
    // the target exists.
    if (::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    temp.setAutoRemove(false);
    return true;
}

// Replaces characters that file names cannot hold, so a title "a/b" suggests "a_b.xlsx" instead of
// a file in a folder "a". A blank title gets a fixed name, and the home directory stands in when
// there is no documents folder.
QString suggestedPath(const QString& title)
{
    QString base = title;
    static const QRegularExpression unsafe(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f]"));
    base.replace(unsafe, QStringLiteral("_"));
    if (base.trimmed().isEmpty())
        base = QStringLiteral("导出");
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dir.isEmpty())
        dir = QDir::homePath();
    return QDir(dir).filePath(base + QStringLiteral(".xlsx"));
}

}  // namespace

bool CExportExcel::ExportToFile(const QString& path, const QString& title, const QString& subTitle, bool hasSubTitle,
                                CKestrinGrid* grid, std::int32_t firstRow, std::int32_t firstCol, QString* error,
                                WorkProgress* progress)
{
    // Collected locally because `error` may be null. It is passed on only when the export did not
    // succeed, and is empty when progress stopped it.
    QString reason;
    bool ok = false;
    if (!grid)
        reason = QStringLiteral("没有可导出的表格。");
    else if (path.isEmpty())
        reason = QStringLiteral("没有指定文件名。");
    else {
        const Range range = exportRange(grid, firstRow, firstCol);
        ok = isCsvPath(path) ? writeCsv(path, title, subTitle, hasSubTitle, grid, range, &reason, progress)
                             : writeXlsx(path, title, subTitle, hasSubTitle, grid, range, &reason, progress);
    }
    if (!ok && error)
        *error = reason;
    return ok;
}

bool CExportExcel::ExportCommon(const QString& title, const QString& subTitle, bool hasSubTitle, CKestrinGrid* grid,
                                std::int32_t firstRow, std::int32_t firstCol)
{
    if (!grid)
        return false;
    QWidget* parent = grid->window();
    const QString suggested = suggestedPath(title);
    const QString filters = kXlsxFilter + QStringLiteral(";;") + kCsvFilter;

    QString path;
    UserQuestion q;
    q.kind = QStringLiteral("savefile");
    q.text = title;
    q.caption = QStringLiteral("导出");
    q.fields = {{QStringLiteral("suggested"), suggested}, {QStringLiteral("filter"), filters}};
    UserAnswer answer;
    // An installed responder goes before the dialog, and its path is taken as it is: without a
    // ".csv" ending it becomes a workbook. With neither a responder nor windows the path stays
    // empty and the export ends quietly.
    if (AskResponder(q, answer)) {
        if (answer.result != IDOK)
            return false;
        path = answer.fields.value(QStringLiteral("path")).toString();
    } else if (CanShowWindows()) {
        QString selected = kXlsxFilter;
        path = AskSaveFileName(parent, QStringLiteral("导出"), suggested, filters, &selected);
        if (!path.isEmpty()) {
            const QString suffix = QFileInfo(path).suffix().toLower();
            // Any other ending is kept and the right one added: "report.v2" with the CSV filter
            // selected becomes "report.v2.csv".
            if (suffix != QLatin1String("xlsx") && suffix != QLatin1String("csv"))
                path += selected == kCsvFilter ? QStringLiteral(".csv") : QStringLiteral(".xlsx");
        }
    }
    if (path.isEmpty())
        return false;

    QString error;
    bool ok = false;
    bool cancelled = false;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        WorkProgress progress(parent,
                              QStringLiteral("正在导出到“%1”……").arg(QDir::toNativeSeparators(QFileInfo(path).fileName())),
                              grid->GetRows());
        ok = ExportToFile(path, title, subTitle, hasSubTitle, grid, firstRow, firstCol, &error, &progress);
        // Read out before the block ends and destroys `progress`. The block also ends the progress
        // display and the wait cursor before a message box can open. A cancelled export returns
        // false too, so this flag is what keeps it from being reported as an error.
        cancelled = progress.Cancelled();
        QApplication::restoreOverrideCursor();
    }
    if (cancelled)
        return false;  // the user's own choice: nothing written, nothing to say
    if (!ok)
        PVMessageBox(parent, QStringLiteral("无法导出到文件“%1”：\n%2").arg(QDir::toNativeSeparators(path), error),
                     MsgIcon::Stop);
    else if (auto* main = qobject_cast<QMainWindow*>(parent))
        main->statusBar()->showMessage(QStringLiteral("已导出到“%1”。").arg(QDir::toNativeSeparators(path)), 15000);
    return ok;
}
