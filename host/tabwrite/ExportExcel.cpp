#include "ExportExcel.h"

#include "FileDialogs.h"
#include "KestrinGrid.h"
#include "UserPrompt.h"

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
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>

namespace {

const QString kXlsxFilter = QStringLiteral("Excel 工作簿 (*.xlsx)");
const QString kCsvFilter = QStringLiteral("CSV 文件，UTF-8 (*.csv)");

// Rows from this count on are written in libxlsxwriter's constant-memory mode, which keeps
// one row in memory instead of every cell.
constexpr int kStreamingRows = 50000;

struct Range {
    int firstRow, lastRow, headerEnd;  // rows [firstRow, lastRow); below headerEnd is header
    int firstCol, lastCol;             // columns [firstCol, lastCol)
};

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
              CKestrinGrid* grid, const Range& range, QString* error)
{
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
        for (int c = range.firstCol; c < range.lastCol; ++c) {
            if (c > range.firstCol)
                out += ',';
            appendCsvField(out, CKestrinGrid::DisplayText(grid->GetCellValue(r, c)));
        }
        out += "\r\n";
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
// Anything else, ids and phone numbers included, stays text.
struct MoneyCell {
    double value = 0;
    QByteArray numFormat;
};

bool parseAmount(const QString& text, MoneyCell& out)
{
    static const QString number = QStringLiteral("(0|[1-9]\\d{0,2}(?:,\\d{3})*|[1-9]\\d*)\\.(\\d\\d)");
    static const QString sign = QStringLiteral("([^\\d\\s,.\\-\"]+)");
    // Sign (and blank) before the minus; minus before the sign; sign after the number.
    static const QRegularExpression before(QStringLiteral("^(?:%1( ?))?(-?)%2$").arg(sign, number));
    static const QRegularExpression minusFirst(QStringLiteral("^(-?)%1( ?)%2$").arg(sign, number));
    static const QRegularExpression after(QStringLiteral("^(-?)%2( ?)%1$").arg(sign, number));
    QString prefix, suffix, numberText;
    bool negative = false, minusBeforeSign = false;
    QRegularExpressionMatch m;
    if ((m = before.match(text)).hasMatch()) {
        prefix = m.captured(1) + m.captured(2);
        negative = !m.captured(3).isEmpty();
        numberText = m.captured(4) + QLatin1Char('.') + m.captured(5);
    } else if ((m = minusFirst.match(text)).hasMatch()) {
        negative = !m.captured(1).isEmpty();
        minusBeforeSign = true;
        prefix = m.captured(2) + m.captured(3);
        numberText = m.captured(4) + QLatin1Char('.') + m.captured(5);
    } else if ((m = after.match(text)).hasMatch()) {
        negative = !m.captured(1).isEmpty();
        numberText = m.captured(2) + QLatin1Char('.') + m.captured(3);
        suffix = m.captured(4) + m.captured(5);
    } else {
        return false;
    }
    numberText.remove(QLatin1Char(','));
    bool ok = false;
    const double magnitude = numberText.toDouble(&ok);
    if (!ok)
        return false;
    out.value = negative ? -magnitude : magnitude;
    const QString quotedPrefix = prefix.isEmpty() ? QString() : QLatin1Char('"') + prefix + QLatin1Char('"');
    const QString quotedSuffix = suffix.isEmpty() ? QString() : QLatin1Char('"') + suffix + QLatin1Char('"');
    const QString body = QStringLiteral("#,##0.00");
    const QString positive = quotedPrefix + body + quotedSuffix;
    const QString negativeSection = minusBeforeSign || prefix.isEmpty()
        ? QLatin1Char('-') + quotedPrefix + body + quotedSuffix
        : quotedPrefix + QLatin1Char('-') + body + quotedSuffix;
    out.numFormat = (prefix.isEmpty() && suffix.isEmpty() ? body : positive + QLatin1Char(';') + negativeSection).toUtf8();
    return true;
}

// A date as the grids show it ("2009-03-05") becomes a spreadsheet date.
bool parseDate(const QString& text, lxw_datetime& out)
{
    static const QRegularExpression shape(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    const QRegularExpressionMatch m = shape.match(text);
    if (!m.hasMatch())
        return false;
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!d.isValid() || d.year() < 1900)
        return false;
    out = lxw_datetime{d.year(), d.month(), d.day(), 0, 0, 0.0};
    return true;
}

lxw_color_t toLxw(const QColor& c)
{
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

// One format per combination actually used: a few row colours times three alignments.
class FormatCache {
public:
    explicit FormatCache(lxw_workbook* wb) : m_wb(wb) {}

    // numFormat: empty for text, else the number or date format of the cell.
    lxw_format* cell(bool header, std::uint8_t align, const QColor& back, const QColor& fore, const QByteArray& numFormat)
    {
        const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                                .arg(int(header))
                                .arg(int(align))
                                .arg(back.isValid() ? back.rgb() : 0u)
                                .arg(fore.isValid() ? fore.rgb() : 0u)
                                .arg(QString::fromUtf8(numFormat));
        lxw_format*& f = m_formats[key];
        if (f)
            return f;
        f = workbook_add_format(m_wb);
        format_set_align(f, toLxwAlign(align));
        format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
        format_set_border(f, LXW_BORDER_THIN);
        format_set_border_color(f, 0xb0b0b0);
        if (header) {
            format_set_bold(f);
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, 0xe8e8e8);
        } else if (back.isValid()) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, toLxw(back));
        }
        if (fore.isValid() && !header)
            format_set_font_color(f, toLxw(fore));
        if (!numFormat.isEmpty())
            format_set_num_format(f, numFormat.constData());
        return f;
    }

private:
    lxw_workbook* m_wb;
    QHash<QString, lxw_format*> m_formats;
};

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

// Builds the workbook in `tempPath`; the caller moves it into place.
bool buildXlsx(const QString& tempPath, const QString& title, const QString& subTitle, bool hasSubTitle,
               CKestrinGrid* grid, const Range& range, QString* error)
{
    const int titleRows = hasSubTitle ? 2 : 1;
    const int gridRows = range.lastRow - range.firstRow;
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
    const QByteArray tmpDir = QFile::encodeName(QFileInfo(tempPath).absolutePath());
    lxw_workbook_options options{};
    options.constant_memory = gridRows >= kStreamingRows ? LXW_TRUE : LXW_FALSE;
    options.tmpdir = const_cast<char*>(tmpDir.constData());
    lxw_workbook* wb = workbook_new_opt(file.constData(), &options);
    if (!wb) {
        *error = QStringLiteral("无法创建工作簿。");
        return false;
    }
    const QByteArray name = sheetName(title);
    lxw_worksheet* ws = workbook_add_worksheet(wb, name.constData());
    if (!ws)
        ws = workbook_add_worksheet(wb, nullptr);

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

    const QByteArray titleText = title.toUtf8();
    worksheet_set_row(ws, 0, 24, nullptr);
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

    FormatCache formats(wb);
    lxw_error failure = LXW_NO_ERROR;
    for (int r = range.firstRow; r < range.lastRow && failure == LXW_NO_ERROR; ++r) {
        const lxw_row_t row = lxw_row_t(titleRows + r - range.firstRow);
        const bool header = r < range.headerEnd;
        const QColor back = header ? QColor() : grid->GetRowNoFixBackColor(r);
        const QColor fore = header ? QColor() : grid->GetRowNoFixTextColor(r);
        for (int c = range.firstCol; c < range.lastCol && failure == LXW_NO_ERROR; ++c) {
            const lxw_col_t col = lxw_col_t(c - range.firstCol);
            const QString text = CKestrinGrid::DisplayText(grid->GetCellValue(r, c));
            const std::uint8_t align = grid->GetCellHorAlignment(r, c);
            MoneyCell money;
            lxw_datetime date{};
            if (!header && parseAmount(text, money))
                failure = worksheet_write_number(ws, row, col, money.value,
                                                 formats.cell(header, align, back, fore, money.numFormat));
            else if (!header && parseDate(text, date))
                failure = worksheet_write_datetime(ws, row, col, &date,
                                                   formats.cell(header, align, back, fore, QByteArrayLiteral("yyyy-mm-dd")));
            else if (lxw_format* f = formats.cell(header, align, back, fore, QByteArray()); text.isEmpty())
                failure = worksheet_write_blank(ws, row, col, f);
            else
                failure = worksheet_write_string(ws, row, col, text.toUtf8().constData(), f);
        }
    }
    if (range.headerEnd > range.firstRow)
        worksheet_freeze_panes(ws, lxw_row_t(titleRows + range.headerEnd - range.firstRow), 0);

    const lxw_error closed = workbook_close(wb);  // frees wb whatever the outcome
    if (failure == LXW_NO_ERROR)
        failure = closed;
    if (failure != LXW_NO_ERROR) {
        *error = QString::fromUtf8(lxw_strerror(failure));
        return false;
    }
    return true;
}

// Moves the finished file into place in one step, so a failed export never leaves half a file.
bool copyInto(const QString& from, const QString& to, QString* error)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = in.errorString();
        return false;
    }
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = out.errorString();
        return false;
    }
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty() && in.error() != QFile::NoError) {
            *error = in.errorString();
            out.cancelWriting();
            return false;
        }
        if (out.write(chunk) != chunk.size())
            break;  // reported by commit()
    }
    if (!out.commit()) {
        *error = out.errorString();
        return false;
    }
    return true;
}

bool writeXlsx(const QString& path, const QString& title, const QString& subTitle, bool hasSubTitle,
               CKestrinGrid* grid, const Range& range, QString* error)
{
    QTemporaryDir work;
    if (!work.isValid()) {
        *error = work.errorString();
        return false;
    }
    const QString temp = work.filePath(QStringLiteral("export.xlsx"));
    return buildXlsx(temp, title, subTitle, hasSubTitle, grid, range, error) && copyInto(temp, path, error);
}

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
                                CKestrinGrid* grid, std::int32_t firstRow, std::int32_t firstCol, QString* error)
{
    QString reason;
    bool ok = false;
    if (!grid)
        reason = QStringLiteral("没有可导出的表格。");
    else if (path.isEmpty())
        reason = QStringLiteral("没有指定文件名。");
    else {
        const Range range = exportRange(grid, firstRow, firstCol);
        ok = isCsvPath(path) ? writeCsv(path, title, subTitle, hasSubTitle, grid, range, &reason)
                             : writeXlsx(path, title, subTitle, hasSubTitle, grid, range, &reason);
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
    if (AskResponder(q, answer)) {
        if (answer.result != IDOK)
            return false;
        path = answer.fields.value(QStringLiteral("path")).toString();
    } else if (CanShowWindows()) {
        QString selected = kXlsxFilter;
        path = AskSaveFileName(parent, QStringLiteral("导出"), suggested, filters, &selected);
        if (!path.isEmpty()) {
            const QString suffix = QFileInfo(path).suffix().toLower();
            if (suffix != QLatin1String("xlsx") && suffix != QLatin1String("csv"))
                path += selected == kCsvFilter ? QStringLiteral(".csv") : QStringLiteral(".xlsx");
        }
    }
    if (path.isEmpty())
        return false;

    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = ExportToFile(path, title, subTitle, hasSubTitle, grid, firstRow, firstCol, &error);
    QApplication::restoreOverrideCursor();
    if (!ok)
        PVMessageBox(parent, QStringLiteral("无法导出到文件“%1”：\n%2").arg(QDir::toNativeSeparators(path), error),
                     MsgIcon::Stop);
    else if (auto* main = qobject_cast<QMainWindow*>(parent))
        main->statusBar()->showMessage(QStringLiteral("已导出到“%1”。").arg(QDir::toNativeSeparators(path)), 15000);
    return ok;
}
