// Amount and date text: stored integers to what the grids and editors show, and back.
#pragma once

#include <QDate>
#include <QString>
#include <cstdint>

// Text to hundredths: leading decimal number × 100, six-decimal text, integer part; clamped to 32 bits.
std::int32_t ParseAmountText(const QString& text);
// "%.2f" with thousands commas: 1234567.891 -> "1,234,567.89".
QString FormatGroupedAmount(double value);
// The amount in a currency's style (show format 1..6); any other format gives "".
QString FormatMoneyText(std::int16_t showFormat, const QString& sign, double value);
// yyyymmdd -> "2008-05-07".
QString FormatDateInt(std::int32_t value);
QDate DateIntToDate(std::int32_t value);
std::int32_t DateToDateInt(const QDate& date);
// A date as written to a text column: "%Y-%m-%d".
QString FormatDateText(const QDate& date);
