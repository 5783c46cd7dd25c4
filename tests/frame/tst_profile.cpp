// Settings-file semantics the dialogs rely on.
#include "Profile.h"
#include "TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {
void WriteFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

TEST(Profile, IntegerAndTextReads)
{
    TestDir dir;
    const QString ini = dir.file("PVSet.ini");
    EXPECT_EQ(ProfileGetInt(ini, "Loanbook", "GCW_OK", 30), 30);  // no file
    WriteFile(ini, "; comment\n[Loanbook]\nGCW_OK = 44\nNeg=-12\nWord=abc\nLead=12px\n"
                   "this line is malformed\n=7\nEmpty=\n[Demand]\nMoveBar=300\nName=\"quoted\"\n");
    const struct {
        const char* section;
        const char* key;
        int expected;
    } cases[] = {
        {"Loanbook", "GCW_OK", 44}, {"loanbook", "gcw_ok", 44}, {"Loanbook", "Neg", -12},
        {"Loanbook", "Word", 0},    {"Loanbook", "Lead", 12},   {"Loanbook", "Empty", 0},
        {"Loanbook", "Missing", 5}, {"Nowhere", "GCW_OK", 5},  {"Demand", "MoveBar", 300},
        {"Demand", "GCW_OK", 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProfileGetInt(ini, c.section, c.key, 5), c.expected) << c.section << "/" << c.key;
    EXPECT_EQ(ProfileGetString(ini, "Demand", "Name", "d"), QString("quoted"));
    EXPECT_EQ(ProfileGetString(ini, "Demand", "Name", "d", 3), QString("quo"));
    EXPECT_EQ(ProfileGetString(ini, "Demand", "None", "default", 4), QString("defa"));
}

TEST(Profile, WritesKeepEverythingElse)
{
    TestDir dir;
    const QString ini = dir.file("sub.ini");
    EXPECT_TRUE(ProfileWriteInt(ini, "Loanbook", "ToolBarLeft", 120));  // creates the file
    EXPECT_EQ(ProfileGetInt(ini, "Loanbook", "ToolBarLeft", 50), 120);
    WriteFile(ini, "[Loanbook]\r\nToolBarLeft=120\r\n; keep me\r\n[Demand]\r\nMoveBar=200\r\n");
    EXPECT_TRUE(ProfileWriteInt(ini, "Loanbook", "GCW_OK", 33));
    EXPECT_TRUE(ProfileWriteInt(ini, "Demand", "MoveBar", -4));
    EXPECT_TRUE(ProfileWriteString(ini, "New", "Key", "a,b"));
    EXPECT_EQ(ReadFile(ini), QByteArray("[Loanbook]\r\nToolBarLeft=120\r\nGCW_OK=33\r\n; keep me\r\n"
                                        "[Demand]\r\nMoveBar=-4\r\n[New]\r\nKey=a,b\r\n"));
    EXPECT_FALSE(ProfileWriteInt(dir.file("no/such/dir/x.ini"), "A", "B", 1));
}

TEST(Profile, ColumnWidthRule)
{
    const struct {
        int stored, max, width;
    } cases[] = {{0, 400, 10}, {9, 400, 10}, {-5, 400, 10}, {10, 400, 10}, {400, 400, 400},
                 {401, 400, 400}, {75, 400, 75}, {-2147483647, 100, 10}};
    for (const auto& c : cases)
        EXPECT_EQ(ClampColumnWidth(c.stored, c.max), c.width) << c.stored;
}

TEST(Profile, ProgramDirectoryEndsInSeparator)
{
    const QString dir = ProgramDirectory();
    EXPECT_TRUE(dir.endsWith('/'));
    EXPECT_TRUE(QFile::exists(dir));
    SetProgramDirectoryOverride("/tmp/x");
    EXPECT_EQ(SettingsFilePath(), QString("/tmp/x/PVSet.ini"));
    EXPECT_EQ(DataDirectory(), QString("/tmp/x/Data/"));
    SetAppDirectories("/tmp/cfg/pvhost", "/tmp/dat/pvhost/Data");
    EXPECT_EQ(SettingsFilePath(), QString("/tmp/cfg/pvhost/PVSet.ini"));
    EXPECT_EQ(DataDirectory(), QString("/tmp/dat/pvhost/Data/"));
    SetProgramDirectoryOverride(QString());
    EXPECT_EQ(ProgramDirectory(), ExecutableDirectory());
    EXPECT_EQ(DataDirectory(), dir + "Data/");
}
