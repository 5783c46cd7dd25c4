/*
 * Turns a format into its fixed name and back through one table; a format without a row there
 * gives an empty name, and a name not found, case aside, gives Unknown.
 */
#include "StatementReaders.h"

namespace bill {

namespace {
struct FormatNameRow {
    BillFormat format;
    const char* name;
};
// SourceName builds the stored source from these names, so changing one would part a ledger from
// the numbers already recorded under it.
constexpr FormatNameRow kFormatNames[] = {
    {BillFormat::Alipay, "alipay"}, {BillFormat::WeChat, "wechat"}, {BillFormat::Csv, "csv"},
    {BillFormat::Ofx, "ofx"},       {BillFormat::Qif, "qif"},
};
}  // namespace

QString FormatName(BillFormat format) {
    for (const auto& row : kFormatNames)
        if (row.format == format) return QString::fromLatin1(row.name);
    return {};
}

BillFormat FormatFromName(const QString& name) {
    for (const auto& row : kFormatNames)
        if (name.compare(QLatin1String(row.name), Qt::CaseInsensitive) == 0) return row.format;
    return BillFormat::Unknown;
}

}  // namespace bill
