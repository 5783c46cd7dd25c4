/*
 * Holds the result of a statement in memory and lets the caller walk it, read it by field name and
 * write single rows back. Cells lie row after row in m_cells, with their kinds in m_kinds and text
 * bytes in m_arena, so every read goes from m_pos and a column index to one cell. Open comes
 * first; the PutCollect overloads and PutNull change the cells and note the columns in m_dirty,
 * and Update turns those into an INSERT after AddNew or an UPDATE otherwise. UPDATE and DELETE
 * find their row by its nID value.
 */
#include "Recordset.h"

#include "Connection.h"
#include "DbError.h"
#include "Statement.h"
#include "ValueConversion.h"

#include <cstring>
#include <strings.h>

namespace {
// The first FROM outside parentheses names the table that writes go to.
QString TableOfStatement(const QString& sql)
{
    // In "SELECT (SELECT MAX(a) FROM t1) FROM t2" the first FROM is met at depth 1 and passed
    // over, the second at depth 0 gives "t2". A doubled quote inside a literal closes and reopens
    // it, so the state stays right.
    int depth = 0;
    bool quote = false;
    const int n = sql.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (quote) {
            if (c == QLatin1Char('\''))
                quote = false;
            continue;
        }
        if (c == QLatin1Char('\'')) { quote = true; continue; }
        if (c == QLatin1Char('(')) { ++depth; continue; }
        if (c == QLatin1Char(')')) { --depth; continue; }
        // The characters on both sides are checked so that a longer word holding these letters,
        // such as DATEFROM, does not match.
        if (depth == 0 && i + 4 <= n && sql.mid(i, 4).compare(QLatin1String("FROM"), Qt::CaseInsensitive) == 0
            && (i == 0 || !sql[i - 1].isLetterOrNumber()) && (i + 4 == n || !sql[i + 4].isLetterOrNumber())) {
            int j = i + 4;
            while (j < n && (sql[j].isSpace() || sql[j] == QLatin1Char('(')))
                ++j;
            bool bracket = j < n && sql[j] == QLatin1Char('[');
            if (bracket)
                ++j;
            int k = j;
            while (k < n && (sql[k].isLetterOrNumber() || sql[k] == QLatin1Char('_')))
                ++k;
            return sql.mid(j, k - j);
        }
    }
    // An empty name makes Update and Delete refuse; reading is not affected.
    return QString();
}

QString QuoteIdent(const QString& id)
{
    // Inner quotes are doubled, so a"b becomes "a""b" and stays one identifier.
    QString s = id;
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}
}  // namespace

Recordset::Recordset() = default;
Recordset::~Recordset() = default;

void Recordset::Open(const QString& sql, Connection* connection)
{
    // An open recordset must be closed before it takes another statement.
    if (m_open)
        throw DbError(ADO_E_OBJECTOPEN, QStringLiteral("对象打开时，不允许操作。"));
    if (!connection)
        throw DbError(ADO_E_OPERATIONNOTALLOWED, QStringLiteral("没有打开的数据库连接。"));
    // Built before the old contents are cleared, since IsReadOnly has to be asked first:
    // BeforeWrite is called only for a statement that writes, and before Fetch.
    Statement statement(*connection, sql);
    if (connection->m_beforeWrite && !statement.IsReadOnly())
        connection->BeforeWrite();
    m_names.clear();
    m_lowerNames.clear();
    m_cells.clear();
    m_kinds.clear();
    m_arena.clear();
    m_deleted.clear();
    m_dirty.clear();
    m_rowCount = 0;
    Fetch(statement);
    m_conn = connection;
    m_table = TableOfStatement(sql);
    m_pos = 0;
    m_adding = false;
    // Set only after Fetch has returned, so a failure there leaves the recordset closed.
    m_open = true;
    for (auto& n0 : m_lastName)
        n0 = nullptr;  // indexes belong to the previous statement's columns
}

void Recordset::Close()
{
    if (!m_open)
        throw DbError(ADO_E_OPERATIONNOTALLOWED, QStringLiteral("记录集没有打开。"));
    m_open = false;
    m_conn = nullptr;
    m_cells.clear();
    m_kinds.clear();
    m_arena.clear();
    // clear() alone keeps the capacity; this asks for the memory of a large result to be given
    // back.
    m_arena.shrink_to_fit();
    m_deleted.clear();
    m_dirty.clear();
    m_rowCount = 0;
    m_pos = 0;
    m_adding = false;
}

bool Recordset::IsEOF() const
{
    if (!m_open)
        throw DbError(ADO_E_OPERATIONNOTALLOWED, QStringLiteral("记录集没有打开。"));
    return m_pos >= m_rowCount;
}

bool Recordset::IsBOF() const
{
    // Tells only whether there are no rows, not where the position is. Deleted rows still count,
    // and a closed recordset gives true because Close sets the count to 0.
    return m_rowCount == 0;
}

void Recordset::MoveNext()
{
    if (IsEOF())
        throw DbError(ADO_E_NOCURRENTRECORD, QStringLiteral("已到记录集末尾。"));
    // Moving does not write: columns set without an Update are no longer pending.
    m_dirty.clear();
    m_adding = false;
    // Skips rows flagged by Delete: with rows 0 to 2 and row 1 deleted, a move from 0 passes 1 and
    // stops at 2. An empty m_deleted means no row was deleted, and the range test comes first to
    // keep the index valid.
    do {
        ++m_pos;
    } while (m_pos < m_rowCount && !m_deleted.empty() && m_deleted[m_pos]);
}

void Recordset::MoveFirst()
{
    if (!m_open)
        throw DbError(ADO_E_OPERATIONNOTALLOWED, QStringLiteral("记录集没有打开。"));
    m_dirty.clear();
    m_adding = false;
    m_pos = 0;
    // If every row is deleted this ends at m_rowCount, which IsEOF reports as the end.
    while (m_pos < m_rowCount && !m_deleted.empty() && m_deleted[m_pos])
        ++m_pos;
}

QString Recordset::FieldName(int index) const
{
    return QString::fromStdString(m_names.at(std::size_t(index)));
}

// Literals sit a few bytes apart: the low bits tell them apart.
inline int Recordset::NameSlot(const char* name)
{
    static_assert((kNameSlots & (kNameSlots - 1)) == 0, "a power of two");
    const std::uintptr_t p = reinterpret_cast<std::uintptr_t>(name);
    // The mask works as a remainder only because the slot count is a power of two. With 16 slots,
    // address 0x1043 gives 0x1043 ^ 0x41 = 0x1002, so slot 2. Two names may share a slot; the
    // later lookup then replaces the earlier one.
    return int((p ^ (p >> 6)) & std::uintptr_t(kNameSlots - 1));
}

// A hit is confirmed against the text kept with it: the pointer may since hold another text.
inline int Recordset::FieldIndex(const char* name) const
{
    const int slot = NameSlot(name);
    if (m_lastName[slot] == name && std::strcmp(m_lastText[slot], name) == 0)
        return m_lastIndex[slot];
    return LookUpField(name);
}

int Recordset::LookUpField(const char* name) const
{
    const int slot = NameSlot(name);
    // Case is ignored, and of several columns with the same name the first is taken.
    for (std::size_t c = 0; c < m_lowerNames.size(); ++c) {
        if (strcasecmp(m_lowerNames[c].c_str(), name) == 0) {
            const std::size_t len = std::strlen(name);
            // A name too long to keep is looked up each time.
            m_lastName[slot] = len < kKeptName ? name : nullptr;
            // The length is below kKeptName, so the copy with its closing zero fits.
            if (len < kKeptName)
                std::memcpy(m_lastText[slot], name, len + 1);
            m_lastIndex[slot] = int(c);
            return int(c);
        }
    }
    throw DbError(ADO_E_ITEMNOTFOUND, QStringLiteral("记录集中没有字段“%1”。").arg(FieldText(name)));
}

inline void Recordset::RequireCurrent() const
{
    if (!m_open)
        throw DbError(ADO_E_OPERATIONNOTALLOWED, QStringLiteral("记录集没有打开。"));
    // A row just deleted stays at m_pos but is no longer current: reads and writes throw until the
    // position moves.
    if (m_pos >= m_rowCount || (!m_deleted.empty() && m_deleted[m_pos]))
        throw DbError(ADO_E_NOCURRENTRECORD, QStringLiteral("没有当前记录。"));
}

inline const Recordset::Cell& Recordset::CellAt(int col, Kind& kind) const
{
    // Row-major index: with 3 columns, row 2 and column 1 give 2 * 3 + 1 = 7. Nothing is checked
    // here, so RequireCurrent must have passed before.
    const std::size_t idx = m_pos * m_names.size() + std::size_t(col);
    kind = m_kinds[idx];
    return m_cells[idx];
}

QString Recordset::TextOf(const Cell& c) const
{
    // Decoding makes a separate QString, which stays valid when the arena grows or is cleared.
    return QString::fromUtf8(m_arena.data() + c.t.off, qsizetype(c.t.len));
}

// Reads a cell of the current row as a value for the shared conversions.
struct RecordsetAccess {
    // For text the result points into m_arena without a copy, so it must be used before the next
    // SetCell or Close, which may move or free those bytes. A null cell keeps the kind Null set at
    // the start.
    static ValueRef Value(const Recordset& rs, const char* name)
    {
        rs.RequireCurrent();
        Recordset::Kind k;
        const Recordset::Cell& c = rs.CellAt(rs.FieldIndex(name), k);
        ValueRef v{ValueRef::Null};
        switch (k) {
        case Recordset::KInt: v.kind = ValueRef::Int; v.i = c.i; break;
        case Recordset::KReal: v.kind = ValueRef::Real; v.d = c.d; break;
        case Recordset::KText:
            v.kind = ValueRef::Text;
            v.text = rs.m_arena.data() + c.t.off;
            v.len = c.t.len;
            break;
        case Recordset::KNull: break;
        }
        return v;
    }
};

#define PV_VALUE(name) RecordsetAccess::Value(*this, name)

std::int64_t Recordset::ToInteger(const char* name, std::int64_t lo, std::int64_t hi, const char* what) const
{
    return ConvertInteger(PV_VALUE(name), name, lo, hi, what);
}

// The common case first: a stored value of the type asked for. Anything else goes through the
// variant rules.
std::int32_t Recordset::GetLong(const char* name) const
{
    RequireCurrent();
    Kind k;
    const Cell& c = CellAt(FieldIndex(name), k);
    // The range is tested before the cast, which would otherwise cut a 64-bit value silently. An
    // integer out of range goes to ConvertInteger along with the other kinds.
    if (k == KInt && c.i >= INT32_MIN && c.i <= INT32_MAX)
        return std::int32_t(c.i);
    return std::int32_t(ToInteger(name, INT32_MIN, INT32_MAX, "长整数"));
}

std::int16_t Recordset::GetShort(const char* name) const
{
    RequireCurrent();
    Kind k;
    const Cell& c = CellAt(FieldIndex(name), k);
    // A stored 40000 is above 32767, so it takes the path through ToInteger with the bounds of a
    // short.
    if (k == KInt && c.i >= INT16_MIN && c.i <= INT16_MAX)
        return std::int16_t(c.i);
    return std::int16_t(ToInteger(name, INT16_MIN, INT16_MAX, "短整数"));
}

std::uint8_t Recordset::GetByte(const char* name) const
{
    RequireCurrent();
    Kind k;
    const Cell& c = CellAt(FieldIndex(name), k);
    if (k == KInt && c.i >= 0 && c.i <= 255)
        return std::uint8_t(c.i);
    return std::uint8_t(ToInteger(name, 0, 255, "字节"));
}

double Recordset::GetDouble(const char* name) const
{
    RequireCurrent();
    Kind k;
    const Cell& c = CellAt(FieldIndex(name), k);
    // An integer cell is not read through c.d; it goes to ConvertDouble, which gets it as
    // ValueRef::Int.
    if (k == KReal)
        return c.d;
    return ConvertDouble(PV_VALUE(name), name);
}

bool Recordset::GetBool(const char* name) const
{
    return ConvertBool(PV_VALUE(name), name);
}

QString Recordset::GetText(const char* name, bool mayBeNull) const
{
    RequireCurrent();
    Kind k;
    const Cell& c = CellAt(FieldIndex(name), k);
    if (k == KText)
        return TextOf(c);
    // A null gives a null QString only when the caller allows it; otherwise ConvertText decides.
    if (k == KNull && mayBeNull)
        return QString();
    return ConvertText(PV_VALUE(name), name, mayBeNull);
}

QDateTime Recordset::GetDateTime(const char* name) const
{
    return ConvertDateTime(PV_VALUE(name), name);
}

QDate Recordset::GetDate(const char* name) const
{
    return ConvertDate(PV_VALUE(name), name);
}

bool Recordset::IsNull(const char* name) const
{
    RequireCurrent();
    Kind k;
    CellAt(FieldIndex(name), k);
    return k == KNull;
}

QVariant Recordset::GetValue(const char* name) const
{
    return ConvertVariant(PV_VALUE(name));
}

#undef PV_VALUE

void Recordset::SetCell(int col, Kind kind, const Cell& cell, const QString* text)
{
    // Changes only the copy in memory, so the getters see the new value at once while the database
    // waits for Update. text is read only for KText and may be null for the other kinds.
    RequireCurrent();
    const std::size_t idx = m_pos * m_names.size() + std::size_t(col);
    Cell c = cell;
    if (kind == KText) {
        const QByteArray b = text->toUtf8();
        // New text goes to the end of the arena and the old bytes stay unused until Close or Open.
        // With 10 bytes stored, "xyz" gets offset 10 and length 3, and the arena grows to 13. The
        // offset must be taken before the append.
        c.t.off = std::uint32_t(m_arena.size());
        c.t.len = std::uint32_t(b.size());
        m_arena.append(b.constData(), std::size_t(b.size()));
    }
    m_cells[idx] = c;
    m_kinds[idx] = kind;
    // Each column is listed once, however often it is set, because Update names every entry in its
    // SQL. The order is that of the first setting.
    for (int d : m_dirty)
        if (d == col)
            return;
    m_dirty.push_back(col);
}

void Recordset::PutCollect(const char* name, std::int32_t value)
{
    Cell c;
    c.i = value;
    SetCell(FieldIndex(name), KInt, c, nullptr);
}

void Recordset::PutCollect(const char* name, std::int16_t value)
{
    // The narrower integers widen to 32 bits, so all of them end up as KInt cells.
    PutCollect(name, std::int32_t(value));
}

void Recordset::PutCollect(const char* name, std::uint8_t value)
{
    PutCollect(name, std::int32_t(value));
}

void Recordset::PutCollect(const char* name, double value)
{
    Cell c;
    c.d = value;
    SetCell(FieldIndex(name), KReal, c, nullptr);
}

void Recordset::PutCollect(const char* name, const QString& value)
{
    Cell c;
    c.i = 0;
    // An empty string is stored as text of length 0, not as null; PutNull is the way to store
    // null.
    SetCell(FieldIndex(name), KText, c, &value);
}

void Recordset::PutNull(const char* name)
{
    Cell c;
    c.i = 0;
    SetCell(FieldIndex(name), KNull, c, nullptr);
}

void Recordset::AddNew()
{
    if (!m_open)
        throw DbError(ADO_E_OPERATIONNOTALLOWED, QStringLiteral("记录集没有打开。"));
    Cell empty;
    empty.i = 0;
    // The row is appended at the end of the cells, which fits the row-major index because m_pos
    // becomes the old row count, the last row. The cells start as null, and nothing reaches the
    // database before Update.
    for (std::size_t c = 0; c < m_names.size(); ++c) {
        m_cells.push_back(empty);
        m_kinds.push_back(KNull);
    }
    // Once in use, m_deleted must hold one flag for each row.
    if (!m_deleted.empty())
        m_deleted.push_back(false);
    m_pos = m_rowCount++;
    m_dirty.clear();
    m_adding = true;
}

void Recordset::Update()
{
    RequireCurrent();
    if (m_table.isEmpty())
        throw DbError(ADO_E_OPERATIONNOTALLOWED, QStringLiteral("这个查询不能写回数据库。"));
    const std::size_t base = m_pos * m_names.size();
    // Parameters count from 1, while columns and cells count from 0.
    auto bind = [&](Statement& statement, int param, int col) { BindCell(statement, param, base + std::size_t(col)); };
    if (m_adding) {
        // Only the columns that were set are named, so the database fills in its defaults for the
        // others; in memory those stay null. With just sName set on table T this gives INSERT INTO
        // "T" ("sName") VALUES (?).
        QString cols, params;
        for (std::size_t i = 0; i < m_dirty.size(); ++i) {
            if (i) {
                cols += QLatin1Char(',');
                params += QLatin1Char(',');
            }
            cols += QuoteIdent(QString::fromStdString(m_names[std::size_t(m_dirty[i])]));
            params += QLatin1Char('?');
        }
        // An empty column list is not valid SQL, so a row with nothing set takes the DEFAULT
        // VALUES form.
        const QString sql = m_dirty.empty()
            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(QuoteIdent(m_table))
            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(QuoteIdent(m_table), cols, params);
        Statement statement(*m_conn, sql);
        for (std::size_t i = 0; i < m_dirty.size(); ++i)
            bind(statement, int(i) + 1, m_dirty[i]);
        statement.Run();
        // Asked right after the insert, before another one on the connection can change it. Stored
        // in the nID cell, it lets a later Update or Delete find the new row.
        const std::int64_t id = m_conn->LastInsertRowId();
        for (std::size_t c = 0; c < m_lowerNames.size(); ++c) {
            if (m_lowerNames[c] == "nid") {
                m_cells[base + c].i = id;
                m_kinds[base + c] = KInt;
            }
        }
        // From here on the row counts as an existing one, and the next Update takes the UPDATE
        // path.
        m_adding = false;
        m_dirty.clear();
        return;
    }
    if (m_dirty.empty())
        return;
    int idCol = -1;
    for (std::size_t c = 0; c < m_lowerNames.size(); ++c)
        if (m_lowerNames[c] == "nid")
            idCol = int(c);
    // Without an integer nID in the result the WHERE clause could not pick out this row, so the
    // write is refused.
    if (idCol < 0 || m_kinds[base + std::size_t(idCol)] != KInt)
        throw DbError(ADO_E_OPERATIONNOTALLOWED, QStringLiteral("没有 nID 字段，不能写回这一行。"));
    QString sets;
    for (std::size_t i = 0; i < m_dirty.size(); ++i) {
        if (i)
            sets += QLatin1Char(',');
        sets += QuoteIdent(QString::fromStdString(m_names[std::size_t(m_dirty[i])])) + QLatin1String("=?");
    }
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE nID=?").arg(QuoteIdent(m_table), sets);
    Statement statement(*m_conn, sql);
    for (std::size_t i = 0; i < m_dirty.size(); ++i)
        bind(statement, int(i) + 1, m_dirty[i]);
    // The row's nID follows the values: with two columns set, they are parameters 1 and 2 and nID
    // is 3.
    statement.BindAt(int(m_dirty.size()) + 1, m_cells[base + std::size_t(idCol)].i);
    // No row matched. The throw comes before m_dirty is cleared, so the columns remain pending.
    if (statement.Run() == 0)
        throw DbError(E_FAIL, QStringLiteral("要更新的行已不存在。"));
    m_dirty.clear();
}

void Recordset::Delete()
{
    RequireCurrent();
    if (m_table.isEmpty())
        throw DbError(ADO_E_OPERATIONNOTALLOWED, QStringLiteral("这个查询不能写回数据库。"));
    const std::size_t base = m_pos * m_names.size();
    int idCol = -1;
    for (std::size_t c = 0; c < m_lowerNames.size(); ++c)
        if (m_lowerNames[c] == "nid")
            idCol = int(c);
    // This also refuses a row from AddNew that has no nID yet, since its cell is still null.
    if (idCol < 0 || m_kinds[base + std::size_t(idCol)] != KInt)
        throw DbError(ADO_E_OPERATIONNOTALLOWED, QStringLiteral("没有 nID 字段，不能删除这一行。"));
    Statement statement(*m_conn, QStringLiteral("DELETE FROM %1 WHERE nID=?").arg(QuoteIdent(m_table)));
    statement.BindAt(1, m_cells[base + std::size_t(idCol)].i);
    statement.Run();
    // The flags are made at the first deletion, so a recordset that deletes nothing carries none.
    if (m_deleted.empty())
        m_deleted.assign(m_rowCount, false);
    // The cells stay where they are, which keeps the index of every other row. The position does
    // not move either: the caller goes on with MoveNext.
    m_deleted[m_pos] = true;
    m_dirty.clear();
}
