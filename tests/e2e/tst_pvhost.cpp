// The real pvhost in a real X server: a fresh default database, its window on screen, a clean
// Ctrl+Q exit that leaves both modules' toolbar positions in PVSet.ini.
#include "Profile.h"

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

// An Xvfb server on the first free display from :90 on, stopped with the object.
class XServer {
public:
    bool Start()
    {
        const QString exe = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (exe.isEmpty())
            return false;
        for (int n = 90; n < 140; ++n) {
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
            if (QFile::exists(socket) || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            m_proc = std::make_unique<QProcess>();
            m_proc->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            m_proc->start(exe, {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"), QStringLiteral("0"),
                                QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            if (!m_proc->waitForStarted(5000))
                continue;
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 5000 && m_proc->state() == QProcess::Running && !QFile::exists(socket))
                QThread::msleep(50);
            if (m_proc->state() == QProcess::Running && QFile::exists(socket)) {
                m_display = QStringLiteral(":%1").arg(n);
                return true;
            }
            Stop();
        }
        return false;
    }
    void Stop()
    {
        if (!m_proc)
            return;
        m_proc->terminate();
        if (!m_proc->waitForFinished(5000))
            m_proc->kill();
        m_proc->waitForFinished(2000);
        m_proc.reset();
    }
    ~XServer() { Stop(); }
    const QString& Display() const { return m_display; }

private:
    std::unique_ptr<QProcess> m_proc;
    QString m_display;
};

QProcessEnvironment XEnvironment(const QString& display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return env;
}

// Runs a helper tool to its end; its standard output, trimmed.
QString Tool(const QString& display, const QString& program, const QStringList& args, int* exitCode = nullptr)
{
    QProcess p;
    p.setProcessEnvironment(XEnvironment(display));
    p.start(program, args);
    if (!p.waitForFinished(15000)) {
        p.kill();
        p.waitForFinished();
    }
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

TEST(PvhostEndToEnd, StartsShowsItsWindowAndQuitsCleanly)
{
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
    host.setProcessChannelMode(QProcess::ForwardedChannels);
    host.start(QStringLiteral(PVHOST_PATH), {QStringLiteral("--settings-dir"), dir.path()});
    ASSERT_TRUE(host.waitForStarted(10000));

    QString window;
    QElapsedTimer t;
    t.start();
    while (window.isEmpty() && t.elapsed() < 20000 && host.state() == QProcess::Running) {
        window = Tool(x.Display(), QStringLiteral("xdotool"),
                      {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                       QStringLiteral("Default\\.pvd")})
                     .section(QLatin1Char('\n'), 0, 0);
        if (window.isEmpty())
            QThread::msleep(200);
    }
    ASSERT_FALSE(window.isEmpty()) << "window not found";
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("Data/Default.pvd"))));

    QThread::msleep(500);  // let the first paint land
    const QString shot = QDir::current().filePath(QStringLiteral("pvhost-e2e.png"));
    QFile::remove(shot);
    int rc = -1;
    Tool(x.Display(), QStringLiteral("import"), {QStringLiteral("-window"), window, shot}, &rc);
    EXPECT_EQ(rc, 0);
    const QImage image(shot);
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 640);
    EXPECT_GE(image.height(), 400);
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int xx = 0; xx < image.width(); xx += 3)
            colours.insert(image.pixel(xx, y));
    EXPECT_GT(colours.size(), 20);  // a drawn window, not a blank one

    // Without a window manager focus is ours to give; a key sent before it lands is lost, so try again.
    for (int attempt = 0; attempt < 3 && host.state() == QProcess::Running; ++attempt) {
        Tool(x.Display(), QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        Tool(x.Display(), QStringLiteral("xdotool"),
             {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+q")});
        host.waitForFinished(5000);
    }
    ASSERT_EQ(host.state(), QProcess::NotRunning) << "pvhost did not quit on Ctrl+Q";
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.exitCode(), 0);

    const QString ini = dir.filePath(QStringLiteral("PVSet.ini"));
    EXPECT_EQ(ProfileGetInt(ini, QStringLiteral("Loanbook"), QStringLiteral("ToolBarLeft"), -1), 50);
    EXPECT_EQ(ProfileGetInt(ini, QStringLiteral("Demand"), QStringLiteral("ToolBarLeft"), -1), 50);
}

}  // namespace
