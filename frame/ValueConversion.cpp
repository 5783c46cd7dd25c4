/*
 * Reads a single ValueRef as the C++ type the caller asks for. Each converter switches on the
 * value's kind: numbers are cast or rounded, text is parsed, and NULL throws except where the
 * caller allows it or a QVariant is wanted. Numeric text goes through ParseNumberText, so
 * integers, doubles and booleans accept the same spellings. ConvertDate tries the stored form
 * first and leaves other text to ConvertDateTime. The small helpers at the top only build the
 * DbError; the converters throw it.
 */
#include "ValueConversion.h"

#include "DbError.h"

#include <QByteArray>
#include <QDate>
#include <QTime>
#include <cctype>
#include <charconv>
#include <cmath>

QString FieldText(const char* name)
{
    return QString::fromUtf8(name);
}

namespace {
DbError Mismatch(const char* name, const char* what)
{
    // The two-argument arg() fills both places in one pass, so a percent sign in a field name is
    // not taken for a placeholder.
    return DbError(DISP_E_TYPEMISMATCH,
                   QStringLiteral("字段“%1”的值不能读作%2。").arg(FieldText(name), QString::fromUtf8(what)));
}

DbError NullRead(const char* name)
{
    return DbError(DISP_E_TYPEMISMATCH, QStringLiteral("字段“%1”的值为空（NULL）。").arg(FieldText(name)));
}

DbError Overflow(const char* name, const char* what)
{
    return DbError(DISP_E_OVERFLOW,
                   QStringLiteral("字段“%1”的值超出%2的范围。").arg(FieldText(name), QString::fromUtf8(what)));
}

// The text of a number, as the variant rules read it: blanks around, a full decimal number.
bool ParseNumberText(const QString& s, double& out)
{
    const QByteArray b = s.trimmed().toUtf8();
    if (b.isEmpty())
        return false;
    const char* p = b.constData();
    const char* end = p + b.size();
    // from_chars takes a leading minus but no plus, so "+5" is read from the 5 on.
    if (*p == '+')
        ++p;
    auto [ptr, ec] = std::from_chars(p, end, out, std::chars_format::general);
    // ptr must reach the end, which refuses "12abc"; isfinite refuses "inf" and "nan", which
    // from_chars itself accepts.
    if (ec != std::errc() || ptr != end || !std::isfinite(out))
        return false;
    return true;
}
}  // namespace

std::int64_t ConvertInteger(const ValueRef& v, const char* name, std::int64_t lo, std::int64_t hi, const char* what)
{
    std::int64_t out = 0;
    switch (v.kind) {
    case ValueRef::Int:
        out = v.i;
        break;
    case ValueRef::Real: {
        // Variant rules: round to nearest, halves to even.
        const double r = std::nearbyint(v.d);
        // Written as a negated "in range" so that NaN, which fails both comparisons, counts as out
        // of range before the cast.
        if (!(r >= double(lo) && r <= double(hi)))
            throw Overflow(name, what);
        out = std::int64_t(r);
        break;
    }
    case ValueRef::Text: {
        double d;
        if (!ParseNumberText(v.Str(), d))
            throw Mismatch(name, what);
        // Text rounds as a real does: under the default rounding mode "2.5" gives 2 and "3.5"
        // gives 4.
        const double r = std::nearbyint(d);
        if (!(r >= double(lo) && r <= double(hi)))
            throw Overflow(name, what);
        out = std::int64_t(r);
        break;
    }
    case ValueRef::Null:
        throw NullRead(name);
    }
    // The Int case has had no range test before this one.
    if (out < lo || out > hi)
        throw Overflow(name, what);
    return out;
}

double ConvertDouble(const ValueRef& v, const char* name)
{
    switch (v.kind) {
    case ValueRef::Int: return double(v.i);
    case ValueRef::Real: return v.d;
    case ValueRef::Text: {
        double d;
        if (!ParseNumberText(v.Str(), d))
            throw Mismatch(name, "浮点数");
        return d;
    }
    case ValueRef::Null: break;
    }
    throw NullRead(name);
}

bool ConvertBool(const ValueRef& v, const char* name)
{
    switch (v.kind) {
    case ValueRef::Int: return v.i != 0;
    case ValueRef::Real: return v.d != 0.0;
    case ValueRef::Text: {
        const QString s = v.Str().trimmed();
        // The plain words match in any case, the #...# forms only in capitals.
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || s == QLatin1String("#TRUE#"))
            return true;
        if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || s == QLatin1String("#FALSE#"))
            return false;
        // Other text must be a number: "0.0" is false, "-1" is true, and an empty text is a
        // mismatch.
        double d;
        if (!ParseNumberText(s, d))
            throw Mismatch(name, "是/否");
        return d != 0.0;
    }
    case ValueRef::Null: break;
    }
    throw NullRead(name);
}

QString ConvertText(const ValueRef& v, const char* name, bool mayBeNull)
{
    switch (v.kind) {
    case ValueRef::Int: return QString::number(v.i);
    // Fifteen significant digits hide binary noise: 0.1 + 0.2 gives "0.3", not
    // "0.30000000000000004".
    case ValueRef::Real: return QString::number(v.d, 'g', 15);
    case ValueRef::Text: return v.Str();
    case ValueRef::Null: break;
    }
    if (mayBeNull)
        return QString();
    throw NullRead(name);
}

// A date is stored as "yyyy-mm-dd" text (or another of the usual text forms); a number is a
// day count from 1899-12-30, its fraction the time of day.
namespace {
// Day 0; day 2 is therefore 1900-01-01.
const QDate kEpoch(1899, 12, 30);

// The stored form "yyyy-mm-dd" (spaces around it allowed), read without a format parser; any other
// text gives an invalid date.
QDate StoredDateText(const char* t, std::size_t len)
{
    while (len > 0 && std::isspace(static_cast<unsigned char>(*t))) {
        ++t;
        --len;
    }
    while (len > 0 && std::isspace(static_cast<unsigned char>(t[len - 1])))
        --len;
    // The length is tested first, so the fixed positions below stay inside the text, which need
    // not end in a zero byte here.
    if (len != 10 || t[4] != '-' || t[7] != '-')
        return QDate();
    int digits[8];
    int n = 0;
    for (std::size_t k = 0; k < 10; ++k) {
        if (k == 4 || k == 7)
            continue;
        if (t[k] < '0' || t[k] > '9')
            return QDate();
        digits[n++] = t[k] - '0';
    }
    const int year = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
    // An impossible day such as 2024-02-30 makes an invalid QDate, which the caller takes as "not
    // this form".
    return QDate(year, digits[4] * 10 + digits[5], digits[6] * 10 + digits[7]);
}
}  // namespace

QDate ConvertDate(const ValueRef& v, const char* name)
{
    switch (v.kind) {
    case ValueRef::Int: return kEpoch.addDays(v.i);
    case ValueRef::Real: {
        // The fraction is the time of day; one that rounds to a whole day is the next day, as
        // the date and time read it.
        double days = std::floor(v.d);
        // For 1.9999999999 the fraction rounds to 86400000 ms, so the day becomes 2, matching the
        // carry in ConvertDateTime.
        if (std::llround((v.d - days) * 86400000.0) >= 86400000)
            days += 1;
        return kEpoch.addDays(qint64(days));
    }
    case ValueRef::Text: {
        const QDate d = StoredDateText(v.text, v.len);
        if (d.isValid())
            return d;
        break;  // the other text forms as the date and time read them
    }
    case ValueRef::Null: break;
    }
    // NULL comes here too, and ConvertDateTime throws for it.
    return ConvertDateTime(v, name).date();
}

QDateTime ConvertDateTime(const ValueRef& v, const char* name)
{
    switch (v.kind) {
    case ValueRef::Int: return QDateTime(kEpoch.addDays(v.i), QTime(0, 0));
    case ValueRef::Real: {
        const double days = std::floor(v.d);
        // Milliseconds since midnight: 45000.75 gives 64800000, which is 18:00. A full 86400000
        // carries into the next day through addMSecs.
        const qint64 ms = qint64(std::llround((v.d - days) * 86400000.0));
        return QDateTime(kEpoch.addDays(qint64(days)), QTime(0, 0)).addMSecs(ms);
    }
    case ValueRef::Text: {
        const QString s = v.Str().trimmed();
        QDateTime dt = QDateTime::fromString(s, Qt::ISODate);
        if (!dt.isValid()) {
            const QDate d = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
            if (d.isValid())
                dt = QDateTime(d, QTime(0, 0));
        }
        // Months, days and hours of one digit, as in "2024-3-5 8:05:00".
        if (!dt.isValid())
            dt = QDateTime::fromString(s, QStringLiteral("yyyy-M-d H:m:s"));
        if (!dt.isValid()) {
            const QDate d = QDate::fromString(s, QStringLiteral("yyyy-M-d"));
            if (d.isValid())
                dt = QDateTime(d, QTime(0, 0));
        }
        if (!dt.isValid())
            throw Mismatch(name, "日期");
        return dt;
    }
    case ValueRef::Null: break;
    }
    throw NullRead(name);
}

QVariant ConvertVariant(const ValueRef& v)
{
    switch (v.kind) {
    // The cast picks one QVariant constructor; where int64_t is long, the call would be ambiguous
    // without it.
    case ValueRef::Int: return QVariant(qlonglong(v.i));
    case ValueRef::Real: return QVariant(v.d);
    case ValueRef::Text: return QVariant(v.Str());
    case ValueRef::Null: break;
    }
    // NULL becomes an invalid QVariant instead of an error.
    return QVariant();
}
