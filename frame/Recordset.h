// Recordset, one part of the data layer that Database.h gathers in one include.
#pragma once

#include "pvframe_export.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Connection;
class Statement;

// A static cursor: Open runs the statement to its end and keeps the rows, so writes made
// afterwards (through this object or any other) do not change what it shows.
class Recordset {
public:
    PVFRAME_EXPORT Recordset();
    PVFRAME_EXPORT ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    PVFRAME_EXPORT void Open(const QString& sql, Connection* connection);
    bool IsOpen() const { return m_open; }
    PVFRAME_EXPORT void Close();

    PVFRAME_EXPORT bool IsEOF() const;
    PVFRAME_EXPORT bool IsBOF() const;
    PVFRAME_EXPORT void MoveNext();
    PVFRAME_EXPORT void MoveFirst();
    int RecordCount() const { return int(m_rowCount); }
    int FieldCount() const { return int(m_names.size()); }
    PVFRAME_EXPORT QString FieldName(int index) const;

    // Typed reads by field name (case-insensitive). Values of another type are converted by
    // the variant rules; NULL, a value that does not convert and a value out of range throw.
    PVFRAME_EXPORT std::int32_t GetLong(const char* name) const;
    PVFRAME_EXPORT std::int16_t GetShort(const char* name) const;
    PVFRAME_EXPORT std::uint8_t GetByte(const char* name) const;
    PVFRAME_EXPORT double GetDouble(const char* name) const;
    PVFRAME_EXPORT bool GetBool(const char* name) const;
    // A NULL reads as "" only when mayBeNull says the field may be NULL; otherwise it throws.
    PVFRAME_EXPORT QString GetText(const char* name, bool mayBeNull = false) const;
    PVFRAME_EXPORT QDateTime GetDateTime(const char* name) const;
    QDate GetDate(const char* name) const { return GetDateTime(name).date(); }
    PVFRAME_EXPORT bool IsNull(const char* name) const;
    PVFRAME_EXPORT QVariant GetValue(const char* name) const;

    // Writes to the current row; Update sends the changed fields to the statement's table by nID.
    PVFRAME_EXPORT void PutCollect(const char* name, std::int32_t value);
    PVFRAME_EXPORT void PutCollect(const char* name, std::int16_t value);
    PVFRAME_EXPORT void PutCollect(const char* name, std::uint8_t value);
    PVFRAME_EXPORT void PutCollect(const char* name, double value);
    PVFRAME_EXPORT void PutCollect(const char* name, const QString& value);
    void PutCollect(const char* name, const char* value) { PutCollect(name, QString::fromUtf8(value)); }
    PVFRAME_EXPORT void PutNull(const char* name);
    // Starts a new row at the end; Update inserts it and nID becomes readable.
    PVFRAME_EXPORT void AddNew();
    PVFRAME_EXPORT void Update();
    // Deletes the current row from the table by nID.
    PVFRAME_EXPORT void Delete();

private:
    friend struct RecordsetAccess;
    friend struct ServerEngine;
    enum Kind : std::uint8_t { KNull, KInt, KReal, KText };
    struct Cell {
        union {
            std::int64_t i;
            double d;
            struct {
                std::uint32_t off;
                std::uint32_t len;
            } t;
        };
    };
    int FieldIndex(const char* name) const;
    void RequireCurrent() const;
    const Cell& CellAt(int col, Kind& kind) const;
    void SetCell(int col, Kind kind, const Cell& cell, const QString* text);
    QString TextOf(const Cell& c) const;
    std::int64_t ToInteger(const char* name, std::int64_t lo, std::int64_t hi, const char* what) const;
    // The engine's part of Open and Update: the column names and every row of the statement;
    // one cell of the current row bound to a parameter.
    void Fetch(Statement& statement);
    void BindCell(Statement& statement, int param, std::size_t idx) const;

    Connection* m_conn = nullptr;
    bool m_open = false;
    QString m_table;  // the one table named after FROM, for writes
    std::vector<std::string> m_names;
    std::vector<std::string> m_lowerNames;
    std::vector<Cell> m_cells;   // row-major
    std::vector<Kind> m_kinds;   // row-major
    std::string m_arena;         // UTF-8 text of every text cell
    std::size_t m_rowCount = 0;
    std::size_t m_pos = 0;
    std::vector<bool> m_deleted;
    std::vector<int> m_dirty;    // columns changed on the current row since the last Update
    bool m_adding = false;
    // Names looked up, hashed by pointer: field names are literals, so this is nearly always a hit.
    static constexpr int kNameSlots = 64;
    mutable const char* m_lastName[kNameSlots] = {};
    mutable int m_lastIndex[kNameSlots] = {};
};

using RecordsetPtr = std::shared_ptr<Recordset>;
