#include "LedgerCommand.h"

#include "DatabaseName.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {
std::vector<LedgerCommand>& Commands()
{
    static std::vector<LedgerCommand> commands;
    return commands;
}

int Usage(FILE* to = stderr, int exitCode = 2)
{
    std::fprintf(to, "用法：\n");
    for (const LedgerCommand& c : Commands())
        std::fprintf(to, "  pvledger %s %s\n", c.name, UsageText(c.usage, c.options).toUtf8().constData());
    std::fprintf(to, "  pvledger help 命令      显示一条命令的选项和例子\n");
    std::fprintf(to, "  pvledger --version     显示版本号\n");
    return exitCode;
}

// The command being run, for its usage after a wrong command line.
const LedgerCommand* g_current = nullptr;

QString UsageOf(const LedgerCommand& c)
{
    return QStringLiteral("用法：pvledger %1 %2").arg(QLatin1String(c.name), UsageText(c.usage, c.options));
}

const LedgerCommand* Find(const QString& name)
{
    for (const LedgerCommand& c : Commands()) {
        if (name == QLatin1String(c.name))
            return &c;
    }
    return nullptr;
}

// Prints a text block indented by two spaces, one line at a time.
void PrintIndented(const char* text)
{
    for (const QString& line : QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        std::fprintf(stdout, "  %s\n", line.toUtf8().constData());
}

// Qt reads an argument that is not UTF-8 with U+FFFD in place of the bytes it cannot read, which
// would be stored or looked up as if typed so: such an argument is refused instead.
QString InvalidUtf8Argument(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8(QByteArrayView(argv[i]));
        if (!utf8.hasError())
            continue;
        const QByteArray before = i > 1 ? QByteArray(argv[i - 1]) : QByteArray();
        if (before.startsWith("--"))
            return QStringLiteral("选项 %1 的值不是有效的 UTF-8 文字，请用 UTF-8 给出它。").arg(QString::fromUtf8(before));
        return QStringLiteral("第 %1 个参数不是有效的 UTF-8 文字，请用 UTF-8 给出它。").arg(i);
    }
    return QString();
}

int Help(const QStringList& args)
{
    if (args.isEmpty())
        return Usage(stdout, 0);
    const LedgerCommand* c = args.size() == 1 ? Find(args[0]) : nullptr;
    if (!c) {
        if (args.size() == 1)
            LedgerError(QStringLiteral("未知的命令“%1”。").arg(args[0]));
        else
            LedgerError(QStringLiteral("help 只接受一个命令名：“%1”是多余的参数。").arg(args[1]));
        return Usage();
    }
    std::fprintf(stdout, "%s\n", UsageOf(*c).toUtf8().constData());
    std::fprintf(stdout, "\n选项：\n");
    const QStringList lines = HelpLines(c->options);
    for (const QString& line : lines)
        std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    if (lines.isEmpty())
        std::fprintf(stdout, "  （没有选项）\n");
    if (c->note && *c->note)
        PrintIndented(c->note);
    std::fprintf(stdout, "\n例子：\n");
    if (c->example && *c->example)
        PrintIndented(c->example);
    else
        std::fprintf(stdout, "  pvledger %s %s\n", c->name, UsageText(c->usage, c->options).toUtf8().constData());
    return 0;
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

QString CurrentUsage()
{
    return g_current ? UsageOf(*g_current) : QString();
}

int LedgerUsageError(const QString& text)
{
    LedgerError(text);
    const QString usage = CurrentUsage();
    if (!usage.isEmpty())
        LedgerError(usage);
    return 2;
}

void LedgerJsonOut(const QJsonObject& document)
{
    const QByteArray text = QJsonDocument(document).toJson(QJsonDocument::Indented);
    std::fwrite(text.constData(), 1, std::size_t(text.size()), stdout);
}

namespace {
// Where the empty array of key ends in the indented text of a document: the offset just after
// its "[\n", and the indentation of its "]" line.
std::pair<qsizetype, qsizetype> EmptyArrayAt(const QByteArray& text, const QByteArray& key)
{
    const QByteArray opening = "\"" + key + "\": [\n";
    const qsizetype at = text.indexOf(opening);
    if (at < 0)
        return {-1, 0};
    const qsizetype inside = at + opening.size();
    qsizetype spaces = 0;
    while (inside + spaces < text.size() && text[inside + spaces] == ' ')
        ++spaces;
    return {inside, spaces};
}
}  // namespace

LedgerJsonStream::LedgerJsonStream(const QJsonObject& head, const QString& arrayKey) : m_key(arrayKey.toUtf8())
{
    const QByteArray text = QJsonDocument(head).toJson(QJsonDocument::Indented);
    const auto [inside, spaces] = EmptyArrayAt(text, m_key);
    m_prefix = text.left(inside);
    m_indent = QByteArray(spaces + 4, ' ');
}

void LedgerJsonStream::Start()
{
    if (m_started)
        return;
    m_started = true;
    std::fwrite(m_prefix.constData(), 1, std::size_t(m_prefix.size()), stdout);
}

void LedgerJsonStream::Row(const QJsonObject& element)
{
    Start();
    // The element as the whole document would indent it: every line moved in by its depth.
    QByteArray text = QJsonDocument(element).toJson(QJsonDocument::Indented);
    if (text.endsWith('\n'))
        text.chop(1);
    text.replace("\n", "\n" + m_indent);
    QByteArray out;
    out.reserve(text.size() + m_indent.size() + 2);
    if (m_any)
        out += ",\n";
    out += m_indent;
    out += text;
    m_any = true;
    std::fwrite(out.constData(), 1, std::size_t(out.size()), stdout);
}

void LedgerJsonStream::RowText(const QByteArray& element)
{
    Start();
    if (m_any)
        std::fwrite(",\n", 1, 2, stdout);
    m_any = true;
    std::fwrite(element.constData(), 1, std::size_t(element.size()), stdout);
}

namespace {
// A string as QJsonDocument writes it: quote, backslash and control characters escaped (\b \f
// \n \r \t, others \u00xx), the rest as UTF-8, a lone surrogate as \uxxxx. Written straight into
// room made beforehand (six bytes a unit at most), the array cut to what was written.
void AppendJsonString(QByteArray& out, const QString& s)
{
    static const char hex[] = "0123456789abcdef";
    const qsizetype start = out.size();
    out.resize(start + 6 * s.size() + 2);
    char* o = out.data() + start;
    *o++ = '"';
    const char16_t* p = reinterpret_cast<const char16_t*>(s.utf16());
    const char16_t* const end = p + s.size();
    while (p != end) {
        const char16_t u = *p++;
        if (u < 0x80) {
            if (u >= 0x20 && u != '"' && u != '\\') {
                *o++ = char(u);
                continue;
            }
            *o++ = '\\';
            switch (u) {
            case '"': *o++ = '"'; break;
            case '\\': *o++ = '\\'; break;
            case 0x08: *o++ = 'b'; break;
            case 0x0c: *o++ = 'f'; break;
            case 0x0a: *o++ = 'n'; break;
            case 0x0d: *o++ = 'r'; break;
            case 0x09: *o++ = 't'; break;
            default:
                *o++ = 'u';
                *o++ = '0';
                *o++ = '0';
                *o++ = hex[(u >> 4) & 0xf];
                *o++ = hex[u & 0xf];
            }
        } else if (u < 0x800) {
            *o++ = char(0xc0 | (u >> 6));
            *o++ = char(0x80 | (u & 0x3f));
        } else if (QChar::isSurrogate(u)) {
            if (QChar::isHighSurrogate(u) && p != end && QChar::isLowSurrogate(*p)) {
                const char32_t c = QChar::surrogateToUcs4(u, *p++);
                *o++ = char(0xf0 | (c >> 18));
                *o++ = char(0x80 | ((c >> 12) & 0x3f));
                *o++ = char(0x80 | ((c >> 6) & 0x3f));
                *o++ = char(0x80 | (c & 0x3f));
            } else {
                *o++ = '\\';
                *o++ = 'u';
                for (int shift = 12; shift >= 0; shift -= 4)
                    *o++ = hex[(u >> shift) & 0xf];
            }
        } else {
            *o++ = char(0xe0 | (u >> 12));
            *o++ = char(0x80 | ((u >> 6) & 0x3f));
            *o++ = char(0x80 | (u & 0x3f));
        }
    }
    *o++ = '"';
    out.resize(o - out.constData());
}

void AppendSpaces(QByteArray& out, int n)
{
    const qsizetype start = out.size();
    out.resize(start + n);
    std::memset(out.data() + start, ' ', std::size_t(n));
}
}  // namespace

JsonElement::JsonElement(int indent) : m_indent(indent) {}

void JsonElement::Key(const char* key)
{
    if (!m_any) {
        m_text.resize(0);  // keeps the room of the last element
        AppendSpaces(m_text, m_indent);
        m_text.append("{\n", 2);
    } else {
        m_text.append(",\n", 2);
    }
    m_any = true;
    AppendSpaces(m_text, m_indent + 4);
    m_text += '"';
    m_text.append(key);
    m_text.append("\": ", 3);
}

JsonElement& JsonElement::Text(const char* key, const QString& value)
{
    Key(key);
    AppendJsonString(m_text, value);
    return *this;
}

JsonElement& JsonElement::Ascii(const char* key, const char* text, int length)
{
    Key(key);
    m_text += '"';
    m_text.append(text, length);
    m_text += '"';
    return *this;
}

JsonElement& JsonElement::Int(const char* key, qint64 value)
{
    Key(key);
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(value));
    m_text.append(buf, r.ptr - buf);
    return *this;
}

JsonElement& JsonElement::Null(const char* key)
{
    Key(key);
    m_text.append("null", 4);
    return *this;
}

JsonElement& JsonElement::Texts(const char* key, const QString* first, const QString* last)
{
    Key(key);
    m_text.append("[\n", 2);
    for (const QString* t = first; t != last; ++t) {
        if (t != first)
            m_text.append(",\n", 2);
        AppendSpaces(m_text, m_indent + 8);
        AppendJsonString(m_text, *t);
    }
    if (first != last)
        m_text += '\n';
    AppendSpaces(m_text, m_indent + 4);
    m_text += ']';
    return *this;
}

const QByteArray& JsonElement::Finish()
{
    if (!m_any) {
        m_text.resize(0);
        AppendSpaces(m_text, m_indent);
        m_text.append("{\n", 2);
    } else {
        m_text += '\n';
    }
    AppendSpaces(m_text, m_indent);
    m_text += '}';
    m_any = false;
    return m_text;
}

void LedgerJsonStream::End(const QJsonObject& document)
{
    Start();
    const QByteArray text = QJsonDocument(document).toJson(QJsonDocument::Indented);
    const auto [inside, spaces] = EmptyArrayAt(text, m_key);
    Q_UNUSED(spaces);
    QByteArray out;
    if (m_any)
        out += '\n';
    out += text.mid(inside);
    std::fwrite(out.constData(), 1, std::size_t(out.size()), stdout);
}

QString VisibleText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && (u < 0x7F || u > 0x9F)) {
            out += c;
            continue;
        }
        switch (u) {
        case u'\t': out += QLatin1String("\\t"); break;
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        default: out += QString::asprintf("\\x%02x", unsigned(u)); break;
        }
    }
    return out;
}

void LedgerOut(const QString& text)
{
    std::fprintf(stdout, "%s\n", text.toUtf8().constData());
}

namespace {
// Why a database named on the command line cannot be used as written; empty when every one can.
// An option's value (a remark, say) is text to store, not a database.
QString ServerNameRefusal(const QStringList& args, CliOptions table)
{
    for (int i = 0; i < args.size(); ++i) {
        bool takesValue = false;
        for (const CliOption& o : table)
            takesValue |= !(o.flags & kCliPositional) && o.TakesValue() && args[i] == QLatin1String(o.name);
        if (takesValue) {
            ++i;
            continue;
        }
        const ServerNameFault fault = CheckServerName(args[i]);
        if (fault != ServerNameFault::None)
            return ServerNameFaultText(fault);
    }
    return QString();
}
}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Listings of a million lines into a file or a pipe: fewer, larger writes (a terminal keeps
    // its line buffering).
    static char outBuffer[1 << 16];
    if (!::isatty(STDOUT_FILENO))
        std::setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);
    QStringList args = app.arguments();
    args.removeFirst();
    if (args.isEmpty())
        return Usage();
    if (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h"))
        return Usage(stdout, 0);
    if (args[0] == QLatin1String("--version")) {
        std::fprintf(stdout, "pvledger %s\n", PV_VERSION);
        return 0;
    }
    const QString name = args.takeFirst();
    if (name == QLatin1String("help"))
        return Help(args);
    if (const LedgerCommand* c = Find(name)) {
        // "pvledger post --help" answers as "pvledger help post".
        if (args.size() == 1 && (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h")))
            return Help({name});
        g_current = c;
        const QString invalid = InvalidUtf8Argument(argc, argv);
        if (!invalid.isEmpty())
            return LedgerUsageError(invalid);
        // A password in a server name would stay in the shell's history: refused before it is used or
        // repeated anywhere.
        const QString badName = ServerNameRefusal(args, c->options);
        if (!badName.isEmpty())
            return LedgerUsageError(badName);
        // Before anything else: no option is taken last-wins, whatever else is wrong.
        const QString repeated = RepeatedOption(args, c->options);
        if (!repeated.isEmpty())
            return LedgerUsageError(QStringLiteral("选项 %1 只能给出一次。").arg(repeated));
        return c->run(args);
    }
    LedgerError(QStringLiteral("未知的命令“%1”。").arg(name));
    return Usage();
}
