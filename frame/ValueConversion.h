// Private to the data layer: the variant rules every typed read shares, whichever engine or
// object holds the value.
#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <cstddef>
#include <cstdint>

// One value as read from a row, whichever object holds it.
struct ValueRef {
    enum Kind : std::uint8_t { Null, Int, Real, Text } kind;
    std::int64_t i = 0;
    double d = 0;
    const char* text = nullptr;
    std::size_t len = 0;
    QString Str() const { return QString::fromUtf8(text, qsizetype(len)); }
};

// The field name as the messages show it.
QString FieldText(const char* name);

// The variant rules: NULL, a value that does not convert and a value out of range throw DbError.
std::int64_t ConvertInteger(const ValueRef& v, const char* name, std::int64_t lo, std::int64_t hi, const char* what);
double ConvertDouble(const ValueRef& v, const char* name);
bool ConvertBool(const ValueRef& v, const char* name);
QString ConvertText(const ValueRef& v, const char* name, bool mayBeNull);
QDateTime ConvertDateTime(const ValueRef& v, const char* name);
// The day of ConvertDateTime, read as a plain date: no local time is made on the way.
QDate ConvertDate(const ValueRef& v, const char* name);
QVariant ConvertVariant(const ValueRef& v);
