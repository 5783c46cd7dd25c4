/*
 * Carries a failure from its code to the text a user reads. Codes below 0x10000 are treated as
 * SQLite's, with the primary code in the low byte; larger ones are told apart by their full value.
 * The report functions join the system text and the description, or take a finished text, and all
 * end in ShowAndExit, which does not return.
 */
#include "DbError.h"

#include "Localization.h"
#include "UserPrompt.h"

#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>

DbError::DbError(std::uint32_t code, QString description)
    : m_code(code), m_description(std::move(description))
{
    // Built once here so that what() can hand out a pointer without allocating. Code 14 appears as
    // (0xe) after the description.
    m_what = QStringLiteral("%1 (0x%2)").arg(m_description).arg(m_code, 0, 16).toStdString();
}

DbError::DbError(std::uint32_t code, QString description, QString sqlState)
    : DbError(code, std::move(description))
{
    m_sqlState = std::move(sqlState);
}

DbFailure FailureKind(const DbError& e)
{
    // Has to come before the mask: E_FAIL, 0x80004005, ends in 05 and would otherwise pass for
    // SQLITE_BUSY.
    if (e.code() >= 0x10000u)
        return DbFailure::Other;
    // Extended codes keep their primary code in the low byte: 517 is 0x205, which gives 5,
    // SQLITE_BUSY.
    switch (e.code() & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return DbFailure::Locked;
    case SQLITE_READONLY: return DbFailure::ReadOnly;
    case SQLITE_NOTADB: return DbFailure::NotADatabase;
    case SQLITE_CORRUPT: return DbFailure::Corrupt;
    case SQLITE_PERM: return DbFailure::NoPermission;
    default: return DbFailure::Other;
    }
}

bool DbError::IsBusy() const
{
    const std::uint32_t primary = m_code & 0xFFu;
    return m_code <= 0xFFFFu && (primary == SQLITE_BUSY || primary == SQLITE_LOCKED);
}

QString SystemTextForCode(std::uint32_t code)
{
    switch (code) {
    case DISP_E_TYPEMISMATCH: return QStringLiteral("类型不匹配。");
    case DISP_E_OVERFLOW: return QStringLiteral("溢出。");
    case ADO_E_ITEMNOTFOUND: return QStringLiteral("在对应所需名称或序数的集合中，未找到项目。");
    case ADO_E_NOCURRENTRECORD: return QStringLiteral("BOF 或 EOF 中有一个是“真”，或者当前记录已被删除，所需的操作要求一个当前的记录。");
    case ADO_E_OPERATIONNOTALLOWED: return QStringLiteral("对象关闭时，不允许操作。");
    case ADO_E_OBJECTOPEN: return QStringLiteral("对象打开时，不允许操作。");
    case E_FAIL: return QStringLiteral("未指定的错误");
    default: break;
    }
    // SQLite's primary and extended codes all fit below 0x10000; they have a text of their own.
    if (code < 0x10000u) {
        const char* s = sqlite3_errstr(int(code));
        // SQLite answers this phrase for codes it does not know; those go on to the hexadecimal
        // fallback.
        if (s && QByteArray(s) != "unknown error")
            return QString::fromUtf8(s);
    }
    const std::uint32_t hi = code >> 16, lo = code & 0xFFFFu;
    // For example, 0x80040210 has the low half 0x210 and is reported as IDispatch error #16.
    if (hi == 0x8004u && lo > 0x200u)
        return QString::asprintf("IDispatch error #%d", int(lo - 0x200u));
    return QString::asprintf("Unknown error 0x%0lX", static_cast<unsigned long>(code));
}

QString FormatErrorReport(const DbError& e)
{
    return QString::asprintf("%s\r\n\r\n%s", SystemTextForCode(e.code()).toUtf8().constData(),
                             e.description().toUtf8().constData());
}

namespace {
[[noreturn]] void ShowAndExit(const QString& report)
{
    const QString text = LocalizeSystemPhrases(report);
    // Also on stderr: the command-line tools have no window, and a console keeps the reason.
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    // Flushed before the message box, which may keep the process waiting.
    std::fflush(stderr);
    if (HasUserResponder() || CanShowWindows())
        PVMessageBox(nullptr, text, MsgIcon::Stop, MsgButtons::Ok);
    // Exits without unwinding the stack, so destructors of the callers' local objects do not run.
    std::exit(1);
}
}  // namespace

void ReportErrorAndExit(const DbError& e)
{
    ShowAndExit(FormatErrorReport(e));
}

void ReportLedgerErrorAndExit(const QString& text)
{
    ShowAndExit(text);
}
