// The readers' shared plumbing: the bounded file read, the text's encoding, CSV records, amount and
// date text, and the one place that words a fault with the file's name and line. Not exported.
#pragma once

#include "StatementReaders.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace bill::detail {

// One read: where faults and progress go.
class ReadContext {
public:
    ReadContext(const QString& path, const ReadProgress& progress, const ReadLimits& limits, ReadResult& result);

    const QString& Path() const { return m_path; }
    const ReadLimits& Limits() const { return m_limits; }
    ReadResult& Result() { return m_result; }
    void SetTotal(qint64 total) { m_total = total; }
    qint64 Total() const { return m_total; }

    // Records the fault (Chinese text without the file's name; line 0: none) and returns false.
    bool Fail(int line, const QString& text);
    // Progress at `done` of the total, never going back; false (and 已取消 recorded) when the
    // caller cancels.
    bool Tick(qint64 done);
    // Progress of the parse after the read: the read counts as the first tenth.
    bool TickParse(double fraction) { return Tick(m_total / 10 + qint64(fraction * double(m_total - m_total / 10))); }
    // The row limit: false (fault recorded) when one more row would pass it.
    bool RoomForRow(int line);

private:
    QString m_path;
    QString m_name;
    const ReadProgress& m_progress;
    ReadLimits m_limits;
    ReadResult& m_result;
    qint64 m_total = 0;
    qint64 m_last = 0;
};

// The whole file within the size limit, read in pieces so that progress can cancel it.
bool ReadBoundedFile(ReadContext& ctx, QByteArray& bytes);

enum class TextEncoding { Auto, Utf8, Gb18030, Utf16 };

// The encoding a mapping names (UTF-8, GB18030, GBK, GB2312); nullopt for one not known.
std::optional<TextEncoding> EncodingFromName(const QString& name);

// Decodes the bytes (a BOM wins over `encoding`; Auto takes UTF-8 when the bytes are valid UTF-8,
// else GB18030). A fault names the line of the first byte that fits no encoding tried.
bool DecodeText(ReadContext& ctx, const QByteArray& bytes, TextEncoding encoding, QString& text);

// The first line (1-based) of the bytes that is not valid text in the encoding; 0 when all are.
int FirstBadUtf8Line(const QByteArray& bytes);
int FirstBadGb18030Line(const QByteArray& bytes);

// CSV records over decoded text: quoted fields ("" inside), separators and line breaks inside
// quotes, CR, LF or CRLF line ends. Each record knows the line it began on.
class CsvRecords {
public:
    enum Status { Record, End, Unclosed };
    CsvRecords(QStringView text, QChar separator) : m_text(text), m_sep(separator) {}
    Status Next(QStringList& fields, int& line);
    qsizetype Position() const { return m_pos; }
    qsizetype Size() const { return m_text.size(); }

private:
    QStringView m_text;
    QChar m_sep;
    qsizetype m_pos = 0;
    int m_line = 1;
};

// An amount in hundredths: optional sign, "¥"/"￥", thousands separators in groups of three, at most
// two decimals (more only when they are zeros). nullopt when the text is not such an amount.
std::optional<std::int64_t> ParseAmount(QStringView text);

// The local date and time as written, the same instant QDateTime(date, time) gives. The offsets it
// keeps in mind are forgotten at the start of every read (ReadContext does it).
QDateTime LocalDateTime(const QDate& date, const QTime& time);
void ForgetLocalOffsets();

// A date with an optional time: yyyy-M-d, yyyy/M/d, yyyy.M.d or yyyyMMdd, then H:mm[:ss].
enum class DateParse { Ok, NotADate, NoSuchDate };
DateParse ParseDateTime(QStringView text, QDateTime& when);

// A date in the mapping's own Qt format; on failure tells whether the date merely does not exist.
DateParse ParseDateTimeFormat(const QString& text, const QString& format, QDateTime& when);

// The messages each reader words alike.
QString AmountFault(const QString& text);
QString DateFault(DateParse parse, const QString& text);

}  // namespace bill::detail
