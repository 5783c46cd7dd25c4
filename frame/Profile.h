// Settings files with the semantics the dialogs rely on (PVSet.ini and the scheme lists).
#pragma once

#include "pvframe_export.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// Integer read: the default when the file, section or key is missing; 0 when the value is not a
// number; the leading digits otherwise, a leading minus giving a negative number.
PVFRAME_EXPORT int ProfileGetInt(const QString& path, const QString& section, const QString& key, int defaultValue);
// The same read without a default: nothing when the file, section or key is missing.
PVFRAME_EXPORT std::optional<int> ProfileFindInt(const QString& path, const QString& section, const QString& key);
// Text read: the default when missing; cut to maxLength characters (maxLength < 0: no cut).
PVFRAME_EXPORT QString ProfileGetString(const QString& path, const QString& section, const QString& key,
                                        const QString& defaultValue, int maxLength = -1);
// A settings file read once, for many keys, with the rules of ProfileGetInt and ProfileGetString.
// A file that cannot be read whole (missing, not a regular file, over kProfileMaxBytes) reads as empty.
constexpr qint64 kProfileMaxBytes = 16 * 1024 * 1024;
class PVFRAME_EXPORT ProfileSnapshot {
public:
    explicit ProfileSnapshot(const QString& path);
    ~ProfileSnapshot();
    int GetInt(const QString& section, const QString& key, int defaultValue) const;
    QString GetString(const QString& section, const QString& key, const QString& defaultValue, int maxLength = -1) const;
    // The names of the sections in the file, in file order.
    QStringList Sections() const;
    // Why the file was not read; empty when it was, or when it does not exist.
    const QString& Refusal() const { return m_refusal; }

private:
    bool Find(const QString& section, const QString& key, QString& value) const;
    struct Index;
    std::unique_ptr<Index> m_index;
    QString m_refusal;
};

// Write: creates the file (and section) when needed and keeps every other section and key.
// Returns false on failure (and tells the write-failure handler); callers that must ignore failures simply do.
PVFRAME_EXPORT bool ProfileWriteString(const QString& path, const QString& section, const QString& key,
                                       const QString& value);
PVFRAME_EXPORT bool ProfileWriteInt(const QString& path, const QString& section, const QString& key, int value);

// The running executable's own directory, ending in "/".
PVFRAME_EXPORT QString ExecutableDirectory();
// The directory PVSet.ini is kept in, ending in "/": the one the host chose, else the executable's.
PVFRAME_EXPORT QString ProgramDirectory();
// The folder the data files are kept in (the default database, the scheme lists), ending in "/":
// the one the host chose, else ProgramDirectory() followed by "Data/".
PVFRAME_EXPORT QString DataDirectory();
// The settings file of the modules: the program directory followed by "PVSet.ini".
PVFRAME_EXPORT QString SettingsFilePath();
// Chooses both directories; an empty data folder means dir + "Data/". Empty dir restores the defaults.
PVFRAME_EXPORT void SetAppDirectories(const QString& dir, const QString& dataDir);
// Chooses dir for PVSet.ini and dir + "Data/" for the data (tests and --settings-dir).
PVFRAME_EXPORT void SetProgramDirectoryOverride(const QString& dir);

// Called with the file and the reason (in the user's words) whenever a settings write fails.
// Returns the previous handler; an empty one leaves failures to the callers' return values.
using ProfileWriteFailureHandler = std::function<void(const QString& path, const QString& reason)>;
PVFRAME_EXPORT ProfileWriteFailureHandler SetProfileWriteFailureHandler(ProfileWriteFailureHandler handler);
// Tells the write-failure handler about another file (or folder) that could not be written.
PVFRAME_EXPORT void ReportWriteFailure(const QString& path, const QString& reason);
// The reason for a failed file operation in the user's words, from the system's error number
// (errno right after the failure); fallback is the library's own text when the number is 0.
PVFRAME_EXPORT QString WriteFailureReason(int errorNumber, const QString& fallback = QString());

// A stored column width: below 10 gives 10, above maximum gives maximum (signed comparison).
PVFRAME_EXPORT int ClampColumnWidth(int value, int maximum);
