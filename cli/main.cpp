#include "LedgerCommand.h"

#include "DbError.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
std::vector<LedgerCommand>& Commands()
{
    static std::vector<LedgerCommand> commands;
    return commands;
}

int Usage()
{
    std::fprintf(stderr, "用法：\n");
    for (const LedgerCommand& c : Commands())
        std::fprintf(stderr, "  pvledger %s %s\n", c.name, c.usage);
    return 2;
}
}  // namespace

bool RegisterLedgerCommand(const LedgerCommand& command)
{
    Commands().push_back(command);
    return true;
}

void LedgerError(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

void LedgerDbError(const DbError& e)
{
    LedgerError(FormatErrorReport(e).replace(QLatin1String("\r\n"), QLatin1String("\n")).trimmed());
}

void LedgerOut(const QString& text)
{
    std::fprintf(stdout, "%s\n", text.toUtf8().constData());
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    if (args.isEmpty() || args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h"))
        return Usage();
    const QString name = args.takeFirst();
    for (const LedgerCommand& c : Commands()) {
        if (name == QLatin1String(c.name))
            return c.run(args);
    }
    LedgerError(QStringLiteral("未知的命令“%1”。").arg(name));
    return Usage();
}
