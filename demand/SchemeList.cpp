/*
 * Keeps the list of query schemes in a profile file, with one Main section holding the count and
 * numbered sections each holding a caption and a path. Captions and paths pass through an encoder
 * on the way out and its inverse on the way in, so text that an INI line could not carry survives
 * the round trip. Reading and writing share the section naming and the marker, so a change to
 * either must suit both directions.
 */
#include "SchemeList.h"

#include "Profile.h"
#include "Schema.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <set>

namespace {
const QString kMarker = QStringLiteral("@enc:");
const QString kMain = QStringLiteral("Main");
constexpr int kMaxText = 254;

// The marker prefix is itself a reason to encode; otherwise a plain value starting with it would
// be decoded on reading. Empty text returns early because front() and back() need a character.
bool NeedsEncoding(const QString& v)
{
    if (v.isEmpty())
        return false;
    for (const QChar c : v)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return true;
    const QChar first = v.front(), last = v.back();
    return first == QLatin1Char('=') || first.isSpace() || last.isSpace() || first == QLatin1Char('"')
        || first == QLatin1Char('\'') || last == QLatin1Char('"') || last == QLatin1Char('\'')
        || first == QLatin1Char(';') || first == QLatin1Char('[') || v.startsWith(kMarker);
}

QString Section(int i) { return QString::asprintf("No%d", i); }
}  // namespace

QString EncodeSchemeListValue(const QString& value)
{
    if (!NeedsEncoding(value))
        return value;
    // Percent encoding leaves pure ASCII on one line: "=a" is stored as "@enc:%3Da".
    return kMarker + QString::fromLatin1(value.toUtf8().toPercentEncoding());
}

QString DecodeSchemeListValue(const QString& stored)
{
    if (!stored.startsWith(kMarker))
        return stored;
    return QString::fromUtf8(QByteArray::fromPercentEncoding(stored.mid(kMarker.size()).toLatin1()));
}

QString SchemeListFilePath(const QString& hostDir, const QString& databaseId)
{
    QString dir = hostDir;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir + QStringLiteral("Data/") + SanitizeFileNamePart(databaseId) + QStringLiteral(".dpr");
}

std::vector<SchemeItem> ReadSchemeList(const QString& path, const QString& missingCaption)
{
    std::vector<SchemeItem> items;
    // Read once, bounded (a device or pipe in its place reads as an empty list).
    const ProfileSnapshot list(path);
    // Only the entry sections the file holds can be listed (a missing one has no "Exist"), so
    // those are walked in index order, whatever "Sum" claims.
    static const QRegularExpression entry(QStringLiteral("^No(0|[1-9][0-9]{0,9})$"), QRegularExpression::CaseInsensitiveOption);
    std::set<qint64> indexes;
    // The set drops section names differing only in case and sorts by number, so No2 comes before
    // No10.
    for (const QString& name : list.Sections()) {
        const QRegularExpressionMatch m = entry.match(name);
        if (m.hasMatch())
            indexes.insert(m.captured(1).toLongLong());
    }
    const qint64 sum = list.GetInt(kMain, QStringLiteral("Sum"), 0);
    for (const qint64 i : indexes) {
        // Indexes ascend, so the first one at or past Sum ends the walk. With Sum 3 and sections
        // 0, 2 and 7, only 0 and 2 are considered.
        if (i >= sum)
            break;
        const QString sec = Section(int(i));
        if (list.GetInt(sec, QStringLiteral("Exist"), 0) == 0)
            continue;
        // Marker text is never quoted, so the raw read gives exactly what was written.
        const QString missing = QStringLiteral("\x01missing");
        QString caption = list.GetString(sec, QStringLiteral("Caption"), missing);
        // The sentinel separates an absent caption, which gets the fallback, from one stored
        // empty, which stays empty.
        caption = caption == missing ? missingCaption : DecodeSchemeListValue(caption);
        QString file = DecodeSchemeListValue(list.GetString(sec, QStringLiteral("Path"), QString()));
        // Cut only after decoding, so a percent escape is never split.
        caption.truncate(kMaxText);
        file.truncate(kMaxText);
        items.push_back({file, caption});
    }
    return items;
}

bool SameSchemeFile(const QString& a, const QString& b)
{
    const QFileInfo fa(a), fb(b);
    if (fa.absoluteFilePath() == fb.absoluteFilePath())
        return true;
    // Resolves links and needs the file to exist; two missing files both give an empty path, which
    // must not count as a match.
    const QString ca = fa.canonicalFilePath();
    return !ca.isEmpty() && ca == fb.canonicalFilePath();
}

bool WriteSchemeList(const QString& path, const std::vector<const SchemeItem*>& items, QString* error)
{
    // Without its folder every write would fail and the user's list would silently vanish.
    const QString dir = QFileInfo(path).absolutePath();
    bool ok = QDir().mkpath(dir);
    // Sections left over from a longer list are not removed here; the lower Sum hides them from
    // the reader.
    ok = ok && ProfileWriteInt(path, kMain, QStringLiteral("Sum"), int(items.size()));
    for (std::size_t i = 0; ok && i < items.size(); ++i) {
        const QString sec = Section(int(i));
        ok = ProfileWriteString(path, sec, QStringLiteral("Exist"), QStringLiteral("1"))
            && ProfileWriteString(path, sec, QStringLiteral("Caption"), EncodeSchemeListValue(items[i]->sCaption))
            && ProfileWriteString(path, sec, QStringLiteral("Path"), EncodeSchemeListValue(items[i]->sPath));
    }
    if (!ok && error)
        *error = QStringLiteral("无法保存查询方案列表“%1”，本次对列表的修改在下次打开时将不会出现。")
                     .arg(QDir::toNativeSeparators(path));
    return ok;
}
