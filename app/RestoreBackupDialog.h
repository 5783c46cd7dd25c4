// 文件 › 恢复备份…: the backups in the data folder, newest first, with their date and size.
#pragma once

#include <QDialog>
#include <QString>

class QTreeWidget;

class RestoreBackupDialog : public QDialog {
    Q_OBJECT
public:
    explicit RestoreBackupDialog(QWidget* parent = nullptr);
    QTreeWidget* List() const { return m_list; }
    // The backup chosen when the dialog was accepted.
    QString ChosenBackup() const { return m_chosen; }

private:
    void Accept();
    QTreeWidget* m_list;
    QString m_chosen;
};

// Where a backup is opened: beside databasePath (or in the data folder) as
// "<backup name>-恢复.<suffix>", a number added when that is taken; never an existing file.
QString RestoredCopyPath(const QString& backupPath, const QString& databasePath);
