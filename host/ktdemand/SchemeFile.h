// The scheme file format: a condition model's lines as versioned UTF-8 text, and the files holding it.
#pragma once

#include "DemandCondition.h"
#include "ktdemandcore_export.h"

#include <QByteArray>
#include <QString>

namespace ktdemand {

// The largest scheme file read: far above what kMaxLines lines take.
constexpr qint64 kMaxSchemeFileBytes = 16 * 1024 * 1024;
// The most lines a scheme file holds.
constexpr int kMaxLines = 10000;

// Scheme files: lines only (field name, operator, values, connector, level), never condition text.
// Versioned UTF-8 text; LoadFile refuses anything it cannot read whole and then leaves the
// model without lines.
KTDEMANDCORE_EXPORT QByteArray WriteSchemeText(const ConditionModel& model, const QString& ident, int version);
KTDEMANDCORE_EXPORT bool ReadSchemeText(ConditionModel& model, const QByteArray& data, const QString& ident,
                                    int version, QString& error);
KTDEMANDCORE_EXPORT bool SaveSchemeFile(ConditionModel& model, const QString& path, const QString& ident, int version);
KTDEMANDCORE_EXPORT bool LoadSchemeFile(ConditionModel& model, const QString& path, const QString& ident, int version);

}  // namespace ktdemand
