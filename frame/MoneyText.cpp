#include "MoneyText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace {

// The parse behind ParseAmountText; *clamped tells whether the value lay beyond 32 bits.
std::int32_t ParseAmount(const QString& text, bool* clamped)
{
    *clamped = false;
    const QByteArray b = text.toUtf8();
    const char* p = b.constData();
    const char* end = p + b.size();
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f'))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // Only a decimal number counts: no hex, no inf or nan.
    if (p >= end || !(std::isdigit(static_cast<unsigned char>(*p)) || *p == '.'))
        return 0;
    double v = 0.0;
    auto [ptr, ec] = std::from_chars(p, end, v, std::chars_format::general);
    if (ptr == p)
        return 0;
    if (ec == std::errc::result_out_of_range) {
        // Beyond a double either way: the C library's parse tells a huge value (clamped below)
        // from a tiny one (zero), whichever of digits and exponent makes it so.
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        const std::string pattern(p, ptr);
        v = strtod_l(pattern.c_str(), nullptr, cLocale);
    }
    if (negative)
        v = -v;

    // Six decimals first, so that 0.29 gives 29 where truncating 28.999999... would give 28.
    const double product = v * 100.0;
    if (!std::isfinite(product)) {
        *clamped = true;
        return product > 0 ? INT32_MAX : INT32_MIN;
    }
    const QByteArray six = QByteArray::number(product, 'f', 6);
    const char* q = six.constData();
    bool neg = false;
    if (*q == '-') {
        neg = true;
        ++q;
    }
    std::int64_t acc = 0;
    for (; *q >= '0' && *q <= '9'; ++q) {
        acc = acc * 10 + (*q - '0');
        if (acc > std::int64_t(INT32_MAX) + 1)
            break;  // already beyond the range; clamped below
    }
    if (neg)
        acc = -acc;
    if (acc > INT32_MAX) {
        *clamped = true;
        return INT32_MAX;
    }
    if (acc < INT32_MIN) {
        *clamped = true;
        return INT32_MIN;
    }
    return std::int32_t(acc);
}

} // namespace

std::int32_t ParseAmountText(const QString& text)
{
    bool clamped = false;
    return ParseAmount(text, &clamped);
}

std::optional<std::int32_t> ParseAmountInRange(const QString& text)
{
    bool clamped = false;
    const std::int32_t v = ParseAmount(text, &clamped);
    // The ledger's negative limit is one hundredth further than its positive one; refusing both
    // sides at the positive limit keeps the rule one sentence long.
    if (clamped || v == INT32_MIN)
        return std::nullopt;
    return v;
}

QString AmountOutOfRangeMessage()
{
    return QStringLiteral("金额超出帐本能保存的范围：金额不能大于 %1。").arg(FormatGroupedAmount(INT32_MAX / 100.0));
}

QString FormatGroupedAmount(double value)
{
    QString s = QString::asprintf("%.2f", value);
    qsizetype p = s.indexOf(QLatin1Char('.'));
    if (p < 0)
        return s;  // inf or nan: nothing to group
    while ((p -= 3) > 1)
        s.insert(p, QLatin1Char(','));
    if (p == 1 && !s.startsWith(QLatin1Char('-')))
        s.insert(1, QLatin1Char(','));
    return s;
}

QString FormatMoneyText(std::int16_t showFormat, const QString& sign, double value)
{
    // The minus is decided before rounding, so -0.001 shows as -0.00.
    const QString minus = value < 0.0 ? QStringLiteral("-") : QString();
    const QString number = FormatGroupedAmount(std::fabs(value));
    const QString blank = QStringLiteral(" ");
    switch (showFormat) {
    case 1: return sign + minus + number;
    case 2: return sign + blank + minus + number;
    case 3: return minus + sign + number;
    case 4: return minus + sign + blank + number;
    case 5: return minus + number + sign;
    case 6: return minus + number + blank + sign;
    default: return QString();
    }
}

QString FormatDateInt(std::int32_t value)
{
    const int year = value / 10000;
    const int month = value / 100 % 100;
    const int day = value % 100;
    QString s = QString::asprintf("%d", year);
    s += month >= 10 ? QString::asprintf("-%d", month) : QString::asprintf("-0%d", month);
    s += day >= 10 ? QString::asprintf("-%d", day) : QString::asprintf("-0%d", day);
    return s;
}

QDate DateIntToDate(std::int32_t value)
{
    return QDate(value / 10000, value / 100 % 100, value % 100);
}

std::int32_t DateToDateInt(const QDate& date)
{
    return date.year() * 10000 + date.month() * 100 + date.day();
}

QString FormatDateText(const QDate& date)
{
    return QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
}

std::int64_t UnitsToHundredths(double units)
{
    // Rounded once per value (12.34 is stored as 12.339999…, and gives 1234).
    if (!std::isfinite(units))
        return 0;
    return std::llround(std::clamp(units * 100.0, -1e15, 1e15));
}
