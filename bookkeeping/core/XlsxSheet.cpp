#include "StatementTable.h"
namespace bill::detail {
bool IsZip(const QByteArray& bytes) { return bytes.startsWith("PK\x03\x04"); }
std::unique_ptr<RecordSource> OpenXlsxSheet(ReadContext& ctx, const QByteArray& bytes) { ctx.Fail(0, QStringLiteral("xlsx")); return nullptr; }
}
