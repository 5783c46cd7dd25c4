// pvhost: the household-ledger host program.
#include "Localization.h"
#include "MainWindow.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("pvhost"));
    // Message boxes without a caption of their own carry the program's name.
    QApplication::setApplicationDisplayName(QStringLiteral("家庭账本"));
    InstallQtChineseTranslations();
    return RunHost(QApplication::arguments());
}
