#include "StatementTable.h"
namespace bill::detail {
bool LooksLikeOfx(const QByteArray& bytes) { return false; }
bool ReadOfx(ReadContext& ctx, const QByteArray& bytes) { return ctx.Fail(0, QStringLiteral("OFX")); }
}
