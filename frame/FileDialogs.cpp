/*
 * Asks for a file name with Qt's own dialog, showing sizes, types and dates in the program's
 * wording instead of the system's. Both Ask functions build a dialog and pass it to RunFileDialog,
 * which prepares it through UseProgramFileDialog, runs it and returns one path. A proxy over Qt's
 * file model replaces the display texts of three columns and passes everything else through. An
 * empty result means that nothing was chosen.
 */
#include "FileDialogs.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QTreeView>

namespace {
// Qt's file model: 0 name, 1 size, 2 type, 3 date modified.
enum Column { SizeColumn = 1, TypeColumn = 2, DateColumn = 3 };

// Rewrites the texts Qt's file model takes from the system's locale, or leaves untranslated.
class ProgramLocaleFileModel : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        // Null until a file model is set as the source; the base class answers then.
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid())
            return QIdentityProxyModel::data(index, role);
        // The file model's isDir, size and lastModified expect its own indexes, not the proxy's.
        const QModelIndex source = mapToSource(index);
        switch (index.column()) {
        case SizeColumn: {
            if (files->isDir(source))
                return QString();
            return FileSizeText(files->size(source));
        }
        case TypeColumn:
            // The type of a file is its MIME comment, read in the program's locale already.
            if (files->isDir(source))
                return QStringLiteral("文件夹");
            break;
        case DateColumn: {
            const QDateTime modified = files->lastModified(source);
            return modified.isValid() ? QLocale().toString(modified, QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
        }
        default: break;
        }
        return QIdentityProxyModel::data(index, role);
    }
};

QString RunFileDialog(QFileDialog& dialog, QString* selectedFilter)
{
    UseProgramFileDialog(dialog);
    // selectedFilter works both ways: its text preselects a filter here, and after acceptance it
    // receives the one in use. Cancelling leaves it as it was.
    if (selectedFilter && !selectedFilter->isEmpty())
        dialog.selectNameFilter(*selectedFilter);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    if (selectedFilter)
        *selectedFilter = dialog.selectedNameFilter();
    return dialog.selectedFiles().front();
}
}  // namespace

QString FileSizeText(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 字节").arg(bytes);
    static const char* const kUnits[] = {"KB", "MB", "GB", "TB", "PB"};
    double value = double(bytes) / 1024.0;
    std::size_t unit = 0;
    // 1572864 bytes start as 1536 KB and become 1.5 MB, shown with two decimals. The bound on unit
    // stops at the last entry, so larger values stay in PB.
    while (value >= 1024.0 && unit + 1 < std::size(kUnits)) {
        value /= 1024.0;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(QLocale().toString(value, 'f', 2), QLatin1String(kUnits[unit]));
}

void UseProgramFileDialog(QFileDialog& dialog)
{
    // Must come first: the proxy model and the tree view looked up below belong to Qt's widget
    // dialog, not to a native one.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // A second call on the same dialog keeps the proxy it has, so the signal below is not
    // connected twice.
    if (dynamic_cast<ProgramLocaleFileModel*>(dialog.proxyModel()))
        return;
    // The dialog is the parent and deletes the proxy with itself.
    auto* model = new ProgramLocaleFileModel(&dialog);
    dialog.setProxyModel(model);
    // Qt's list starts with narrow columns that cut sizes, types and dates: fitted to them once a
    // folder is read; the user may drag them afterwards.
    auto* files = qobject_cast<QFileSystemModel*>(model->sourceModel());
    // Found by the object name Qt gives its detail list. Without a match the columns keep their
    // widths and the dialog still works.
    auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    // With list as the context object, the connection ends when the list is destroyed, so the
    // captured pointer is not used afterwards.
    if (files && list)
        QObject::connect(files, &QFileSystemModel::directoryLoaded, list, [list] {
            for (int column : {SizeColumn, TypeColumn, DateColumn})
                list->resizeColumnToContents(column);
        });
}

QString AskOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                        QString* selectedFilter)
{
    QFileDialog dialog(parent, caption, dir, filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Accepts one file that exists, so the single path returned is the whole selection.
    dialog.setFileMode(QFileDialog::ExistingFile);
    return RunFileDialog(dialog, selectedFilter);
}

QString AskSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                        QString* selectedFilter)
{
    QFileDialog dialog(parent, caption, dir, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Allows a name that does not exist yet. Qt's overwrite question stays on, since the option
    // that turns it off is not set.
    dialog.setFileMode(QFileDialog::AnyFile);
    return RunFileDialog(dialog, selectedFilter);
}
