/*
 * Turns a condition model's lines into tab-separated text rows and back, and moves that text to
 * and from disk. A written file is the escaped ident, a version row, a line count, one row per
 * condition line and a closing "end" row. Reading checks these from the outside in, then parses
 * each row against the fields the model already declares, so fields and value lists must be in
 * place before a load. Lines reach the model once the whole text has parsed; a failed read leaves
 * it without lines.
 */
#include "SchemeFile.h"

#include "BoundedRead.h"
#include "MoneyText.h"
#include "Profile.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>

namespace ktdemand {

namespace {

// Percent-escapes the bytes that would break the row layout: a tab in a name becomes %09, a line
// break %0A and the percent sign itself %25, so Unescape can tell an escape from plain text.
QString Escape(const QString& s)
{
    const QByteArray utf8 = s.toUtf8();
    QByteArray bytes;
    for (const char ch : utf8) {
        // The cast matters where char is signed: UTF-8 bytes of 0x80 and up would turn negative,
        // count as below 0x20 and be escaped as well.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '%' || c < 0x20 || c == 0x7f) {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            bytes += buf;
        } else {
            bytes += ch;
        }
    }
    return QString::fromUtf8(bytes);
}

// Undoes Escape and refuses a malformed escape or bytes that are not UTF-8, such as a lone %FF.
// out may have been written even when the result is false.
bool Unescape(const QString& s, QString& out)
{
    const QByteArray in = s.toUtf8();
    QByteArray bytes;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            bytes += in[i];
            continue;
        }
        if (i + 2 >= in.size())
            return false;
        bool ok = false;
        const int v = in.mid(i + 1, 2).toInt(&ok, 16);
        // toInt alone would take a sign or a leading space, as in "%+5", so both characters must
        // be hex digits.
        if (!ok || !std::isxdigit(static_cast<unsigned char>(in[i + 1])) || !std::isxdigit(static_cast<unsigned char>(in[i + 2])))
            return false;
        bytes += char(v);
        i += 2;
    }
    QStringDecoder dec(QStringDecoder::Utf8);
    out = dec.decode(bytes);
    return !dec.hasError();
}

// Accepts plain decimal with an optional minus, between lo and hi inclusive. Ten digits hold any
// 32-bit value and cannot overflow qint64. v is set before the range test, so use it after a true
// result.
bool ParseInt(const QString& s, qint64 lo, qint64 hi, qint64& v)
{
    static const QRegularExpression re(QStringLiteral("^-?[0-9]{1,10}$"));
    if (!re.match(s).hasMatch())
        return false;
    bool ok = false;
    v = s.toLongLong(&ok);
    return ok && v >= lo && v <= hi;
}

}  // namespace

// Each condition row starts with five columns: "line", connector, level, field name, operator
// token. The value columns after them depend on the field's kind; a date line between two days
// ends in two numbers such as 20240101 and 20240131.
QByteArray WriteSchemeText(const ConditionModel& model, const QString& ident, int version)
{
    QStringList out;
    out << Escape(ident);
    out << QStringLiteral("version\t%1").arg(version);
    out << QStringLiteral("lines\t%1").arg(model.Count());
    for (const ConditionLine& l : model.Lines()) {
        QStringList f;
        f << QStringLiteral("line") << (l.connector == Connector::And ? QStringLiteral("and") : QStringLiteral("or"))
          << QString::number(l.level);
        // Without a chosen field the name column is empty and no value columns follow;
        // ReadSchemeText takes the empty name as its sign.
        const bool hasField = l.field >= 0 && std::size_t(l.field) < model.Fields().size();
        f << (hasField ? Escape(model.Fields()[std::size_t(l.field)].name) : QString()) << OperatorToken(l.op);
        if (hasField) {
            const int kind = model.Fields()[std::size_t(l.field)].kind;
            if (IsNumberKind(kind)) {
                // At least one value column is written; a value not yet entered is a dash, so it
                // stays distinct from a real 0.
                for (int i = 0; i < std::max(1, OperatorArity(l.op)); ++i)
                    f << (l.numberSet[i] ? QString::number(l.number[i]) : QStringLiteral("-"));
            } else if (IsListKind(kind)) {
                f << QString::number(l.choices.size());
                for (const ListChoice& c : l.choices)
                    f << (c.group ? QStringLiteral("g") : QStringLiteral("v")) << QString::number(c.value) << Escape(c.text);
            } else {
                f << Escape(l.text);
            }
        }
        out << f.join(QLatin1Char('\t'));
    }
    out << QStringLiteral("end");
    return (out.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

// The order of the checks decides the message: the ident comes first so a foreign file is named as
// such, and the version comes before the row counts so another format version is reported as
// unsupported rather than damaged.
bool ReadSchemeText(ConditionModel& model, const QByteArray& data, const QString& ident, int version, QString& error)
{
    model.Clear();
    auto fail = [&](const QString& why) {
        model.Clear();
        error = why;
        return false;
    };
    if (data.isEmpty())
        return fail(QStringLiteral("文件是空的。"));
    QStringDecoder dec(QStringDecoder::Utf8);
    const QString text = dec.decode(data);
    if (dec.hasError())
        return fail(QStringLiteral("文件不是本程序写出的查询方案（编码错误）。"));
    QStringList rows = text.split(QLatin1Char('\n'));
    if (rows.first() != Escape(ident))
        return fail(QStringLiteral("文件不是查询方案文件。"));
    if (!text.endsWith(QLatin1Char('\n')))
        return fail(QStringLiteral("文件不完整（可能被截断）。"));
    rows.removeLast();  // after the final line break
    if (rows.size() < 2)
        return fail(QStringLiteral("文件不完整（可能被截断）。"));
    const QStringList ver = rows[1].split(QLatin1Char('\t'));
    qint64 v = 0;
    if (ver.size() != 2 || ver[0] != QLatin1String("version") || !ParseInt(ver[1], 0, INT_MAX, v))
        return fail(QStringLiteral("文件已损坏：缺少版本号。"));
    if (v != version)
        return fail(QStringLiteral("查询方案文件的版本（%1）不受支持，本程序只能读取版本 %2。").arg(v).arg(version));
    if (rows.last() != QLatin1String("end"))
        return fail(QStringLiteral("文件不完整（可能被截断）。"));
    const QStringList count = rows.size() > 2 ? rows[2].split(QLatin1Char('\t')) : QStringList();
    qint64 n = 0;
    if (count.size() != 2 || count[0] != QLatin1String("lines") || !ParseInt(count[1], 0, kMaxLines, n))
        return fail(QStringLiteral("文件已损坏：缺少条件行数。"));
    // Ident, version, count and end make four rows besides the lines: two lines need six rows.
    // After this test the row index r + 3 below cannot run past the end.
    if (rows.size() != n + 4)
        return fail(QStringLiteral("文件已损坏：条件行数不符。"));

    std::vector<ConditionLine> lines;
    for (qint64 r = 0; r < n; ++r) {
        const QStringList f = rows[int(r + 3)].split(QLatin1Char('\t'));
        const QString bad = QStringLiteral("文件已损坏：第%1行条件无法读取。").arg(r + 1);
        if (f.size() < 5 || f[0] != QLatin1String("line"))
            return fail(bad);
        ConditionLine l;
        if (f[1] == QLatin1String("and"))
            l.connector = Connector::And;
        else if (f[1] == QLatin1String("or"))
            l.connector = Connector::Or;
        else
            return fail(bad);
        qint64 level = 0;
        if (!ParseInt(f[2], 0, kMaxLevel, level))
            return fail(bad);
        l.level = int(level);
        QString name;
        if (!Unescape(f[3], name))
            return fail(bad);
        // A line whose field was not chosen: exactly five columns and the operator "none".
        if (name.isEmpty()) {
            if (f.size() != 5 || f[4] != QLatin1String("none"))
                return fail(bad);
            lines.push_back(l);
            continue;
        }
        l.field = model.FieldIndex(name);
        if (l.field < 0)
            return fail(QStringLiteral("文件中的字段“%1”在这里不存在。").arg(name));
        const int kind = model.Fields()[std::size_t(l.field)].kind;
        l.op = OperatorFromToken(f[4]);
        if (!OperatorFits(kind, l.op))
            return fail(bad);
        if (IsNumberKind(kind)) {
            const int arity = OperatorArity(l.op);
            if (f.size() != 5 + arity)
                return fail(bad);
            for (int i = 0; i < arity; ++i) {
                if (f[5 + i] == QLatin1String("-"))
                    continue;
                qint64 num = 0;
                if (!ParseInt(f[5 + i], INT32_MIN, INT32_MAX, num))
                    return fail(bad);
                if (kind == KindDate && !DateIntToDate(std::int32_t(num)).isValid())
                    return fail(bad);
                l.number[i] = std::int32_t(num);
                l.numberSet[i] = true;
            }
        } else if (IsListKind(kind)) {
            qint64 k = 0;
            // The size test runs before f[5] is read. Two choices need 6 + 3 * 2 = 12 columns, so
            // the indexing in the loop stays inside the row.
            if (f.size() < 6 || !ParseInt(f[5], 0, 100000, k) || f.size() != 6 + 3 * k)
                return fail(bad);
            // Zero choices pass here for any list operator: a line still without a value can be
            // stored.
            if (l.op != Op::OneOf && k > 1)
                return fail(bad);
            for (qint64 i = 0; i < k; ++i) {
                ListChoice c;
                const QString& g = f[int(6 + 3 * i)];
                qint64 value = 0;
                if ((g != QLatin1String("g") && g != QLatin1String("v")) || !ParseInt(f[int(7 + 3 * i)], INT32_MIN, INT32_MAX, value)
                    || !Unescape(f[int(8 + 3 * i)], c.text))
                    return fail(bad);
                c.group = g == QLatin1String("g");
                c.value = std::int32_t(value);
                // A category or account deleted since: kept, marked missing, refused by CheckCondition.
                c.node = model.FindNode(l.field, c.value, c.group, c.text);
                // A renamed value shows its current text; a missing one keeps the text from the
                // file.
                if (c.node >= 0)
                    c.text = model.List(l.field)[std::size_t(c.node)].text;
                l.choices.push_back(c);
            }
        } else {
            if (f.size() != 6 || !Unescape(f[5], l.text))
                return fail(bad);
        }
        lines.push_back(std::move(l));
    }
    model.SetLines(std::move(lines));
    error.clear();
    return true;
}

// QSaveFile writes beside the target and replaces it on commit, so a failed write leaves an
// existing file as it was.
bool SaveSchemeFile(ConditionModel& model, const QString& path, const QString& ident, int version)
{
    QSaveFile f(path);
    const QByteArray data = WriteSchemeText(model, ident, version);
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        model.SetErrorText(QStringLiteral("无法写入查询方案文件“%1”：%2").arg(
            path, info.isDir() ? QStringLiteral("这是一个文件夹，不是文件。") : QStringLiteral("这不是一个普通文件。")));
        return false;
    }
    // Cleared so that WriteFailureReason does not get an error number left by an earlier call. The
    // conditions stop at the first failure, so commit runs after a complete write.
    errno = 0;
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit()) {
        model.SetErrorText(QStringLiteral("无法写入查询方案文件“%1”：%2").arg(path, WriteFailureReason(errno, f.errorString())));
        return false;
    }
    model.SetErrorText(QString());
    return true;
}

bool LoadSchemeFile(ConditionModel& model, const QString& path, const QString& ident, int version)
{
    // Cleared before reading, so a file that cannot be read leaves no lines from the model's
    // former content.
    model.Clear();
    // Scheme files are a few kilobytes; a device, a pipe or anything far larger is not one.
    QByteArray data;
    QString error;
    if (!ReadRegularFile(path, kMaxSchemeFileBytes, data, error)) {
        model.SetErrorText(QStringLiteral("无法读取查询方案文件“%1”：%2").arg(path, error));
        return false;
    }
    if (!ReadSchemeText(model, data, ident, version, error)) {
        model.SetErrorText(QStringLiteral("“%1”不是有效的查询方案文件：%2").arg(path, error));
        return false;
    }
    model.SetErrorText(QString());
    return true;
}

}  // namespace ktdemand
