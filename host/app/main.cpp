// pvhost: the household-ledger host program.
#include "MainWindow.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("pvhost"));
    return RunHost(QApplication::arguments());
}
