/*
 * Two constructors convert their SQL to std::string and delegate to the third, and a QVariant is
 * passed on to the typed BindAt overload that suits its stored type.
 */
#include "Statement.h"

#include "DbError.h"

Statement::Statement(Connection& connection, const QString& sql) : Statement(connection, sql.toStdString()) {}
Statement::Statement(Connection& connection, const char* utf8sql) : Statement(connection, std::string(utf8sql)) {}

void Statement::BindAt(int index, const QVariant& value)
{
    if (value.isNull()) {
        BindAt(index, nullptr);
        return;
    }
    // Listed integers widen to 64 bits, so an unsigned 4000000000 keeps its value; types without a
    // case bind as their string form.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
        BindAt(index, std::int64_t(value.toLongLong()));
        break;
    case QMetaType::Bool:
        BindAt(index, value.toBool());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        BindAt(index, value.toDouble());
        break;
    default:
        BindAt(index, value.toString());
    }
}

void Statement::RequireRow() const
{
    if (!m_row)
        throw DbError(ADO_E_NOCURRENTRECORD, QStringLiteral("没有当前记录。"));
}
