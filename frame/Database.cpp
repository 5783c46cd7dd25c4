/*
 * Doubles single quotes on a copy, so it's becomes it''s.
 */
#include "Database.h"

QString SqlQuote(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('\''), QLatin1String("''"));
    return out;
}
