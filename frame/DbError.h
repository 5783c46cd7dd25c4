// The one error type of the data layer: a code and a description, as the failure report needs.
#pragma once

#include "pvframe_export.h"

#include <QString>
#include <cstdint>
#include <exception>
#include <string>

// The engine's generic error, for a refusal the data layer decides itself (not a file's fault).
constexpr std::uint32_t DB_E_ERROR = 1u;
// The engine's code for a file that cannot be opened or made (one that exists, say).
constexpr std::uint32_t DB_E_CANTOPEN = 14u;
// The engine's code for a write on a connection that may only read.
constexpr std::uint32_t DB_E_READONLY = 8u;
// The engine's code for the data layer used the wrong way (a transaction that is not open, say).
constexpr std::uint32_t DB_E_MISUSE = 21u;
// Codes that are not SQLite result codes: the variant-conversion failures, a missing field, an
// object closed or already open, and an unspecified failure.
constexpr std::uint32_t DISP_E_TYPEMISMATCH = 0x80020005u;
constexpr std::uint32_t DISP_E_OVERFLOW = 0x8002000Au;
constexpr std::uint32_t ADO_E_ITEMNOTFOUND = 0x800A0CC1u;
constexpr std::uint32_t ADO_E_NOCURRENTRECORD = 0x800A0BCDu;
constexpr std::uint32_t ADO_E_OPERATIONNOTALLOWED = 0x800A0E78u;
constexpr std::uint32_t ADO_E_OBJECTOPEN = 0x800A0E79u;
constexpr std::uint32_t E_FAIL = 0x80004005u;

class PVFRAME_EXPORT DbError : public std::exception {
public:
    DbError(std::uint32_t code, QString description);
    DbError(std::uint32_t code, QString description, QString sqlState);
    std::uint32_t code() const { return m_code; }
    const QString& description() const { return m_description; }
    // The server's SQLSTATE ("42703", …) when a server refused the statement; empty on a file.
    const QString& sqlState() const { return m_sqlState; }
    // Another connection holds the database (busy or locked): the work can be tried again later.
    bool IsBusy() const;
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    std::uint32_t m_code;
    QString m_description;
    QString m_sqlState;
    std::string m_what;
};

// A statement stopped by pv_long(x): a new value that no 32-bit long holds.
PVFRAME_EXPORT bool IsBeyondLong(const DbError& e);

// What an engine code says went wrong with the file, for a short reason in the user's words.
enum class DbFailure { Other, Locked, ReadOnly, NotADatabase, Corrupt, NoPermission };
PVFRAME_EXPORT DbFailure FailureKind(const DbError& e);

// The system's text for a code, or the fallbacks "IDispatch error #%d" / "Unknown error 0x%0lX".
PVFRAME_EXPORT QString SystemTextForCode(std::uint32_t code);
// "%s\r\n\r\n%s": system text, then the description.
PVFRAME_EXPORT QString FormatErrorReport(const DbError& e);

// The failure path of every module command: the report with the stop icon, then exit code 1.
[[noreturn]] PVFRAME_EXPORT void ReportErrorAndExit(const DbError& e);
// The ledger's form: the description alone, stop icon, exit code 1.
[[noreturn]] PVFRAME_EXPORT void ReportLedgerErrorAndExit(const QString& text);
