/*
 * Reads and writes settings files made of sections and key=value lines, locates the program's
 * folders and words write failures. ParseIni keeps each line's text beside its parsed name and
 * value, so readers match on the parsed part while the writer puts untouched lines back. The
 * ProfileGet functions read the file anew at each call; a ProfileSnapshot reads it once and
 * answers from an index by the same first-match rule. Failed writes reach the installed handler
 * through WriteFailed. The folder overrides and that handler are process-wide and have no lock.
 */
#include "Profile.h"

#include "BoundedRead.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStringList>
#include <cerrno>
#include <climits>
#include <cstring>
#include <unistd.h>
#include <utility>

namespace {
// Only raw is written back; the other fields serve matching, so a line the writer adds sets raw
// alone.
struct IniLine {
    QString raw;
    enum Kind { Other, Section, Key } kind = Other;
    QString name;   // section or key name, trimmed
    QString value;  // for keys, trimmed
};

QList<IniLine> ParseIni(const QByteArray& data, bool* crlf)
{
    QList<IniLine> lines;
    const QString text = QString::fromUtf8(data);
    if (crlf)
        *crlf = text.contains(QLatin1String("\r\n"));
    // A closing line break leaves an empty last piece; kept, it would add a blank line at every
    // rewrite.
    QStringList raw = text.split(QLatin1Char('\n'));
    if (!raw.isEmpty() && raw.last().isEmpty())
        raw.removeLast();
    for (QString r : raw) {
        if (r.endsWith(QLatin1Char('\r')))
            r.chop(1);
        IniLine l;
        l.raw = r;
        const QString t = r.trimmed();
        if (t.startsWith(QLatin1Char('[')) && t.contains(QLatin1Char(']'))) {
            // Text after the bracket is ignored for the name: "[Main] x" has its bracket at 5, so
            // four characters from 1 give "Main".
            l.kind = IniLine::Section;
            l.name = t.mid(1, t.indexOf(QLatin1Char(']')) - 1).trimmed();
        } else if (!t.startsWith(QLatin1Char(';')) && t.indexOf(QLatin1Char('=')) > 0) {
            // The first equals sign splits the line: "a = b=c" gives name "a" and value "b=c". A
            // line that starts with one is not a key.
            const qsizetype eq = t.indexOf(QLatin1Char('='));
            l.kind = IniLine::Key;
            l.name = t.left(eq).trimmed();
            l.value = t.mid(eq + 1).trimmed();
        }
        // Anything else (blank, comment, malformed) is kept as it is and never read.
        lines.push_back(l);
    }
    return lines;
}

// A settings file is read whole only when it is a regular file of a bounded size: a device or
// a pipe in its place would be read without end.
bool ReadProfileFile(const QString& path, QByteArray& data, QString* refusal = nullptr)
{
    QString error;
    if (ReadRegularFile(path, kProfileMaxBytes, data, error))
        return true;
    // A file that does not exist is no refusal, only one that is there and cannot be read.
    if (refusal && QFileInfo::exists(path))
        *refusal = error;
    return false;
}

bool FindValue(const QString& path, const QString& section, const QString& key, QString& value)
{
    QByteArray data;
    if (!ReadProfileFile(path, data))
        return false;
    const QList<IniLine> lines = ParseIni(data, nullptr);
    // Keys above the first section never match. A section name that comes again later in the file
    // reopens the search.
    bool inSection = false;
    for (const IniLine& l : lines) {
        if (l.kind == IniLine::Section)
            inSection = l.name.compare(section, Qt::CaseInsensitive) == 0;
        else if (inSection && l.kind == IniLine::Key && l.name.compare(key, Qt::CaseInsensitive) == 0) {
            value = l.value;
            return true;
        }
    }
    return false;
}

// Empty means no override. Held in a function, so that it is ready whenever another static
// initialiser asks.
QString& DirOverride()
{
    static QString dir;
    return dir;
}

QString& DataDirOverride()
{
    static QString dir;
    return dir;
}

ProfileWriteFailureHandler& FailureHandler()
{
    static ProfileWriteFailureHandler handler;
    return handler;
}

// Callers append a file name directly, hence the slash; an empty text stays empty because it
// stands for no override.
QString WithSlash(const QString& dir)
{
    return dir.isEmpty() || dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

// The result is false in every case, so a writer can report and fail in one return statement.
bool WriteFailed(const QString& path, int errorNumber, const QString& fallback)
{
    // Qt refuses a folder by itself, without a system error.
    if (errorNumber == 0 && QFileInfo(path).isDir())
        errorNumber = EISDIR;
    ReportWriteFailure(path, WriteFailureReason(errorNumber, fallback));
    return false;
}
}  // namespace

namespace {
// Reads an optional minus and the digits after it: "12px" gives 12, "-7" gives -7, and "abc", "+5"
// or an empty value gives 0.
int IntValue(const QString& v)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < v.size() && v[i] == QLatin1Char('-')) {
        negative = true;
        ++i;
    }
    long long acc = 0;
    for (; i < v.size() && v[i] >= QLatin1Char('0') && v[i] <= QLatin1Char('9'); ++i) {
        acc = acc * 10 + (v[i].unicode() - '0');
        // Capped at each digit, so acc never outgrows long long however many follow; a huge
        // negative number ends at -2147483647.
        if (acc > INT_MAX)
            acc = INT_MAX;  // saturate rather than wrap
    }
    return int(negative ? -acc : acc);
}

// Only a value from the file loses its quotes, one matching pair at most; the default is taken as
// it is. The length limit counts what is left after that, and a negative limit means none.
QString StringValue(QString v, bool found, const QString& defaultValue, int maxLength)
{
    if (!found)
        v = defaultValue;
    else if (v.size() >= 2 && ((v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"')))
                               || (v.startsWith(QLatin1Char('\'')) && v.endsWith(QLatin1Char('\'')))))
        v = v.mid(1, v.size() - 2);
    if (maxLength >= 0 && v.size() > maxLength)
        v.truncate(maxLength);
    return v;
}
}  // namespace

int ProfileGetInt(const QString& path, const QString& section, const QString& key, int defaultValue)
{
    QString v;
    // The default covers an absent key or unreadable file; a key whose value holds no number gives
    // 0.
    return FindValue(path, section, key, v) ? IntValue(v) : defaultValue;
}

std::optional<int> ProfileFindInt(const QString& path, const QString& section, const QString& key)
{
    QString v;
    // Tells a stored 0 from an absent key.
    return FindValue(path, section, key, v) ? std::optional<int>(IntValue(v)) : std::nullopt;
}

QString ProfileGetString(const QString& path, const QString& section, const QString& key,
                         const QString& defaultValue, int maxLength)
{
    QString v;
    const bool found = FindValue(path, section, key, v);
    return StringValue(v, found, defaultValue, maxLength);
}

// Section and key folded to one case, to the first value the file gives for them.
struct ProfileSnapshot::Index {
    QHash<QString, QString> values;
    // As spelled in the file, in its order, repeats included.
    QStringList sections;
};

ProfileSnapshot::ProfileSnapshot(const QString& path) : m_index(std::make_unique<Index>())
{
    QByteArray data;
    if (!ReadProfileFile(path, data, &m_refusal))
        return;
    QString section;
    // A flag of its own, since "[]" is a section whose name is empty.
    bool any = false;
    for (const IniLine& l : ParseIni(data, nullptr)) {
        if (l.kind == IniLine::Section) {
            section = l.name.toCaseFolded();
            m_index->sections.push_back(l.name);
            any = true;
        } else if (any && l.kind == IniLine::Key) {
            // The null character keeps the parts apart: without it section "ab" with key "c" would
            // equal section "a" with key "bc".
            const QString k = section + QChar(0) + l.name.toCaseFolded();
            if (!m_index->values.contains(k))  // the first in the file, as a single read finds it
                m_index->values.insert(k, l.value);
        }
    }
}

// Defined here, where Index is a complete type, as the unique_ptr needs to delete it.
ProfileSnapshot::~ProfileSnapshot() = default;

bool ProfileSnapshot::Find(const QString& section, const QString& key, QString& value) const
{
    const auto it = m_index->values.constFind(section.toCaseFolded() + QChar(0) + key.toCaseFolded());
    if (it == m_index->values.constEnd())
        return false;
    value = *it;
    return true;
}

int ProfileSnapshot::GetInt(const QString& section, const QString& key, int defaultValue) const
{
    QString v;
    return Find(section, key, v) ? IntValue(v) : defaultValue;
}

QString ProfileSnapshot::GetString(const QString& section, const QString& key, const QString& defaultValue,
                                   int maxLength) const
{
    QString v;
    const bool found = Find(section, key, v);
    return StringValue(v, found, defaultValue, maxLength);
}

QStringList ProfileSnapshot::Sections() const { return m_index->sections; }

bool ProfileWriteString(const QString& path, const QString& section, const QString& key, const QString& value)
{
    QByteArray data;
    {
        QFile f(path);
        if (f.exists()) {
            // An existing file that cannot be opened ends the write; going on with empty data
            // would replace all its settings with this one.
            errno = 0;
            if (!f.open(QIODevice::ReadOnly))
                return WriteFailed(path, errno, f.errorString());
            data = f.readAll();
        }
    }
    bool crlf = false;
    QList<IniLine> lines = ParseIni(data, &crlf);
    const QString newLine = key + QLatin1Char('=') + value;

    qsizetype sectionAt = -1, insertAt = -1;
    bool done = false;
    for (qsizetype i = 0; i < lines.size() && !done; ++i) {
        const IniLine& l = lines[i];
        if (l.kind == IniLine::Section) {
            // Only the first section of that name is changed, which is also the one readers reach
            // first.
            if (sectionAt >= 0)
                break;  // left our section without finding the key
            if (l.name.compare(section, Qt::CaseInsensitive) == 0) {
                sectionAt = i;
                insertAt = i + 1;
            }
        } else if (sectionAt >= 0 && l.kind == IniLine::Key) {
            if (l.name.compare(key, Qt::CaseInsensitive) == 0) {
                lines[i].raw = newLine;
                done = true;
            } else {
                // A new key goes after the section's last key, ahead of trailing blanks or
                // comments: in "[A]", "x=1", "", "[B]" it lands at index 2.
                insertAt = i + 1;
            }
        }
    }
    if (!done) {
        IniLine l;
        l.raw = newLine;
        if (sectionAt >= 0) {
            lines.insert(insertAt, l);
        } else {
            IniLine s;
            s.raw = QLatin1Char('[') + section + QLatin1Char(']');
            lines.push_back(s);
            lines.push_back(l);
        }
    }

    QByteArray out;
    // One CRLF anywhere in the file gives every line that ending.
    const QByteArray eol = crlf ? "\r\n" : "\n";
    for (const IniLine& l : lines)
        out += l.raw.toUtf8() + eol;
    // Written whole to a temporary file and renamed, so a failure never leaves half a file.
    QSaveFile f(path);
    // Cleared because Qt can fail without a system error, and an old number would then name the
    // wrong cause.
    errno = 0;
    if (!f.open(QIODevice::WriteOnly))
        return WriteFailed(path, errno, f.errorString());
    if (f.write(out) != out.size()) {
        // Saved first, as cancelling may change errno.
        const int e = errno;
        f.cancelWriting();
        return WriteFailed(path, e, f.errorString());
    }
    errno = 0;
    // The old file stays in place until this succeeds.
    if (!f.commit())
        return WriteFailed(path, errno, f.errorString());
    return true;
}

bool ProfileWriteInt(const QString& path, const QString& section, const QString& key, int value)
{
    return ProfileWriteString(path, section, key, QString::asprintf("%d", value));
}

QString ExecutableDirectory()
{
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return QDir::currentPath() + QLatin1Char('/');
    // readlink writes no closing null, so the length is passed along.
    const QString exe = QString::fromLocal8Bit(buf, n);
    // Keeps the last slash: "/opt/app/pv" gives "/opt/app/".
    QString dir = exe.left(exe.lastIndexOf(QLatin1Char('/')) + 1);
    return dir.isEmpty() ? QStringLiteral("/") : dir;
}

QString ProgramDirectory()
{
    return DirOverride().isEmpty() ? ExecutableDirectory() : DirOverride();
}

QString DataDirectory()
{
    return DataDirOverride().isEmpty() ? ProgramDirectory() + QStringLiteral("Data/") : DataDirOverride();
}

QString SettingsFilePath()
{
    return ProgramDirectory() + QStringLiteral("PVSet.ini");
}

void SetAppDirectories(const QString& dir, const QString& dataDir)
{
    DirOverride() = WithSlash(dir);
    // An empty dir resets both overrides; an empty dataDir alone falls back to Data/ under dir.
    DataDirOverride() = dir.isEmpty() ? QString() : WithSlash(dataDir);
}

void SetProgramDirectoryOverride(const QString& dir)
{
    SetAppDirectories(dir, QString());
}

ProfileWriteFailureHandler SetProfileWriteFailureHandler(ProfileWriteFailureHandler handler)
{
    // Hands back the previous handler, so a caller can restore it.
    return std::exchange(FailureHandler(), std::move(handler));
}

void ReportWriteFailure(const QString& path, const QString& reason)
{
    // With no handler set, the writer's false result is the only sign of the failure.
    if (FailureHandler())
        FailureHandler()(path, reason);
}

QString WriteFailureReason(int errorNumber, const QString& fallback)
{
    switch (errorNumber) {
    case EACCES:
    case EPERM: return QStringLiteral("没有写入的权限。");
    case EROFS: return QStringLiteral("所在的文件系统是只读的。");
    case ENOSPC:
    case EDQUOT: return QStringLiteral("磁盘空间不足。");
    case ENOENT: return QStringLiteral("所在的文件夹不存在。");
    case ENOTDIR: return QStringLiteral("路径中有一项不是文件夹。");
    case EISDIR: return QStringLiteral("同名的文件夹已经存在。");
    case EEXIST: return QStringLiteral("同名的文件已经存在。");
    default: break;
    }
    // Anything rarer keeps the system's own words.
    const QString detail = errorNumber != 0 ? QString::fromLocal8Bit(std::strerror(errorNumber)) : fallback;
    return detail.isEmpty() ? QStringLiteral("写入失败。") : QStringLiteral("写入失败（%1）。").arg(detail);
}

int ClampColumnWidth(int value, int maximum)
{
    // Tested first, so a value under 10 gives 10 even when maximum is smaller.
    if (value < 10)
        return 10;
    if (value > maximum)
        return maximum;
    return value;
}
