// Amount and date text, from the examples users see in the grids and editors.
#include "MoneyText.h"

#include <climits>
#include <gtest/gtest.h>

TEST(MoneyText, ParseAmountText)
{
    const struct {
        const char* text;
        std::int32_t hundredths;
    } cases[] = {
        {"12.34", 1234},     {"0.29", 29},          {"12.345", 1234},     {"-12.345", -1234},
        {"", 0},             {"abc", 0},            {"1e3", 100000},      {"  7.5元", 750},
        {"-0.01", -1},       {".5", 50},            {"+3", 300},          {"0x10", 0},
        {"inf", 0},          {"1.005", 100},        {"21474836.47", 2147483647},
        {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN}, {"1e400", INT32_MAX}, {"1e-400", 0},
        {"1,234.50", 100},  // the comma ends the number
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseAmountText(QString::fromUtf8(c.text)), c.hundredths) << c.text;

    // Beyond a double's range by their digits, not by an exponent sign alone: tiny gives 0, huge is clamped.
    const QString zeros(400, QLatin1Char('0'));
    EXPECT_EQ(ParseAmountText("0." + zeros + "1"), 0);
    EXPECT_EQ(ParseAmountText("-0." + zeros + "1"), 0);
    EXPECT_EQ(ParseAmountText("1" + zeros + "e-10"), INT32_MAX);
    EXPECT_EQ(ParseAmountText("-1" + zeros + "e-10"), INT32_MIN);
}

TEST(MoneyText, ParseAmountInRangeRefusesWhatWouldBeCut)
{
    const struct {
        const char* text;
        bool fits;
        std::int32_t hundredths;
    } cases[] = {
        {"21474836.47", true, INT32_MAX}, {"-21474836.47", true, -INT32_MAX}, {"12.34", true, 1234},
        {"", true, 0},                    {"abc", true, 0},                    {"1e-400", true, 0},
        {"21474836.48", false, 0},        {"-21474836.48", false, 0},          {"99999999999", false, 0},
        {"1e400", false, 0},              {"-1e400", false, 0},
    };
    for (const auto& c : cases) {
        const auto v = ParseAmountInRange(QString::fromUtf8(c.text));
        EXPECT_EQ(v.has_value(), c.fits) << c.text;
        if (v && c.fits) {
            EXPECT_EQ(*v, c.hundredths) << c.text;
        }
    }
    EXPECT_TRUE(AmountOutOfRangeMessage().contains(QStringLiteral("21,474,836.47")));
}

TEST(MoneyText, FormatGroupedAmount)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {1234567.891, "1,234,567.89"}, {-1234, "-1,234.00"}, {-123, "-123.00"}, {999.999, "1,000.00"},
        {0, "0.00"},                   {123.4, "123.40"},    {1000, "1,000.00"}, {-1234567, "-1,234,567.00"},
        {100000, "100,000.00"},        {-100000, "-100,000.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatGroupedAmount(c.value), QString(c.text)) << c.value;
}

TEST(MoneyText, FormatMoneyTextStyles)
{
    const struct {
        std::int16_t format;
        double value;
        const char* text;
    } cases[] = {
        {1, -1234.5, "S-1,234.50"}, {2, -1234.5, "S -1,234.50"}, {3, -1234.5, "-S1,234.50"},
        {4, -1234.5, "-S 1,234.50"}, {5, -1234.5, "-1,234.50S"}, {6, -1234.5, "-1,234.50 S"},
        {0, -1234.5, ""},           {7, 5, ""},                 {1, 0, "S0.00"},
        {5, 0, "0.00S"},            {5, -0.001, "-0.00S"},      {1, 50, "S50.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatMoneyText(c.format, "S", c.value), QString(c.text)) << c.format << " " << c.value;
    EXPECT_EQ(FormatMoneyText(1, QString::fromUtf8("¥"), 1234.5), QString::fromUtf8("¥1,234.50"));
}

TEST(MoneyText, Dates)
{
    EXPECT_EQ(FormatDateInt(20080507), QString("2008-05-07"));
    EXPECT_EQ(FormatDateInt(20081231), QString("2008-12-31"));
    EXPECT_EQ(FormatDateInt(99990101), QString("9999-01-01"));
    EXPECT_EQ(DateIntToDate(20080229), QDate(2008, 2, 29));
    EXPECT_FALSE(DateIntToDate(20070229).isValid());
    EXPECT_EQ(DateToDateInt(QDate(2024, 1, 9)), 20240109);
    EXPECT_EQ(FormatDateText(QDate(2008, 3, 5)), QString("2008-03-05"));
    EXPECT_EQ(FormatDateText(QDate(999, 3, 5)), QString("0999-03-05"));
}
