/*
 * Fills a list once, at construction, with what ListBackups() returns, and keeps every backup's
 * full path as hidden data on its row. Accepting the dialog stores the current row's path in
 * m_chosen for the caller to read afterwards. RestoredCopyPath() works apart from the dialog: it
 * only finds a free file name for the copy, and creates nothing.
 */
#include "RestoreBackupDialog.h"

#include "DatabaseName.h"
#include "DatabaseSession.h"
#include "Profile.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Steps by 1024 with one decimal from KB up: 1023 stays in bytes, 1536 reads 1.5 KB. MB is the
// largest unit, so 2 GiB reads 2048.0 MB.
QString SizeText(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 字节").arg(bytes);
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KB").arg(double(bytes) / 1024.0, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(double(bytes) / (1024.0 * 1024.0), 0, 'f', 1);
}
}  // namespace

RestoreBackupDialog::RestoreBackupDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("恢复备份"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("备份文件夹：%1\n选中的备份会复制成一个新文件再打开；备份本身和当前的数据库都不会改动。")
                                     .arg(QDir::toNativeSeparators(BackupDirectory())),
                                 this));
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("backupList"));
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({QStringLiteral("数据库"), QStringLiteral("备份时间"), QStringLiteral("大小"), QStringLiteral("文件")});
    // Rows keep the order of ListBackups(); nothing is sorted here, so its first entry is the one
    // preselected below.
    for (const BackupEntry& b : ListBackups()) {
        auto* item = new QTreeWidgetItem(m_list, {b.database, b.made.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                                  SizeText(b.size), QFileInfo(b.path).fileName()});
        // The last column shows only the file name, so the full path travels in column 0, where
        // Accept() reads it.
        item->setData(0, Qt::UserRole, b.path);
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    }
    m_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    if (m_list->topLevelItemCount() > 0)
        m_list->setCurrentItem(m_list->topLevelItem(0));
    layout->addWidget(m_list);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* open = buttons->addButton(QStringLiteral("打开副本"), QDialogButtonBox::AcceptRole);
    open->setObjectName(QStringLiteral("openCopy"));
    // The current row was set before currentItemChanged is connected, so the button's first state
    // is set by hand; with no backups it starts disabled.
    open->setEnabled(m_list->currentItem() != nullptr);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &RestoreBackupDialog::Accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A double click takes the same way as the button, so m_chosen is filled in both cases.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &RestoreBackupDialog::Accept);
    connect(m_list, &QTreeWidget::currentItemChanged, this,
            [open](QTreeWidgetItem* current) { open->setEnabled(current != nullptr); });
    layout->addWidget(buttons);
    resize(640, 360);
}

void RestoreBackupDialog::Accept()
{
    // Without a current row the dialog stays open and m_chosen is unchanged.
    const QTreeWidgetItem* item = m_list->currentItem();
    if (!item)
        return;
    m_chosen = item->data(0, Qt::UserRole).toString();
    accept();
}

// DataDirectory() is joined without a separator, so it must end in a slash, as the other branch
// adds one itself.
QString RestoredCopyPath(const QString& backupPath, const QString& databasePath)
{
    // A server database has no folder of its own: the copy goes to the data folder.
    const QString dir = databasePath.isEmpty() || IsServerDatabase(databasePath)
                            ? DataDirectory()
                            : QFileInfo(databasePath).absolutePath() + QLatin1Char('/');
    // completeBaseName() cuts only at the last dot: "home.old.pvd" becomes "home.old-恢复.pvd".
    const QFileInfo backup(backupPath);
    const QString suffix = backup.suffix().isEmpty() ? QStringLiteral("pvd") : backup.suffix();
    QString path = dir + backup.completeBaseName() + QStringLiteral("-恢复.") + suffix;
    // exists() follows links and is false for a dangling one, hence the separate isSymLink() test.
    // The second copy gets "-恢复-2", the third "-恢复-3".
    for (int n = 2; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n)
        path = dir + backup.completeBaseName() + QStringLiteral("-恢复-%1.").arg(n) + suffix;
    return path;
}
