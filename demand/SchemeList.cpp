#include "SchemeList.h"

#include "Profile.h"
#include "Schema.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {
const QString kMarker = QStringLiteral("@enc:");
const QString kMain = QStringLiteral("Main");
constexpr int kMaxText = 254;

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
    const int sum = ProfileGetInt(path, kMain, QStringLiteral("Sum"), 0);
    for (int i = 0; i < sum; ++i) {
        const QString sec = Section(i);
        if (ProfileGetInt(path, sec, QStringLiteral("Exist"), 0) == 0)
            continue;
        // Marker text is never quoted, so the raw read gives exactly what was written.
        const QString missing = QStringLiteral("\x01missing");
        QString caption = ProfileGetString(path, sec, QStringLiteral("Caption"), missing);
        caption = caption == missing ? missingCaption : DecodeSchemeListValue(caption);
        QString file = DecodeSchemeListValue(ProfileGetString(path, sec, QStringLiteral("Path"), QString()));
        caption.truncate(kMaxText);
        file.truncate(kMaxText);
        items.push_back({file, caption});
    }
    return items;
}

bool WriteSchemeList(const QString& path, const std::vector<const SchemeItem*>& items, QString* error)
{
    // Without its folder every write would fail and the user's list would silently vanish.
    const QString dir = QFileInfo(path).absolutePath();
    bool ok = QDir().mkpath(dir);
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
