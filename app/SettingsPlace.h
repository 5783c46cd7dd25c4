// Where the host keeps PVSet.ini and its data folder, and the rule that decides it:
// --settings-dir DIR when given; the XDG directories for a copy started from the directory it was
// installed to (nothing is ever written into /usr/bin); beside the program for any other copy.
#pragma once

#include <QString>

// What the rule looks at, gathered once at start.
struct SettingsInputs {
    QString optionDir;        // --settings-dir, empty when not given
    QString programDir;       // the running executable's directory
    QString installedBinDir;  // the directory this copy was installed to; empty for a copy never installed
    QString xdgConfigHome;    // the variables as set (empty when unset)
    QString xdgDataHome;
    QString home;
    QString programName;      // the folder name under the XDG directories
};

struct SettingsPlace {
    enum Rule { Option, Installed, BesideProgram };
    Rule rule = BesideProgram;
    QString settingsDir;  // holds PVSet.ini; absolute, ends in "/"
    QString dataDir;      // the data folder itself ("…/Data/"); absolute, ends in "/"
};

SettingsPlace ChooseSettingsPlace(const SettingsInputs& in);

// The inputs of this process: the environment and the install record beside programDir.
SettingsInputs SettingsInputsFor(const QString& optionDir, const QString& programDir, const QString& programName);

// The record `cmake --install` leaves for an installed copy, relative to its executable's
// directory; it holds the directory the executables were installed to.
QString InstallRecordPath(const QString& programDir);
// The directory named by that record, or empty when there is none.
QString InstalledBinDir(const QString& programDir);

// Creates both folders when missing (parents included). Each one that cannot be made is
// reported to the write-failure handler; false when any failed.
bool PrepareSettingsPlace(const SettingsPlace& place);

// Shows each failed settings or data write once per run: the first failure for a file, or for
// a folder that could not be made, stands for every later failure under it.
void InstallWriteFailureReport();
