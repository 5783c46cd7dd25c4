// The programs as `cmake --install` lays them out, run from a temporary prefix: the files in
// place and nothing else, pvledger working there, and the installed pvhost keeping its settings
// and its default database in the XDG directories of a temporary home. And the Debian package.
#include "Profile.h"
#include "XSession.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs installed programs and packaging tools as child processes and compares their exit codes,
// output and files with what is expected. The Installed tests share one prefix, filled once before
// the first of them, and reach it through Path; nothing may be written there, because its contents
// are compared exactly. Ledgers, settings and home folders therefore go into temporary folders of
// their own. The package test does not use that prefix: it has CPack build a package from the
// build tree and inspects the result without installing it.
struct Outcome {
    // Stays -1 when the program did not start or did not finish in time, and becomes -2 when it
    // crashed; both differ from the 0 that the tests expect.
    int code = -1;
    QString out, err;
};

// An empty env leaves the child with the environment of the test; any other replaces it whole, so
// it must also carry what the program needs, such as PATH. Failures are reported through the code,
// not by an assertion here.
Outcome Execute(const QString& program, const QStringList& args, const QProcessEnvironment& env = {})
{
    QProcess p;
    if (!env.isEmpty())
        p.setProcessEnvironment(env);
    p.start(program, args);
    Outcome r;
    // Also false when the program could not be started. The second wait reaps the killed child
    // before the QProcess is destroyed; out and err stay empty in this case.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // After a crash exitCode() is not meaningful, so it is not passed on.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Paths are relative to root and sorted, so lists can be compared whatever order the file system
// gives. Hidden files and empty folders do not appear.
QStringList FilesUnder(const QString& root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

// One install into a temporary prefix shared by the tests below.
class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Held by pointer so that TearDownTestSuite decides when the folder is removed: deleting
        // the object deletes the installed files.
        s_prefix = new QTemporaryDir;
        const Outcome r = Execute(QStringLiteral(CMAKE_COMMAND),
                              {QStringLiteral("--install"), QStringLiteral(PV_BUILD_DIR), QStringLiteral("--prefix"),
                               s_prefix->path()});
        // The result is only recorded here and the installer's output printed once; SetUp turns a
        // failure into a failed test.
        s_installed = r.code == 0;
        if (!s_installed)
            std::fprintf(stderr, "%s\n%s\n", r.out.toUtf8().constData(), r.err.toUtf8().constData());
    }
    static void TearDownTestSuite()
    {
        delete s_prefix;
        s_prefix = nullptr;
    }
    // A fatal failure in SetUp keeps the test body from running, so a broken install is reported
    // as such and not as a series of missing files.
    void SetUp() override { ASSERT_TRUE(s_installed) << "cmake --install failed"; }
    static QString Path(const QString& relative) { return s_prefix->filePath(relative); }

    static QTemporaryDir* s_prefix;
    static bool s_installed;
};
QTemporaryDir* Installed::s_prefix = nullptr;
bool Installed::s_installed = false;

TEST_F(Installed, LaysOutProgramsLibrariesDesktopEntryIconAndManualPagesOnly)
{
    const QStringList files = FilesUnder(s_prefix->path());
    const QStringList expected = {QStringLiteral("bin/pvhost"),
                                  QStringLiteral("bin/pvledger"),
                                  QStringLiteral("share/applications/pvhost.desktop"),
                                  QStringLiteral("share/icons/hicolor/scalable/apps/pvhost.svg"),
                                  QStringLiteral("share/man/man1/pvhost.1.gz"),
                                  QStringLiteral("share/man/man1/pvledger.1.gz"),
                                  QStringLiteral("share/pvhost/installed-bindir")};
    // The two loops work in opposite directions: this one finds files that are missing, the next
    // one files that should not be there.
    for (const QString& f : expected)
        EXPECT_TRUE(files.contains(f)) << f.toStdString();
    for (const QString& f : files) {
        SCOPED_TRACE(f.toStdString());
        // Nothing of the tests or benchmarks; only the project's libraries in their private folder.
        EXPECT_FALSE(f.contains(QStringLiteral("tst_")) || f.contains(QStringLiteral("bench")));
        // Libraries are matched by pattern, not listed in full. The name must end in .so, so a
        // versioned name such as libpvframe.so.1 would fail.
        if (f.startsWith(QStringLiteral("lib/")))
            EXPECT_TRUE(f.startsWith(QStringLiteral("lib/pvledger/lib")) && f.endsWith(QStringLiteral(".so")));
        else
            EXPECT_TRUE(expected.contains(f));
    }
    EXPECT_TRUE(files.contains(QStringLiteral("lib/pvledger/libpvframe.so")));
    EXPECT_TRUE(files.contains(QStringLiteral("lib/pvledger/libLoanbook.so")));
    EXPECT_TRUE(files.contains(QStringLiteral("lib/pvledger/libDemand.so")));
}

TEST_F(Installed, ProgramsFindTheirLibrariesBesideThemselves)
{
    for (const char* program : {"bin/pvhost", "bin/pvledger"}) {
        SCOPED_TRACE(program);
        const Outcome ldd = Execute(QStringLiteral("ldd"), {Path(QString::fromLatin1(program))});
        EXPECT_EQ(ldd.code, 0);
        // ldd may print the path as the loader built it, with "bin/..", or in its short form; both
        // mean the same file.
        EXPECT_TRUE(ldd.out.contains(Path(QStringLiteral("bin/../lib/pvledger/libpvframe.so")))
                    || ldd.out.contains(Path(QStringLiteral("lib/pvledger/libpvframe.so"))))
            << ldd.out.toStdString();
        // A path into the build tree would mean that the program works only as long as that tree
        // exists.
        EXPECT_FALSE(ldd.out.contains(QStringLiteral(PV_BUILD_DIR))) << ldd.out.toStdString();
        EXPECT_FALSE(ldd.out.contains(QStringLiteral("not found"))) << ldd.out.toStdString();
    }
}

TEST_F(Installed, VersionsAndLedgerCommandsRunFromThePrefix)
{
    EXPECT_EQ(Execute(Path("bin/pvhost"), {"--version"}).out.trimmed(), QStringLiteral("pvhost " PV_VERSION));
    EXPECT_EQ(Execute(Path("bin/pvledger"), {"--version"}).out.trimmed(), QStringLiteral("pvledger " PV_VERSION));

    QTemporaryDir work;
    // A name outside ASCII also tests that the path survives the command line. The folder is
    // separate from the prefix, which must stay unchanged.
    const QString db = work.filePath(QStringLiteral("家庭.pvd"));
    const Outcome create = Execute(Path("bin/pvledger"), {"create", db});
    EXPECT_EQ(create.code, 0) << create.err.toStdString();
    EXPECT_TRUE(create.out.contains(QStringLiteral("已创建"))) << create.out.toStdString();
    const Outcome info = Execute(Path("bin/pvledger"), {"info", db});
    EXPECT_EQ(info.code, 0) << info.err.toStdString();
    EXPECT_TRUE(info.out.contains(QStringLiteral("人民币"))) << info.out.toStdString();
    EXPECT_TRUE(info.out.contains(QStringLiteral("收支记录：0 条"))) << info.out.toStdString();
}

TEST_F(Installed, HostKeepsSettingsAndDataInTheXdgDirectories)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool is not installed";
    XServer x;
    if (!x.Start())
        GTEST_SKIP() << "no Xvfb";

    QTemporaryDir home;
    const QString config = home.filePath(QStringLiteral("config"));
    const QString data = home.filePath(QStringLiteral("data"));
    // Starts from the environment for this display and redirects HOME as well as the XDG folders,
    // so a program that ignored XDG would write under the temporary home, where the last checks
    // look.
    QProcessEnvironment env = XEnvironment(x.Display());
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    // Declared after the X server and the home folder, so it is destroyed first; QProcess kills a
    // child that is still running at that point.
    QProcess host;
    host.setProcessEnvironment(env);
    host.setProcessChannelMode(QProcess::ForwardedChannels);
    host.start(Path(QStringLiteral("bin/pvhost")), {});
    ASSERT_TRUE(host.waitForStarted(10000));

    const QString window = WaitForWindow(x.Display(), QStringLiteral("Default\\.pvd"), host);
    ASSERT_FALSE(window.isEmpty()) << "window not found";
    // Checked before quitting: the database must exist by the time the window shows it, not just
    // after a normal exit.
    EXPECT_TRUE(QFileInfo(data + QStringLiteral("/pvhost/Data/Default.pvd")).isFile());

    QuitWithCtrlQ(x.Display(), window, host);
    ASSERT_EQ(host.state(), QProcess::NotRunning) << "pvhost did not quit on Ctrl+Q";
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.exitCode(), 0);

    const QString ini = config + QStringLiteral("/pvhost/PVSet.ini");
    // The default of -1 tells a missing file or key from a stored 50. The file is read after the
    // host has exited, so values written on quitting are included.
    EXPECT_EQ(ProfileGetInt(ini, QStringLiteral("Loanbook"), QStringLiteral("ToolBarLeft"), -1), 50);
    EXPECT_EQ(ProfileGetInt(ini, QStringLiteral("Demand"), QStringLiteral("ToolBarLeft"), -1), 50);
    // Nothing beside the installed program, and nothing of ours under HOME's own defaults.
    EXPECT_EQ(QDir(Path(QStringLiteral("bin"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList({QStringLiteral("pvhost"), QStringLiteral("pvledger")}));
    // Exact lists: a stray file, such as an SQLite journal left beside the database, would fail
    // here.
    EXPECT_EQ(FilesUnder(config), QStringList(QStringLiteral("pvhost/PVSet.ini")));
    EXPECT_EQ(FilesUnder(data), QStringList(QStringLiteral("pvhost/Data/Default.pvd")));
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral(".config/pvhost"))));
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral(".local/share/pvhost"))));
}

// The Debian package as `cpack -G DEB` makes it, staged in a temporary folder.
TEST(Package, DebInstallsUnderUsrWithDependenciesFromTheBinaries)
{
    for (const char* tool : {"dpkg-deb", "dpkg-shlibdeps"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed";
    }
    QTemporaryDir out;
    // Packs from the existing build tree; -B sends the package and CPack's working files to the
    // temporary folder.
    const Outcome pack = Execute(QStringLiteral(CPACK_COMMAND),
                                 {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                                  QStringLiteral(PV_BUILD_DIR "/CPackConfig.cmake"), QStringLiteral("-B"), out.path()});
    ASSERT_EQ(pack.code, 0) << pack.out.toStdString() << pack.err.toStdString();
    const QStringList debs = QDir(out.path()).entryList({QStringLiteral("*.deb")});
    // entryList does not descend, so CPack's staging subfolder is not counted. More than one
    // package would make the choice below ambiguous.
    ASSERT_EQ(debs.size(), 1);
    const QString deb = out.filePath(debs.first());

    const Outcome control = Execute(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb});
    EXPECT_EQ(control.code, 0);
    // Names are matched as substrings, so suffixes and version limits do not matter. The platform
    // plugins and translations are loaded at run time; linking does not reveal them, so the
    // packaging has to name them itself.
    for (const char* needed : {"Package: pvledger", "libqt6widgets6", "libsqlite3-0", "libxlsxwriter", "qt6-qpa-plugins",
                               "qt6-translations-l10n"})
        EXPECT_TRUE(control.out.contains(QString::fromLatin1(needed))) << needed << "\n" << control.out.toStdString();

    const Outcome contents = Execute(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), deb});
    for (const char* file : {"./usr/bin/pvhost", "./usr/bin/pvledger", "./usr/lib/pvledger/libpvframe.so",
                             "./usr/share/applications/pvhost.desktop", "./usr/share/man/man1/pvledger.1.gz"})
        EXPECT_TRUE(contents.out.contains(QString::fromLatin1(file))) << file;
    // /usr/local is CMake's default prefix on Unix; finding it would mean that the package was
    // laid out with the wrong one.
    EXPECT_FALSE(contents.out.contains(QStringLiteral("/usr/local"))) << contents.out.toStdString();

    // The install record names where the package puts the programs, not the staging folder.
    QProcess tar;
    QProcess extract;
    // Must be set before either process starts. It forms the pipe dpkg-deb | tar without a shell,
    // and -O makes tar write the file to its output, so nothing is unpacked to disk.
    extract.setStandardOutputProcess(&tar);
    extract.start(QStringLiteral("dpkg-deb"), {QStringLiteral("--fsys-tarfile"), deb});
    tar.start(QStringLiteral("tar"), {QStringLiteral("-xO"), QStringLiteral("./usr/share/pvhost/installed-bindir")});
    // The writer is awaited first; once it ends, tar sees the end of its input and can finish.
    extract.waitForFinished(60000);
    tar.waitForFinished(60000);
    EXPECT_EQ(QString::fromUtf8(tar.readAllStandardOutput()).trimmed(), QStringLiteral("/usr/bin"));
}

}  // namespace
