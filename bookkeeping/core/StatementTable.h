// Table-shaped bills (CSV text or the first sheet of an .xlsx) as one stream of records, and the
// readers that work on records: Alipay, WeChat Pay and the generic CSV. Not exported.
#pragma once

#include "StatementText.h"

#include <memory>

namespace bill::detail {

class RecordSource {
public:
    enum Status { Record, End, Fault };
    virtual ~RecordSource() = default;
    // Fault: the context holds the message.
    virtual Status Next(QStringList& cells, int& line) = 0;
    // A sheet leaves empty trailing cells out and may hold dates as day numbers; CSV does neither.
    virtual bool IsSheet() const = 0;
    // How much of the records has been read, 0 to 1.
    virtual double Fraction() const = 0;
};

class CsvSource : public RecordSource {
public:
    CsvSource(ReadContext& ctx, QString text, QChar separator);
    Status Next(QStringList& cells, int& line) override;
    bool IsSheet() const override { return false; }
    double Fraction() const override;

private:
    ReadContext& m_ctx;
    QString m_text;
    CsvRecords m_records;
};

// The first worksheet of an .xlsx held in `bytes`; nullptr with the fault in the context.
std::unique_ptr<RecordSource> OpenXlsxSheet(ReadContext& ctx, const QByteArray& bytes);
bool IsZip(const QByteArray& bytes);

// Which bill a header row belongs to, Unknown when none.
BillFormat BillOfHeader(const QStringList& cells);

bool ReadBillTable(ReadContext& ctx, RecordSource& source, BillFormat format);
bool ReadMappedTable(ReadContext& ctx, RecordSource& source, const CsvMapping& mapping);

bool ReadOfx(ReadContext& ctx, const QByteArray& bytes);
bool ReadQif(ReadContext& ctx, const QString& text);
bool LooksLikeOfx(const QByteArray& bytes);
bool LooksLikeQif(const QByteArray& bytes);

}  // namespace bill::detail
