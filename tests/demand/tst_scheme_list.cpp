// The scheme list file: sections and keys, skipped entries, stale sections, encoded captions and paths, safe file name.
#include "Profile.h"
#include "SchemeList.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Passed to each ReadSchemeList call as the caption an entry gets when its Caption key is absent.
// Handing it in explicitly lets a test compare against the same text.
const QString kLost = QStringLiteral("<数据丢失>");

// Put and Get use the profile functions directly instead of the scheme list code. That lets a test
// build a file WriteSchemeList would not produce, and look at sections ReadSchemeList passes over.
// Googletest makes a new fixture object for each test, so each one starts with its own m_dir.
class SchemeListFile : public ::testing::Test {
protected:
    // Ends in a slash because the tests append names such as "Data/none.dpr" straight to it.
    QString Host() const { return m_dir.path() + QLatin1Char('/'); }
    QString ListPath() const { return SchemeListFilePath(Host(), QStringLiteral("DB-1")); }
    void Put(const char* section, const char* key, const QString& value)
    {
        ProfileWriteString(ListPath(), QString::fromLatin1(section), QString::fromLatin1(key), value);
    }
    QString Get(const char* section, const char* key) const
    {
        // The fallback "(none)" keeps an absent key distinguishable from one stored with an empty
        // value.
        return ProfileGetString(ListPath(), QString::fromLatin1(section), QString::fromLatin1(key), QStringLiteral("(none)"));
    }
    // The pointers refer to the elements of the caller's vector, so that vector must outlive the
    // result and must not be resized while the result is in use.
    static std::vector<const SchemeItem*> Ptrs(const std::vector<SchemeItem>& items)
    {
        std::vector<const SchemeItem*> p;
        for (const SchemeItem& i : items)
            p.push_back(&i);
        return p;
    }
    TestDir m_dir;
};

TEST_F(SchemeListFile, NamedAfterTheDatabaseInData)
{
    EXPECT_EQ(ListPath(), Host() + QStringLiteral("Data/DB-1.dpr"));
}

TEST_F(SchemeListFile, EntryWithExistZeroIsSkippedAndTheRewriteLeavesTheOldSection)
{
    // Put ignores the result of its write, so the folder is made first. WriteSchemeList needs no
    // such step, as a later test shows.
    QDir(Host()).mkpath(QStringLiteral("Data"));
    Put("Main", "Sum", QStringLiteral("3"));
    Put("No0", "Exist", QStringLiteral("1"));
    Put("No0", "Caption", QStringLiteral("一"));
    Put("No0", "Path", QStringLiteral("/s/1.dem"));
    // Caption and Path are filled in for this entry too, so only the Exist flag can be the reason
    // it is skipped.
    Put("No1", "Exist", QStringLiteral("0"));
    Put("No1", "Caption", QStringLiteral("二"));
    Put("No1", "Path", QStringLiteral("/s/2.dem"));
    Put("No2", "Exist", QStringLiteral("1"));
    Put("No2", "Caption", QStringLiteral("三"));
    Put("No2", "Path", QStringLiteral("/s/3.dem"));

    // Sum counts numbered sections, not live entries: with Sum=3, No0 to No2 are considered and
    // two items come back.
    const std::vector<SchemeItem> items = ReadSchemeList(ListPath(), kLost);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].sCaption, QStringLiteral("一"));
    EXPECT_EQ(items[1].sCaption, QStringLiteral("三"));
    EXPECT_EQ(items[1].sPath, QStringLiteral("/s/3.dem"));

    // Writing renumbers the items without gaps. The item read from No2 is now second and lands in
    // No1, whose Exist turns from 0 to 1, while Sum drops from 3 to 2.
    ASSERT_TRUE(WriteSchemeList(ListPath(), Ptrs(items), nullptr));
    EXPECT_EQ(Get("Main", "Sum"), QStringLiteral("2"));
    EXPECT_EQ(Get("No0", "Caption"), QStringLiteral("一"));
    EXPECT_EQ(Get("No1", "Exist"), QStringLiteral("1"));
    EXPECT_EQ(Get("No1", "Caption"), QStringLiteral("三"));
    EXPECT_EQ(Get("No1", "Path"), QStringLiteral("/s/3.dem"));
    EXPECT_EQ(Get("No2", "Caption"), QStringLiteral("三"));  // stale, ignored by the next read
    // With Sum=2 only No0 and No1 count. If the leftover No2 were read as well, the third caption
    // would appear twice.
    EXPECT_EQ(ReadSchemeList(ListPath(), kLost).size(), 2u);
}

TEST_F(SchemeListFile, MissingCaptionReadsAsDataLostAndMissingKeysAsDefaults)
{
    QDir(Host()).mkpath(QStringLiteral("Data"));
    Put("Main", "Sum", QStringLiteral("2"));
    Put("No0", "Exist", QStringLiteral("1"));
    Put("No0", "Path", QStringLiteral("/s/1.dem"));
    // No1 has no Exist at all: skipped.
    Put("No1", "Caption", QStringLiteral("x"));
    const std::vector<SchemeItem> items = ReadSchemeList(ListPath(), kLost);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].sCaption, kLost);
    EXPECT_EQ(items[0].sPath, QStringLiteral("/s/1.dem"));
    EXPECT_TRUE(ReadSchemeList(Host() + QStringLiteral("Data/none.dpr"), kLost).empty());
}

TEST_F(SchemeListFile, EveryCaptionAndPathReadsBackAsWritten)
{
    // Each text holds something a line-based key file could misread: a line break, a section
    // header, a comment sign, outer quotes or spaces, or a prefix resembling an encoding mark. The
    // last one is a null string, which must come back as empty and not as kLost.
    const QString cases[] = {
        QStringLiteral("plain 方案"),
        QStringLiteral("two\nlines"),
        QStringLiteral("cr\r\nlf"),
        QStringLiteral("=starts with equals"),
        QStringLiteral("key=value inside"),
        QStringLiteral("  padded  "),
        QStringLiteral("\"quoted\""),
        QStringLiteral("'single'"),
        QStringLiteral("[Main]"),
        QStringLiteral(";comment"),
        QStringLiteral("@enc:looks encoded"),
        QStringLiteral("100% 50%_"),
        QStringLiteral("tab\there"),
        QString(),
    };
    std::vector<SchemeItem> items;
    // The path comes first in a SchemeItem. Behind "/p/" the text no longer starts the value, so
    // troublesome first characters are tested by the caption alone.
    for (const QString& c : cases)
        items.push_back({QStringLiteral("/p/") + c, c});
    ASSERT_TRUE(WriteSchemeList(ListPath(), Ptrs(items), nullptr));
    const std::vector<SchemeItem> back = ReadSchemeList(ListPath(), kLost);
    ASSERT_EQ(back.size(), items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(items[i].sCaption.toStdString());
        EXPECT_EQ(back[i].sCaption, items[i].sCaption);
        EXPECT_EQ(back[i].sPath, items[i].sPath);
    }
    // The file still has one line per key: nothing broke out of its value.
    QFile f(ListPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const int lines = f.readAll().count('\n');
    // Main takes two lines, its header and Sum; each item takes four, its header, Exist, Caption
    // and Path. The 14 cases therefore give 2 + 14 * 4 = 58.
    EXPECT_EQ(lines, 2 + int(items.size()) * 4);
}

TEST_F(SchemeListFile, CaptionsAreCutTo254Characters)
{
    // U+4E2D takes three bytes in UTF-8, so getting 254 of them back shows that the limit counts
    // characters, not bytes.
    const std::vector<SchemeItem> items = {{QString(300, QLatin1Char('p')), QString(300, QChar(0x4E2D))}};
    ASSERT_TRUE(WriteSchemeList(ListPath(), Ptrs(items), nullptr));
    const std::vector<SchemeItem> back = ReadSchemeList(ListPath(), kLost);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].sCaption, QString(254, QChar(0x4E2D)));
    EXPECT_EQ(back[0].sPath.size(), 254);
}

TEST_F(SchemeListFile, MissingDataFolderIsCreatedAndAFailedWriteIsReported)
{
    // Makes sure the folder is absent beforehand, so the successful write below proves it was
    // created.
    ASSERT_FALSE(QDir(Host() + QStringLiteral("Data")).exists());
    const std::vector<SchemeItem> items = {{QStringLiteral("/a.dem"), QStringLiteral("a")}};
    QString error;
    EXPECT_TRUE(WriteSchemeList(ListPath(), Ptrs(items), &error));
    EXPECT_EQ(ReadSchemeList(ListPath(), kLost).size(), 1u);

    // A plain file where the folder should be: the write fails, and says so.
    const QString blocked = m_dir.file(QStringLiteral("blocked"));
    QFile b(blocked);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    b.close();
    EXPECT_FALSE(WriteSchemeList(SchemeListFilePath(blocked + QLatin1Char('/'), QStringLiteral("x")), Ptrs(items), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("无法保存查询方案列表"))) << error.toStdString();
}

TEST_F(SchemeListFile, DatabaseIdentifierCannotWriteOutsideData)
{
    const QString ids[] = {QStringLiteral("../../escape"), QStringLiteral("..\\..\\escape"), QStringLiteral("/etc/escape"),
                           QStringLiteral(".."), QStringLiteral("a/../../b"), QStringLiteral("line\nbreak")};
    const std::vector<SchemeItem> items = {{QStringLiteral("/a.dem"), QStringLiteral("a")}};
    for (const QString& id : ids) {
        SCOPED_TRACE(id.toStdString());
        const QString path = SchemeListFilePath(Host(), id);
        // Only the folder part is compared, so the test leaves open which file name an identifier
        // is turned into.
        EXPECT_EQ(QFileInfo(path).absolutePath(), QDir::cleanPath(Host() + QStringLiteral("Data")));
        EXPECT_TRUE(WriteSchemeList(path, Ptrs(items), nullptr));
    }
    // Everything written is a file directly inside Data/.
    QDirIterator it(m_dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo fi(it.next());
        EXPECT_EQ(fi.absolutePath(), QDir::cleanPath(Host() + QStringLiteral("Data"))) << fi.filePath().toStdString();
    }
}

}  // namespace

namespace {
// A count far beyond what the file holds: only the sections the file has are read, quickly.
TEST_F(SchemeListFile, ACountBeyondTheFileIsBoundedByItsSections)
{
    QDir(Host()).mkpath(QStringLiteral("Data"));
    // Sum is the largest 32-bit int, so the valid numbers run from 0 to 2147483646. The sections
    // below leave wide gaps between them.
    QByteArray text = "[Main]\nSum=2147483647\n";
    for (int i : {0, 1, 7, 1000000, 2147483646})
        text += QStringLiteral("[No%1]\nExist=1\nCaption=c%1\nPath=/s/%1.dem\n").arg(i).toUtf8();
    text += "[No2147483647]\nExist=1\nCaption=past\nPath=/s/past.dem\n";  // at Sum: not listed
    QFile f(ListPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    QElapsedTimer t;
    t.start();
    const std::vector<SchemeItem> items = ReadSchemeList(ListPath(), kLost);
    EXPECT_LT(t.elapsed(), 10000);
    QStringList captions;
    for (const SchemeItem& i : items)
        captions << i.sCaption;
    // Order matters here: sorting the section names as text would put No1000000 before No7.
    EXPECT_EQ(captions, (QStringList{"c0", "c1", "c7", "c1000000", "c2147483646"}));
}

// A device or a pipe in the list file's place reads as an empty list, without blocking.
TEST_F(SchemeListFile, ADeviceOrPipeInPlaceOfTheListReadsAsEmpty)
{
    QDir(Host()).mkpath(QStringLiteral("Data"));
    const QString fifo = m_dir.file(QStringLiteral("pipe"));
    // Nothing opens this pipe for writing, so an ordinary blocking open for reading would wait
    // forever. The other target, /dev/zero, opens at once but never reaches an end.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    for (const QString& target : {QStringLiteral("/dev/zero"), fifo}) {
        SCOPED_TRACE(target.toStdString());
        // Clears the link left by the previous round, since QFile::link does not replace an
        // existing name. Removing a link leaves its target alone.
        QFile::remove(ListPath());
        ASSERT_TRUE(QFile::link(target, ListPath()));
        QElapsedTimer t;
        t.start();
        EXPECT_TRUE(ReadSchemeList(ListPath(), kLost).empty());
        EXPECT_EQ(ProfileGetInt(ListPath(), QStringLiteral("Main"), QStringLiteral("Sum"), -1), -1);
        EXPECT_LT(t.elapsed(), 10000);
        // An empty list alone would look the same as the missing file in the earlier test, so the
        // snapshot must also give a reason.
        EXPECT_FALSE(ProfileSnapshot(ListPath()).Refusal().isEmpty());
    }
}
}  // namespace
