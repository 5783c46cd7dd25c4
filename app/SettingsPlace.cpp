/*
 * Decides which folders hold the settings and the data, creates them, and supplies the message
 * shown when a write fails. SettingsInputsFor reads the environment and the install record into a
 * SettingsInputs, so ChooseSettingsPlace works from that struct and touches the disk only to
 * compare directories. PrepareSettingsPlace then makes the chosen folders. Its failures reach the
 * message box only if InstallWriteFailureReport has run first.
 */
#include "SettingsPlace.h"

#include "Profile.h"
#include "UserPrompt.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <pwd.h>
#include <unistd.h>

#ifndef PV_INSTALL_RECORD
#error "PV_INSTALL_RECORD comes from cmake/PvInstall.cmake"
#endif

namespace {

// cleanPath drops a trailing slash except at the root, so "/" stays "/" and "/a/b/" does not
// become "/a/b//".
QString WithSlash(const QString& dir)
{
    const QString clean = QDir::cleanPath(dir);
    return clean.endsWith(QLatin1Char('/')) ? clean : clean + QLatin1Char('/');
}

// An XDG base directory: the variable when it holds an absolute path, else the fallback under HOME.
QString XdgBase(const QString& value, const QString& home, const QString& fallback)
{
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return value;
    return home + QLatin1Char('/') + fallback;
}

bool SameDirectory(const QString& a, const QString& b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    // canonicalFilePath resolves symbolic links and is empty for a missing path; without the empty
    // check two missing directories would count as the same.
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

QString HomeDirectory()
{
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty())
        return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return QString::fromLocal8Bit(pw->pw_dir);
    return QStringLiteral("/");
}

class WriteFailureReport {
public:
    void operator()(const QString& path, const QString& reason)
    {
        const QString clean = QDir::cleanPath(path);
        for (const QString& done : m_reported) {
            // The added slash limits the match to whole folder names: a reported "/a/Data" covers
            // "/a/Data/x" but not "/a/Database".
            if (clean == done || clean.startsWith(done + QLatin1Char('/')))
                return;
        }
        // Recorded before the box opens, so the same failure arriving while it is still up returns
        // early.
        m_reported.push_back(clean);
        PVMessageBox(QApplication::activeWindow(),
                     QStringLiteral("无法写入“%1”：\n%2\n\n对它的更改不会被保存；本次运行中不再提示。")
                         .arg(QDir::toNativeSeparators(clean), reason),
                     MsgIcon::Warning, MsgButtons::Ok);
    }

private:
    QStringList m_reported;
};

}  // namespace

SettingsPlace ChooseSettingsPlace(const SettingsInputs& in)
{
    SettingsPlace place;
    if (!in.optionDir.isEmpty()) {
        place.rule = SettingsPlace::Option;
        // A relative option is resolved against the current directory: "conf" given in /home/u
        // becomes "/home/u/conf/".
        place.settingsDir = WithSlash(QDir(in.optionDir).absolutePath());
        place.dataDir = place.settingsDir + QStringLiteral("Data/");
    } else if (!in.installedBinDir.isEmpty() && SameDirectory(in.programDir, in.installedBinDir)) {
        place.rule = SettingsPlace::Installed;
        // With no XDG variables, home /home/u and program name pvhost, this gives
        // "/home/u/.config/pvhost/", and the data goes to "/home/u/.local/share/pvhost/Data/".
        place.settingsDir = WithSlash(XdgBase(in.xdgConfigHome, in.home, QStringLiteral(".config")) + QLatin1Char('/')
                                      + in.programName);
        place.dataDir = WithSlash(XdgBase(in.xdgDataHome, in.home, QStringLiteral(".local/share")) + QLatin1Char('/')
                                  + in.programName + QStringLiteral("/Data"));
    } else {
        place.rule = SettingsPlace::BesideProgram;
        place.settingsDir = WithSlash(in.programDir);
        place.dataDir = place.settingsDir + QStringLiteral("Data/");
    }
    return place;
}

SettingsInputs SettingsInputsFor(const QString& optionDir, const QString& programDir, const QString& programName)
{
    SettingsInputs in;
    in.optionDir = optionDir;
    in.programDir = programDir;
    in.installedBinDir = InstalledBinDir(programDir);
    in.xdgConfigHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    in.xdgDataHome = qEnvironmentVariable("XDG_DATA_HOME");
    in.home = HomeDirectory();
    in.programName = programName;
    return in;
}

QString InstallRecordPath(const QString& programDir)
{
    return QDir::cleanPath(programDir + QLatin1Char('/') + QStringLiteral(PV_INSTALL_RECORD));
}

QString InstalledBinDir(const QString& programDir)
{
    QFile f(InstallRecordPath(programDir));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    // Only the first line counts, trimmed of its newline; a blank one gives an empty result, which
    // ChooseSettingsPlace treats as not installed.
    return QString::fromUtf8(f.readLine()).trimmed();
}

bool PrepareSettingsPlace(const SettingsPlace& place)
{
    bool ok = true;
    // The settings folder goes first: when the data folder lies inside it and both fail, the one
    // message names the outer folder.
    for (const QString& dir : {place.settingsDir, place.dataDir}) {
        // Cleared so that an error left by an earlier call is not reported as the reason here.
        errno = 0;
        if (QFileInfo(dir).isDir() || QDir().mkpath(dir))
            continue;
        ReportWriteFailure(QDir::cleanPath(dir), WriteFailureReason(errno, QStringLiteral("无法创建文件夹。")));
        ok = false;
    }
    return ok;
}

void InstallWriteFailureReport()
{
    SetProfileWriteFailureHandler(WriteFailureReport());
}
