// The real pvhost in a real X server: a fresh default database, its window on screen, a clean
// Ctrl+Q exit that leaves both modules' toolbar positions in PVSet.ini.
#include "Profile.h"
#include "XSession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The exit code alone would not show that anything was drawn, so the test takes a picture between
// start and quit, and reads PVSet.ini only once the process is gone.
TEST(PvhostEndToEnd, StartsShowsItsWindowAndQuitsCleanly)
{
    // Checked before the X server starts, so a machine without the tools skips instead of failing
    // halfway.
    for (const char* tool : {"xdotool", "import"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed";
    }
    XServer x;
    if (!x.Start())
        GTEST_SKIP() << "no Xvfb";

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess host;
    host.setProcessEnvironment(XEnvironment(x.Display()));
    // The host's output goes straight to the test's own, so a failed start can be read in the log.
    host.setProcessChannelMode(QProcess::ForwardedChannels);
    host.start(QStringLiteral(PVHOST_PATH), {QStringLiteral("--settings-dir"), dir.path()});
    ASSERT_TRUE(host.waitForStarted(10000));

    const QString window = WaitForWindow(x.Display(), QStringLiteral("Default\\.pvd"), host);
    ASSERT_FALSE(window.isEmpty()) << "window not found";
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("Data/Default.pvd"))));

    QThread::msleep(500);  // let the first paint land
    const QString shot = QDir::current().filePath(QStringLiteral("pvhost-e2e.png"));
    // A picture left by an earlier run would pass the checks below even if import failed now.
    QFile::remove(shot);
    int rc = -1;
    Tool(x.Display(), QStringLiteral("import"), {QStringLiteral("-window"), window, shot}, &rc);
    EXPECT_EQ(rc, 0);
    const QImage image(shot);
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 640);
    EXPECT_GE(image.height(), 400);
    // Every third pixel both ways is enough: at 640 by 400 that is 214 × 134 samples.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int xx = 0; xx < image.width(); xx += 3)
            colours.insert(image.pixel(xx, y));
    EXPECT_GT(colours.size(), 20);  // a drawn window, not a blank one

    QuitWithCtrlQ(x.Display(), window, host);
    ASSERT_EQ(host.state(), QProcess::NotRunning) << "pvhost did not quit on Ctrl+Q";
    // Exit status and code mean something only for a finished process, hence the ASSERT on the
    // state first.
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.exitCode(), 0);

    const QString ini = dir.filePath(QStringLiteral("PVSet.ini"));
    // The fallback of -1 stands for a missing key, so 50 can only come from the file.
    EXPECT_EQ(ProfileGetInt(ini, QStringLiteral("Loanbook"), QStringLiteral("ToolBarLeft"), -1), 50);
    EXPECT_EQ(ProfileGetInt(ini, QStringLiteral("Demand"), QStringLiteral("ToolBarLeft"), -1), 50);
}

}  // namespace
