// A private X server for the end-to-end tests, and the xdotool calls they drive the real programs with.
#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QThread>
#include <functional>
#include <memory>

// An Xvfb server on a display it chooses itself (so that tests running side by side never share
// one), stopped with the object.
class XServer {
public:
    bool Start()
    {
        const QString exe = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (exe.isEmpty())
            return false;
        m_proc = std::make_unique<QProcess>();
        m_proc->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // -displayfd: the server takes the first free display and writes its number once it listens.
        m_proc->start(exe, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                            QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                            QStringLiteral("tcp")});
        if (!m_proc->waitForStarted(5000)) {
            Stop();
            return false;
        }
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (!out.contains('\n') && t.elapsed() < 15000 && m_proc->state() == QProcess::Running) {
            m_proc->waitForReadyRead(200);
            out += m_proc->readAllStandardOutput();
        }
        bool ok = false;
        const int n = out.trimmed().toInt(&ok);
        if (!ok || m_proc->state() != QProcess::Running) {
            Stop();
            return false;
        }
        m_display = QStringLiteral(":%1").arg(n);
        return true;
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

// Polls until done() holds or the time is up; true when it held.
inline bool PollUntil(const std::function<bool()>& done, int timeoutMs = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QThread::msleep(100);
    }
    return true;
}

#ifdef PVLEDGER_PATH
// What pvledger printed on stdout (trimmed) and its exit status, for reading a test's results back.
struct Ledger {
    QString out;
    int rc = -1;
};

inline Ledger RunLedger(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(PVLEDGER_PATH), args);
    if (!p.waitForFinished(30000))
        p.kill();
    p.waitForFinished();
    return {QString::fromUtf8(p.readAllStandardOutput()).trimmed(), p.exitCode()};
}
#endif

// The real program on a display, started with args and killed when the test ends, however it ends.
class RunningHost {
public:
    RunningHost(const QString& display, const QString& program, const QStringList& args)
    {
        m_process.setProcessEnvironment(XEnvironment(display));
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(program, args);
    }
    ~RunningHost()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    RunningHost(const RunningHost&) = delete;
    RunningHost& operator=(const RunningHost&) = delete;
    bool Started() { return m_process.waitForStarted(10000); }
    QProcess& Process() { return m_process; }

private:
    QProcess m_process;
};

// xdotool on one display: windows by name, focus, keys and text.
class XDo {
public:
    explicit XDo(QString display) : m_display(std::move(display)) {}

    // The first visible window whose name matches the regular expression; empty when none.
    QString Find(const QString& nameRegex) const
    {
        return Tool(m_display, QStringLiteral("xdotool"),
                    {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), nameRegex})
            .section(QLatin1Char('\n'), 0, 0);
    }
    QString WaitFor(const QString& nameRegex, int timeoutMs = 20000) const
    {
        QString id;
        PollUntil([&] { return !(id = Find(nameRegex)).isEmpty(); }, timeoutMs);
        return id;
    }
    bool WaitGone(const QString& nameRegex, int timeoutMs = 20000) const
    {
        return PollUntil([&] { return Find(nameRegex).isEmpty(); }, timeoutMs);
    }
    // Without a window manager the focus is ours to give.
    void Focus(const QString& window) const
    {
        Tool(m_display, QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    }
    void Keys(const QStringList& keys) const
    {
        Tool(m_display, QStringLiteral("xdotool"), QStringList{QStringLiteral("key"), QStringLiteral("--clearmodifiers")} + keys);
    }
    void Type(const QString& text) const
    {
        MapKeysFor(text);
        Tool(m_display, QStringLiteral("xdotool"),
             {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
    }

private:
    // xdotool types a character the keyboard lacks by binding it to a spare key just before the
    // press, and the program sometimes takes the press before it has read the new binding: the
    // character is lost (most often the first Chinese one of the text). Characters bound to spare
    // keys beforehand are typed as plain keys. Without xmodmap the text is typed as it comes.
    void MapKeysFor(const QString& text) const
    {
        QStringList wanted;
        for (const char32_t c : text.toUcs4())
            if (c > 0xff)
                wanted << QStringLiteral("U%1").arg(quint32(c), 4, 16, QLatin1Char('0')).toUpper();
        if (wanted.isEmpty())
            return;
        const QStringList keymap = Tool(m_display, QStringLiteral("xmodmap"), {QStringLiteral("-pke")}).split(QLatin1Char('\n'));
        QStringList spare;
        for (const QString& line : keymap) {
            const QStringList words = line.simplified().split(QLatin1Char(' '));
            if (words.size() == 3 && words[0] == QLatin1String("keycode") && words[2] == QLatin1String("="))
                spare << words[1];
            for (const QString& w : words.mid(3))
                wanted.removeAll(w);  // already on a key
        }
        wanted.removeDuplicates();
        QStringList args;
        for (int i = 0; i < wanted.size() && i < spare.size(); ++i)
            args << QStringLiteral("-e") << QStringLiteral("keycode %1 = %2").arg(spare[i], wanted[i]);
        if (args.isEmpty())
            return;
        Tool(m_display, QStringLiteral("xmodmap"), args);
        QThread::msleep(300);  // the program reads the new keyboard map
    }

    QString m_display;
};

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
