#include "ModuleTable.h"

#include "DemandDlg_Dem.h"
#include "DemandModule.h"
#include "LoanbookDlg_LN.h"
#include "LoanbookModule.h"
#include "ModuleDlg.h"
#include "PVVariant.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <dlfcn.h>

namespace {

// The two modules the host links: their bindings are the host's, in the libraries' own terms.
const ModuleBinding* LoanbookBinding()
{
    static const ModuleBinding binding = MakeModuleBinding<CLoanbookDlg_LN>(&LoanbookModuleLoaded);
    return &binding;
}

const ModuleBinding* DemandBinding()
{
    static const ModuleBinding binding = MakeModuleBinding<CDemandDlg_Dem>(
        &DemandModuleLoaded,
        [](CModuleDlg& dlg, const QString& condition) { static_cast<CDemandDlg_Dem&>(dlg).Demand(condition); });
    return &binding;
}

// The binding of a library loaded by file name, or null with the reason.
const ModuleBinding* LoadBinding(const ModuleEntry& entry, QString& reason)
{
    const QDir dir(ModuleLibraryDirectory());
    const QString path = dir.filePath(entry.library);
    if (!QFileInfo(path).isFile()) {
        reason = QStringLiteral("文件夹“%1”中没有这个文件").arg(QDir::toNativeSeparators(dir.path()));
        return nullptr;
    }
    QLibrary library(path);
    // Kept loaded for the life of the process: its resources and its dialogs' code stay in use.
    if (!library.load()) {
        reason = QStringLiteral("无法载入（%1）").arg(library.errorString());
        return nullptr;
    }
    const auto bind = reinterpret_cast<ModuleBindingFunction>(library.resolve(kModuleBindingSymbol));
    const ModuleBinding* binding = bind ? bind() : nullptr;
    if (!binding || !binding->create) {
        reason = QStringLiteral("库中没有模块入口 %1").arg(QString::fromLatin1(kModuleBindingSymbol));
        return nullptr;
    }
    return binding;
}

}  // namespace

const std::vector<ModuleEntry>& HostModuleTable()
{
    static const std::vector<ModuleEntry> table = {
        {0, QStringLiteral("libLoanbook.so"), QStringLiteral("借贷管理"), ToolGlyph::Person, &LoanbookBinding},
        {1, QStringLiteral("libDemand.so"), QStringLiteral("记录查询"), ToolGlyph::Find, &DemandBinding},
        {2, QStringLiteral("libBookkeeping.so"), QStringLiteral("日常记账"), ToolGlyph::Account},
        {3, QStringLiteral("libStatistics.so"), QStringLiteral("收支统计"), ToolGlyph::Chart},
    };
    return table;
}

std::vector<PresentModule> LoadModuleTable(const std::vector<ModuleEntry>& table, QStringList& failures)
{
    std::vector<PresentModule> present;
    for (const ModuleEntry& entry : table) {
        QString reason;
        const ModuleBinding* binding = entry.builtIn ? entry.builtIn() : LoadBinding(entry, reason);
        if (binding && binding->loaded && !binding->loaded()) {
            binding = nullptr;
            reason = QStringLiteral("模块的资源未能注册");
        }
        if (!binding) {
            failures << QStringLiteral("“%1”（%2）：%3").arg(entry.caption, entry.library, reason);
            continue;
        }
        present.push_back({entry, binding});
    }
    return present;
}

QString ModuleLibraryDirectory()
{
    // The project's libraries sit together (bin/ in the build, lib/pvledger installed): the folder
    // of the shared-state library is the modules' folder too.
    // The shared state itself lives in that library, so its address names the file.
    Dl_info info{};
    if (dladdr(static_cast<const void*>(&PVGetVariant()), &info) && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    return QCoreApplication::applicationDirPath();
}
