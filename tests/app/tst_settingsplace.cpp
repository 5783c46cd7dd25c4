// Where the host keeps PVSet.ini and its data folder: the option, an installed copy (XDG
// directories, with and without the variables), any other copy beside itself; and a failed
// settings write reported once with the file and the reason.
#include "HostApp.h"
#include "MainWindow.h"
#include "PVVariant.h"
#include "Profile.h"
#include "SettingsPlace.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Sets or unsets an environment variable for its lifetime.
class EnvVar {
public:
    // An empty optional removes the variable, which differs from setting it to an empty string.
    // The old value is recorded only if there was one, so the destructor knows whether to restore
    // or to unset.
    EnvVar(const char* name, const std::optional<QString>& value) : m_name(name)
    {
        if (qEnvironmentVariableIsSet(name))
            m_old = qEnvironmentVariable(name);
        if (value)
            qputenv(name, value->toLocal8Bit());
        else
            qunsetenv(name);
    }
    ~EnvVar()
    {
        if (m_old)
            qputenv(m_name, m_old->toLocal8Bit());
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the string literals used here
    // do.
    const char* m_name;
    std::optional<QString> m_old;
};

// The copies differ in the install record: the first two get none from the test, Installed has one
// naming its own bin directory, and MovedInstalledTree has one naming a directory it no longer
// stands in.
enum class Copy { BuildFolder, Unpacked, Installed, MovedInstalledTree };

struct PlaceCase {
    const char* name;
    const char* option;  // --settings-dir under the temp root, or nullptr
    Copy copy;
    const char* xdgConfig;  // nullptr: unset; "{T}" stands for the temp root
    const char* xdgData;
    const char* home;
    SettingsPlace::Rule rule;
    const char* settingsDir;  // "{T}" the temp root, "{PROG}" the program directory
    const char* dataDir;
};

// Lets GoogleTest name the case in its output instead of dumping the struct's bytes.
void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

// A case gives the surroundings first, then the rule and folders expected. In
// InstalledIgnoresRelativeXdg, "cfg" and "dat" are not absolute paths, so the result must equal
// that of the case with both variables unset.
const PlaceCase kPlaceCases[] = {
    {"OptionWinsOverInstalled", "opt", Copy::Installed, "{T}/cfg", "{T}/dat", "{T}/home", SettingsPlace::Option,
     "{T}/opt/", "{T}/opt/Data/"},
    {"BuildFolderKeepsThemBeside", nullptr, Copy::BuildFolder, "{T}/cfg", "{T}/dat", "{T}/home",
     SettingsPlace::BesideProgram, "{PROG}", "{PROG}Data/"},
    {"UnpackedCopyKeepsThemBeside", nullptr, Copy::Unpacked, "{T}/cfg", "{T}/dat", "{T}/home",
     SettingsPlace::BesideProgram, "{PROG}", "{PROG}Data/"},
    {"InstalledUsesXdgVariables", nullptr, Copy::Installed, "{T}/cfg", "{T}/dat", "{T}/home",
     SettingsPlace::Installed, "{T}/cfg/pvhost/", "{T}/dat/pvhost/Data/"},
    {"InstalledWithoutXdgUsesHome", nullptr, Copy::Installed, nullptr, nullptr, "{T}/home", SettingsPlace::Installed,
     "{T}/home/.config/pvhost/", "{T}/home/.local/share/pvhost/Data/"},
    {"InstalledIgnoresRelativeXdg", nullptr, Copy::Installed, "cfg", "dat", "{T}/home", SettingsPlace::Installed,
     "{T}/home/.config/pvhost/", "{T}/home/.local/share/pvhost/Data/"},
    {"MovedInstalledTreeKeepsThemBeside", nullptr, Copy::MovedInstalledTree, "{T}/cfg", "{T}/dat", "{T}/home",
     SettingsPlace::BesideProgram, "{PROG}", "{PROG}Data/"},
};

class SettingsPlaceChoice : public ::testing::TestWithParam<PlaceCase> {
protected:
    QTemporaryDir m_root;

    // Text without a placeholder, such as "cfg", passes through unchanged. A program directory
    // carries its final slash, so "{PROG}Data/" with "/tmp/x/unpacked/" becomes
    // "/tmp/x/unpacked/Data/".
    QString Expand(const char* text, const QString& programDir = QString()) const
    {
        return QString::fromUtf8(text).replace(QStringLiteral("{T}"), m_root.path()).replace(QStringLiteral("{PROG}"),
                                                                                             programDir);
    }
    // An installed tree: bin/ and the record naming the directory it was installed to.
    QString MakeTree(const QString& top, const QString& recordedBin) const
    {
        const QString bin = top + QStringLiteral("/bin");
        QDir().mkpath(bin);
        // The record's place is asked from the program's own function, so the test follows it if
        // the layout changes.
        const QString record = InstallRecordPath(bin);
        QDir().mkpath(QFileInfo(record).absolutePath());
        QFile f(record);
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function
        // returning void. The file is closed, and its text flushed, when f goes out of scope,
        // before the caller looks for the record.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(recordedBin.toUtf8() + "\n");
        return bin + QLatin1Char('/');
    }
    // Not a plain lookup: except for the build folder, it creates the directories and any record
    // on disk, so it has to run before the place is chosen.
    QString ProgramDir(Copy copy) const
    {
        switch (copy) {
        case Copy::BuildFolder: return ExecutableDirectory();
        case Copy::Unpacked: QDir().mkpath(m_root.filePath("unpacked")); return m_root.filePath("unpacked") + '/';
        case Copy::Installed: return MakeTree(m_root.filePath("prefix"), m_root.filePath("prefix/bin"));
        // The tree stands in moved/bin but its record still says prefix/bin; that mismatch is what
        // makes it count as not installed.
        case Copy::MovedInstalledTree: return MakeTree(m_root.filePath("moved"), m_root.filePath("prefix/bin"));
        }
        return QString();
    }
};

TEST_P(SettingsPlaceChoice, ChoosesAndCreatesTheFolders)
{
    const PlaceCase& c = GetParam();
    ASSERT_TRUE(m_root.isValid());
    // These are named objects so that they last to the end of the test; an unnamed one would
    // restore the variable at once. ChooseSettingsPlace must run while they are alive.
    const EnvVar config("XDG_CONFIG_HOME", c.xdgConfig ? std::optional(Expand(c.xdgConfig)) : std::nullopt);
    const EnvVar data("XDG_DATA_HOME", c.xdgData ? std::optional(Expand(c.xdgData)) : std::nullopt);
    const EnvVar home("HOME", Expand(c.home));
    const QString programDir = ProgramDir(c.copy);

    // The option is made absolute under the temporary root, and a null string stands for no option
    // given.
    const SettingsPlace place = ChooseSettingsPlace(
        SettingsInputsFor(c.option ? m_root.filePath(c.option) : QString(), programDir, QStringLiteral("pvhost")));
    EXPECT_EQ(place.rule, c.rule);
    EXPECT_EQ(place.settingsDir, Expand(c.settingsDir, programDir));
    EXPECT_EQ(place.dataDir, Expand(c.dataDir, programDir));
    if (c.copy == Copy::BuildFolder)
        return;  // nothing made in the build folder by a test

    EXPECT_TRUE(PrepareSettingsPlace(place));
    EXPECT_TRUE(QFileInfo(place.settingsDir).isDir());
    EXPECT_TRUE(QFileInfo(place.dataDir).isDir());
    // What the modules are handed once the host has chosen.
    SetAppDirectories(place.settingsDir, place.dataDir);
    EXPECT_EQ(HostAppDirectory() + QStringLiteral("PVSet.ini"), place.settingsDir + QStringLiteral("PVSet.ini"));
    EXPECT_EQ(HostDataDirectory(), place.dataDir);
    // The directories are process-wide and this fixture has no TearDown, so they are reset here.
    // The checks since they were set are EXPECTs, which do not return early and skip this.
    SetAppDirectories(QString(), QString());
    // Nothing is ever made beside an installed program.
    if (c.rule == SettingsPlace::Installed) {
        // MakeTree left bin/ empty, so anything found here would have been made by preparing the
        // folders.
        EXPECT_EQ(QDir(programDir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    }
}

// The case names become part of the test names, so they must be unique and made of letters and
// digits without spaces.
INSTANTIATE_TEST_SUITE_P(Rules, SettingsPlaceChoice, ::testing::ValuesIn(kPlaceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The host's report of failed writes, on a folder whose parent is a plain file (fails for root too).
class WriteFailures : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        QFile blocker(m_root.filePath("blocker"));
        // Opening for writing creates the empty file; any path below "blocker/" then fails,
        // because a file cannot hold entries.
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        InstallWriteFailureReport();
    }
    void TearDown() override
    {
        // Both the handler and the directories are process-wide; left in place, they would affect
        // the tests that run after this one.
        SetProfileWriteFailureHandler({});
        SetAppDirectories(QString(), QString());
    }
    QTemporaryDir m_root;
};

TEST_F(WriteFailures, AFolderThatCannotBeMadeIsReportedOnceForEveryWriteUnderIt)
{
    RecordingResponder responder;
    SettingsPlace place;
    place.settingsDir = m_root.filePath("blocker/pvhost") + '/';
    place.dataDir = m_root.filePath("ok/Data") + '/';
    EXPECT_FALSE(PrepareSettingsPlace(place));
    // From here SettingsFilePath() lies under the blocked folder, so both writes below fail on the
    // folder already reported.
    SetAppDirectories(place.settingsDir, place.dataDir);
    EXPECT_FALSE(ProfileWriteInt(SettingsFilePath(), "Loanbook", "ToolBarLeft", 50));
    EXPECT_FALSE(ProfileWriteInt(SettingsFilePath(), "Demand", "ToolBarLeft", 50));

    // One question has to cover three failures: preparing the folder and the two writes, though
    // these go to different sections.
    ASSERT_EQ(responder.questions().size(), 1u);
    const UserQuestion& q = responder.questions().front();
    EXPECT_EQ(q.icon, MsgIcon::Warning);
    EXPECT_TRUE(q.text.contains(m_root.filePath("blocker/pvhost"))) << q.text.toStdString();
    EXPECT_TRUE(q.text.contains(QStringLiteral("不是文件夹"))) << q.text.toStdString();
    EXPECT_TRUE(QFileInfo(place.dataDir).isDir());  // the other folder is made all the same
}

TEST_F(WriteFailures, EachFailingFileIsReportedOnceWithItsReason)
{
    RecordingResponder responder;
    const QString dir = m_root.filePath("settings") + '/';
    QDir().mkpath(dir + QStringLiteral("PVSet.ini"));  // a folder where the file should be
    SetAppDirectories(dir, QString());
    // A write that succeeds in the same folder shows that only the file name taken by a folder is
    // the obstacle, and it must add no message.
    EXPECT_TRUE(ProfileWriteInt(dir + QStringLiteral("other.ini"), "Host", "Width", 800));
    EXPECT_FALSE(ProfileWriteInt(SettingsFilePath(), "Host", "Width", 800));
    EXPECT_FALSE(ProfileWriteInt(SettingsFilePath(), "Host", "Height", 600));
    EXPECT_FALSE(ProfileWriteString(m_root.filePath("blocker/x.dpr"), "Main", "Count", "0"));

    // Three writes fail but on two files, so two messages are expected. They are compared in the
    // order of failure, PVSet.ini first.
    ASSERT_EQ(responder.questions().size(), 2u);
    const struct {
        QString file, reason;
    } expected[] = {{dir + QStringLiteral("PVSet.ini"), QStringLiteral("同名的文件夹已经存在")},
                    {m_root.filePath("blocker/x.dpr"), QStringLiteral("不是文件夹")}};
    for (int i = 0; i < 2; ++i) {
        const QString& text = responder.questions()[i].text;
        SCOPED_TRACE(text.toStdString());
        EXPECT_TRUE(text.contains(expected[i].file));
        EXPECT_TRUE(text.contains(expected[i].reason));
    }
}

TEST_F(WriteFailures, ClosingTheHostReportsItsUnwritableSettingsFileOnce)
{
    const QString dir = m_root.filePath("settings") + '/';
    QDir().mkpath(dir + QStringLiteral("PVSet.ini"));
    SetAppDirectories(dir, QString());
    const QString ledger = m_root.filePath("ledger.pvd");
    MakeTestDatabase(ledger);
    RecordingResponder responder;
    {
        // The block destroys the window before the questions are counted, so that the writes made
        // on destruction are included.
        MainWindow w;
        ASSERT_TRUE(w.OpenStartupDatabase(ledger));
        w.close();  // the host's own keys, then every module key on destroy
    }
    // Opening the ledger left its connection in the shared state, which this fixture's TearDown
    // does not clear; it is dropped before m_root goes with the file.
    PVGetVariant().m_pConnection.reset();
    ASSERT_EQ(responder.questions().size(), 1u);
    EXPECT_TRUE(responder.questions().front().text.contains(dir + QStringLiteral("PVSet.ini")));
}

}  // namespace
