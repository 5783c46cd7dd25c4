// Amount and date text: stored integers to what the grids and editors show, and back.
#pragma once

#include "pvframe_export.h"

#include <QDate>
#include <QString>
#include <cstdint>
#include <optional>

// Text to hundredths: leading decimal number × 100, six-decimal text, integer part; clamped to 32 bits.
PVFRAME_EXPORT std::int32_t ParseAmountText(const QString& text);
// The same parse, but empty when the value does not fit the ledger (beyond ±21,474,836.47):
// what an editor or a command uses to refuse a typed amount instead of storing it cut.
PVFRAME_EXPORT std::optional<std::int32_t> ParseAmountInRange(const QString& text);
// The message that refuses such an amount, naming the largest one.
PVFRAME_EXPORT QString AmountOutOfRangeMessage();
// "%.2f" with thousands commas: 1234567.891 -> "1,234,567.89".
PVFRAME_EXPORT QString FormatGroupedAmount(double value);
// Whole units (a converted amount) in hundredths, rounded half away from zero; 0 for a value that
// is not finite, and within ±10^15 so that 64-bit sums of them cannot overflow.
PVFRAME_EXPORT std::int64_t UnitsToHundredths(double units);
// The amount in a currency's style (show format 1..6); any other format gives "".
PVFRAME_EXPORT QString FormatMoneyText(std::int16_t showFormat, const QString& sign, double value);
// yyyymmdd -> "2008-05-07".
PVFRAME_EXPORT QString FormatDateInt(std::int32_t value);
PVFRAME_EXPORT QDate DateIntToDate(std::int32_t value);
PVFRAME_EXPORT std::int32_t DateToDateInt(const QDate& date);
// A date as written to a text column: "%Y-%m-%d".
PVFRAME_EXPORT QString FormatDateText(const QDate& date);
