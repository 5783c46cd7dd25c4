// pvhost: the household-ledger host program.
#include "Localization.h"
#include "MainWindow.h"

#include <QApplication>
#include <QStringList>

int main(int argc, char** argv)
{
    // --version and --help answer without a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (int exitCode = 0; AnswerWithoutWindow(arguments, exitCode))
        return exitCode;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("pvhost"));
    QApplication::setApplicationVersion(QStringLiteral(PV_VERSION));
    // Message boxes without a caption of their own carry the program's name.
    QApplication::setApplicationDisplayName(QStringLiteral("家庭账本"));
    UseChineseLocale();
    return RunHost(QApplication::arguments());
}
