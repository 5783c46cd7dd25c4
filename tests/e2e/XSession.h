// An Xvfb display for the end-to-end tests, and running the X helper tools on it.
#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QThread>
#include <memory>

// An Xvfb server on the first free display from :first on, stopped with the object.
class XServer {
public:
    // Tests running at the same time start from different display numbers.
    bool Start(int first = 90)
    {
        const QString exe = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (exe.isEmpty())
            return false;
        for (int n = first; n < first + 50; ++n) {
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

inline QProcessEnvironment XEnvironment(const QString& display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return env;
}

// Runs a helper tool to its end; its standard output, trimmed.
inline QString Tool(const QString& display, const QString& program, const QStringList& args, int* exitCode = nullptr)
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

// The first visible window whose title matches the pattern, waiting while the program runs.
inline QString WaitForWindow(const QString& display, const QString& titlePattern, const QProcess& program)
{
    QString window;
    QElapsedTimer t;
    t.start();
    while (window.isEmpty() && t.elapsed() < 20000 && program.state() == QProcess::Running) {
        window = Tool(display, QStringLiteral("xdotool"),
                      {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), titlePattern})
                     .section(QLatin1Char('\n'), 0, 0);
        if (window.isEmpty())
            QThread::msleep(200);
    }
    return window;
}

// Sends Ctrl+Q to the window until the program ends (a few tries).
inline void QuitWithCtrlQ(const QString& display, const QString& window, QProcess& program)
{
    // Without a window manager focus is ours to give; a key sent before it lands is lost, so try again.
    for (int attempt = 0; attempt < 3 && program.state() == QProcess::Running; ++attempt) {
        Tool(display, QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        Tool(display, QStringLiteral("xdotool"),
             {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+q")});
        program.waitForFinished(5000);
    }
}
