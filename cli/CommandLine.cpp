/*
 * Reads command-line arguments against a table of options and writes the usage and help text from
 * the same kind of table. ReadOptions looks up each argument, passes it with its value to the
 * caller's callback and throws BadArgument on the first one it can't accept. RepeatedOption is a
 * separate scan that reports a repeat instead of throwing. Hidden options are left out of the
 * texts but are still accepted when parsing.
 */
#include "CommandLine.h"

#include "LedgerWrite.h"

#include <algorithm>

namespace {
bool Shown(const CliOption& o)
{
    return !(o.flags & kCliHidden);
}

bool IsOption(const CliOption& o)
{
    return !(o.flags & kCliPositional);
}

// The match is exact and limited to options sharing a bit with `groups`. The pointer refers to the
// table's entry, which lets ReadOptions spot repeats by address.
const CliOption* Find(CliOptions table, const QString& name, unsigned groups)
{
    for (const CliOption& o : table) {
        if (IsOption(o) && (o.groups & groups) && name == QLatin1String(o.name))
            return &o;
    }
    return nullptr;
}

QString Label(const CliOption& o)
{
    return o.TakesValue() ? QStringLiteral("%1 %2").arg(QLatin1String(o.name), QString::fromUtf8(o.value))
                          : o.Name();
}

// Columns on a console: the Chinese characters and full-width signs take two.
int DisplayWidth(const QString& text)
{
    int width = 0;
    for (const QChar c : text)
        width += c.unicode() >= 0x2E80 ? 2 : 1;
    return width;
}

QString Synopsis(CliOptions table, unsigned group)
{
    QStringList items;
    for (const CliOption& o : table) {
        if (!IsOption(o) || !Shown(o) || !(o.groups & group))
            continue;
        const bool required = o.flags & kCliRequired;
        // An alternative joins the item before it, inside the bracket if there is one: "[--a]"
        // followed by --b becomes "[--a | --b]". With nothing before it, it starts its own item.
        if ((o.flags & kCliOr) && !items.isEmpty()) {
            QString& last = items.last();
            if (last.endsWith(QLatin1Char(']')))
                last.insert(last.size() - 1, QStringLiteral(" | ") + Label(o));
            else
                last += QStringLiteral(" | ") + Label(o);
            continue;
        }
        items << (required ? Label(o) : QStringLiteral("[%1]").arg(Label(o)));
    }
    return items.join(QLatin1Char(' '));
}
}  // namespace

QString MissingValueText(const CliStyle& style, const CliOption& option)
{
    return QString::fromUtf8(style.missing)
        .arg(option.Name(), option.missing ? QString::fromUtf8(option.missing) : QStringLiteral("值"));
}

// `take` runs as each option is read, so earlier options have already been delivered when a later
// one throws. Without `positional`, each argument that is not an option is refused.
void ReadOptions(const QStringList& args, int from, CliOptions table, unsigned groups, const CliStyle& style,
                 const std::function<void(const CliOption& option, const QString& value)>& take,
                 QStringList* positional)
{
    std::vector<const CliOption*> seen;
    for (int i = from; i < args.size(); ++i) {
        const QString& a = args[i];
        const CliOption* o = Find(table, a, groups);
        if (!o) {
            if (positional && !a.startsWith(QLatin1String("--"))) {
                positional->append(a);
                continue;
            }
            throw BadArgument(QString::fromUtf8(style.unknown).arg(a));
        }
        if (std::find(seen.begin(), seen.end(), o) != seen.end())
            throw BadArgument(QStringLiteral("选项 %1 只能给出一次。").arg(a));
        seen.push_back(o);
        QString value;
        if (o->TakesValue()) {
            // Unless the style allows dash values, a following "--x" counts as a missing value and
            // is not consumed.
            if (i + 1 >= args.size() || (!style.dashValues && args[i + 1].startsWith(QLatin1String("--"))))
                throw BadArgument(MissingValueText(style, *o));
            value = args[++i];
        }
        take(*o, value);
    }
}

QString RepeatedOption(const QStringList& args, CliOptions table)
{
    QStringList seen;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a.size() < 3 || !a.startsWith(QLatin1String("--")))
            continue;
        if (seen.contains(a))
            return a;
        seen << a;
        // All groups are searched, and a known option's value is skipped so that a value looking
        // like an option is not counted. Unknown options are still checked for repeats.
        const CliOption* o = Find(table, a, ~0u);
        if (o && o->TakesValue())
            ++i;
    }
    return QString();
}

QString UsageText(const char* usage, CliOptions table)
{
    QString text = QString::fromUtf8(usage);
    for (int n = 1; n <= 9; ++n) {
        const QString mark = QLatin1Char('%') + QString::number(n);
        // Mark %n stands for group bit n - 1, so %3 takes the options with bit 4.
        if (text.contains(mark))
            text.replace(mark, Synopsis(table, 1u << (n - 1)));
    }
    return text;
}

QStringList HelpLines(CliOptions table)
{
    int width = 0;
    for (const CliOption& o : table) {
        if (Shown(o))
            width = std::max(width, DisplayWidth(Label(o)));
    }
    width += 2;
    QStringList lines;
    for (const CliOption& o : table) {
        if (!Shown(o))
            continue;
        const QString label = Label(o);
        // An option without help still gets one line, because splitting empty text yields one
        // empty part.
        const QStringList help = QString::fromUtf8(o.help ? o.help : "").split(QLatin1Char('\n'));
        for (int i = 0; i < help.size(); ++i) {
            const QString head = i == 0 ? label : QString();
            // Padding is counted in console columns, not characters, so labels with Chinese text
            // line up. Continuation lines have an empty head and get the full width.
            lines << QStringLiteral("  %1%2%3").arg(head, QString(width - DisplayWidth(head), QLatin1Char(' ')), help[i]);
        }
    }
    return lines;
}
