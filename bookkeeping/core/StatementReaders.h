// Reading a bill or statement file into statement rows. Plain code: no widgets, no database.
// Every read is bounded (file size, row count) and can be cancelled; a fault names the file and line.
#pragma once

#include "bookkeepingcore_export.h"
#include "StatementRow.h"

#include <QString>
#include <atomic>
#include <functional>
#include <optional>

namespace bill {

struct ReadLimits {
    qint64 nMaxBytes = 64LL * 1024 * 1024;  // a bill larger than this is refused, not read
    int nMaxRows = 500000;
};

struct ReadResult {
    bool ok = false;
    BillFormat format = BillFormat::Unknown;
    std::vector<StatementRow> rows;
    QString sError;   // Chinese, naming the file and, where it has one, the line; empty when ok
    int nErrorLine = 0;
};

// Progress: (bytes read, bytes in all); returning false cancels (the result then says 已取消).
using ReadProgress = std::function<bool(qint64 done, qint64 total)>;

// The format recognised from the file's content (not its name); Unknown when unsure.
BOOKKEEPINGCORE_EXPORT BillFormat RecogniseFormat(const QString& path);

// Reads the file as `format` (Unknown: recognised first; a generic CSV needs `mapping`).
BOOKKEEPINGCORE_EXPORT ReadResult ReadStatementFile(const QString& path, BillFormat format,
                                                    const std::optional<CsvMapping>& mapping = std::nullopt,
                                                    const ReadProgress& progress = {}, const ReadLimits& limits = {});

// The format's name as pvledger's --format spells it (alipay, wechat, csv, ofx, qif) and back.
BOOKKEEPINGCORE_EXPORT QString FormatName(BillFormat format);
BOOKKEEPINGCORE_EXPORT BillFormat FormatFromName(const QString& name);

}  // namespace bill
