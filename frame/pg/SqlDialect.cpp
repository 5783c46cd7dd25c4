/*
 * Turns one SQLite statement into text that PostgreSQL accepts, working on a flat list of tokens
 * with no parse tree. ToPostgres splits the text with Tokenize, reads the leading tokens for facts
 * handed back with the SQL (an insert, its table, a given key) and lifts out a TOP count. The
 * passes then edit that same token vector in place, one after another, and a last loop writes it
 * out while renaming words, requoting names and numbering parameters. Strings and comments stay
 * whole tokens throughout, so the words inside them are not rewritten. Nothing is kept from one
 * call to the next.
 */
#include "pg/SqlDialect.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace pgsql {

namespace {

// Word is unquoted text, keywords included; Name was quoted in the source and so is never taken
// for a keyword. Tokenize makes Punct one character long, but the passes also insert longer pieces
// under that kind, such as "::integer".
enum class Tok { Word, Name, Param, String, Number, Space, Comment, Punct };

struct Token {
    Tok kind;
    std::string text;  // Name: the bare name; Param: its number as text ("" for a bare ?)
};

// Bytes from 0x80 up count as letters, so a UTF-8 name stays in one token without being decoded.
bool IsNameStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool IsNameChar(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80; }

// Joining the tokens gives the input back, apart from the quoting of names and the ? of
// parameters. An unclosed string, name or block comment raises no error: it simply runs to the end
// of the text.
std::vector<Token> Tokenize(std::string_view s)
{
    std::vector<Token> out;
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const unsigned char c = s[i];
        const std::size_t start = i;
        if (std::isspace(c)) {
            while (i < n && std::isspace(static_cast<unsigned char>(s[i])))
                ++i;
            out.push_back({Tok::Space, std::string(s.substr(start, i - start))});
        } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            // The newline stays behind for the following Space token, so the comment still ends
            // there when the text is written out.
            while (i < n && s[i] != '\n')
                ++i;
            out.push_back({Tok::Comment, std::string(s.substr(start, i - start))});
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            const std::size_t end = s.find("*/", i + 2);
            i = end == std::string_view::npos ? n : end + 2;
            out.push_back({Tok::Comment, std::string(s.substr(start, i - start))});
        } else if (c == '\'') {
            ++i;
            while (i < n) {
                if (s[i] == '\'') {
                    // A doubled quote is content: 'it''s' is one token, kept with its outer quotes
                    // and its doubling so that it can be copied out as it stands.
                    if (i + 1 < n && s[i + 1] == '\'') {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            out.push_back({Tok::String, std::string(s.substr(start, i - start))});
        } else if (c == '"' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : char(c);
            std::string name;
            ++i;
            while (i < n) {
                if (s[i] == close) {
                    // Doubling escapes the closing mark for " and `, so "a""b" becomes the name
                    // a"b; a bracketed name ends at its first ].
                    if (close != ']' && i + 1 < n && s[i + 1] == close) {
                        name += close;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                name += s[i++];
            }
            out.push_back({Tok::Name, name});
        } else if (c == '?') {
            ++i;
            while (i < n && std::isdigit(static_cast<unsigned char>(s[i])))
                ++i;
            out.push_back({Tok::Param, std::string(s.substr(start + 1, i - start - 1))});
        } else if (std::isdigit(c) || (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            // Letters are taken too, so 1e5 is one token. In 1e-5 the minus sign cuts it into
            // three, which join up again unchanged on output.
            while (i < n && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '.'))
                ++i;
            out.push_back({Tok::Number, std::string(s.substr(start, i - start))});
        } else if (IsNameStart(c)) {
            while (i < n && IsNameChar(static_cast<unsigned char>(s[i])))
                ++i;
            out.push_back({Tok::Word, std::string(s.substr(start, i - start))});
        } else {
            ++i;
            // Two-character operators such as <= and <> arrive as two tokens, and code that looks
            // for an operator has to allow for that.
            out.push_back({Tok::Punct, std::string(1, char(c))});
        }
    }
    return out;
}

std::string Upper(const std::string& s)
{
    std::string u = s;
    for (char& ch : u)
        ch = char(std::toupper(static_cast<unsigned char>(ch)));
    return u;
}

std::string Lower(const std::string& s)
{
    std::string l = s;
    for (char& ch : l)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return l;
}

// True when the name can be written without quotes. In the "C" locale a name with bytes above
// 0x7F, a blank or a $ fails here and is written quoted.
bool Plain(const std::string& name)
{
    if (name.empty() || !IsNameStart(static_cast<unsigned char>(name[0])))
        return false;
    return std::all_of(name.begin(), name.end(), [](char ch) {
        const unsigned char u = static_cast<unsigned char>(ch);
        return std::isalnum(u) || u == '_';
    });
}

// The index of the next token after i that is not blank or a comment; tokens.size() when none.
std::size_t NextSolid(const std::vector<Token>& t, std::size_t i)
{
    // The step comes before the test, so passing size_t(-1) wraps round to 0 and finds the first
    // solid token of the statement.
    for (++i; i < t.size(); ++i)
        if (t[i].kind != Tok::Space && t[i].kind != Tok::Comment)
            return i;
    return t.size();
}

bool IsWord(const Token& t, const char* upper)
{
    // Keywords match in any letter case, but the name to compare with must be given in capitals.
    return (t.kind == Tok::Word) && Upper(t.text) == upper;
}


bool IsSolid(const Token& t) { return t.kind != Tok::Space && t.kind != Tok::Comment; }

bool IsNameToken(const Token& t) { return t.kind == Tok::Word || t.kind == Tok::Name; }

// The index of the ")" that closes the "(" at open; t.size() when none does.
std::size_t Closing(const std::vector<Token>& t, std::size_t open)
{
    int depth = 0;
    for (std::size_t i = open; i < t.size(); ++i) {
        // Only Punct tokens are counted, so a parenthesis inside a string or a comment does not
        // disturb the depth.
        if (t[i].kind != Tok::Punct)
            continue;
        if (t[i].text == "(")
            ++depth;
        else if (t[i].text == ")" && --depth == 0)
            return i;
    }
    return t.size();
}

bool IsComparison(const std::vector<Token>& t, std::size_t i)
{
    const Token& k = t[i];
    // The first character is enough to recognise a longer operator: <= begins with <, and != with
    // !.
    if (k.kind == Tok::Punct)
        return k.text == "=" || k.text == "<" || k.text == ">" || k.text == "!";
    return IsWord(k, "IS") || IsWord(k, "IN") || IsWord(k, "LIKE") || IsWord(k, "BETWEEN") || IsWord(k, "GLOB");
}

// A comparison among the tokens [from, to) outside any inner parentheses or CASE: the
// parenthesized text is a truth value, not a number.
bool ComparesAtTop(const std::vector<Token>& t, std::size_t from, std::size_t to)
{
    int depth = 0;
    // CASE WHEN a = 1 THEN 5 END yields 5 and not a truth value, so comparisons between CASE and
    // END do not count.
    int inCase = 0;
    bool compares = false;
    for (std::size_t j = from; j < to; ++j) {
        if (t[j].kind == Tok::Punct && t[j].text == "(")
            ++depth;
        else if (t[j].kind == Tok::Punct && t[j].text == ")")
            --depth;
        else if (IsWord(t[j], "CASE"))
            ++inCase;
        else if (IsWord(t[j], "END"))
            --inCase;
        else if (depth == 0 && inCase == 0 && IsComparison(t, j))
            compares = true;
    }
    return compares;
}

// The flag columns: integers in the file and on the server, which SQLite lets stand as a condition.
bool IsFlag(const Token& k) { return IsNameToken(k) && (Lower(k.text) == "benable" || Lower(k.text) == "bmain"); }

// SQLite lets WHERE and HAVING name a column by the alias the select list gives it; the server
// does not, so the alias of a plain column (table.column AS alias) becomes the column there.
void ResolveAliases(std::vector<Token>& t)
{
    // Each SELECT is handled by itself: a nested one lies deeper in parentheses, is skipped here,
    // and has its turn when the loop reaches it.
    for (std::size_t sel = 0; sel < t.size(); ++sel) {
        if (!IsWord(t[sel], "SELECT"))
            continue;
        std::vector<std::pair<std::string, std::vector<Token>>> aliases;
        int depth = 0;
        std::size_t i = sel + 1;
        for (; i < t.size(); ++i) {
            if (t[i].text == "(" && t[i].kind == Tok::Punct)
                ++depth;
            else if (t[i].text == ")" && t[i].kind == Tok::Punct) {
                // A parenthesis closing below the starting depth ends the subquery this SELECT
                // belongs to.
                if (--depth < 0)
                    break;
            } else if (depth == 0 && IsWord(t[i], "FROM"))
                break;
            else if (depth == 0 && IsWord(t[i], "AS")) {
                const std::size_t name = NextSolid(t, i);
                // table . column AS name, read backwards
                std::size_t col = i;
                // Blanks and comments before AS are stepped over, so that col - 1 is the last
                // solid token in front of it.
                while (col > 0 && !IsSolid(t[col - 1]))
                    --col;
                // Just three adjacent tokens, table, dot and column, are accepted. The alias of an
                // expression such as a.x + 1 is not recorded, since its last three solid tokens do
                // not have that form.
                if (name < t.size() && IsNameToken(t[name]) && col >= 3 && IsNameToken(t[col - 1])
                    && t[col - 2].text == "." && IsNameToken(t[col - 3]))
                    aliases.push_back({Lower(t[name].text), {t[col - 3], t[col - 2], t[col - 1]}});
            }
        }
        if (aliases.empty() || i >= t.size() || !IsWord(t[i], "FROM"))
            continue;
        bool inWhere = false;
        depth = 0;
        for (std::size_t j = i; j < t.size(); ++j) {
            if (t[j].kind == Tok::Punct && t[j].text == "(")
                ++depth;
            else if (t[j].kind == Tok::Punct && t[j].text == ")") {
                if (--depth < 0)
                    break;
            } else if (depth == 0 && (IsWord(t[j], "WHERE") || IsWord(t[j], "HAVING")))
                inWhere = true;
            else if (depth == 0 && (IsWord(t[j], "ORDER") || IsWord(t[j], "GROUP") || IsWord(t[j], "LIMIT")
                                    || IsWord(t[j], "UNION")))
                inWhere = false;
            else if (inWhere && IsNameToken(t[j])) {
                // A name after a dot is already qualified and one before "(" is a call, so neither
                // can be the alias.
                std::size_t before = j;
                while (before > 0 && !IsSolid(t[before - 1]))
                    --before;
                const std::size_t after = NextSolid(t, j);
                if ((before > 0 && t[before - 1].text == ".") || (after < t.size() && t[after].text == "("))
                    continue;
                for (const auto& [alias, column] : aliases)
                    if (Lower(t[j].text) == alias) {
                        // One token becomes three: with SELECT a.nType AS k FROM a WHERE k = 1,
                        // the k in WHERE turns into a.nType. Moving j on by two leaves it on the
                        // last inserted token, so the replacement is not examined again.
                        t.erase(t.begin() + std::ptrdiff_t(j));
                        t.insert(t.begin() + std::ptrdiff_t(j), column.begin(), column.end());
                        j += column.size() - 1;
                        break;
                    }
            }
        }
    }
}

// A number or a flag standing alone as a condition (WHERE 1, WHEN bMain) is compared with 0.
void Predicates(std::vector<Token>& t)
{
    for (std::size_t i = 0; i < t.size(); ++i) {
        const Token& k = t[i];
        if (!(k.kind == Tok::Number || IsFlag(k)))
            continue;
        // Brings before to just past the previous solid token; that token decides whether a
        // condition can start here.
        std::size_t before = i;
        while (before > 0 && !IsSolid(t[before - 1]))
            --before;
        if (before == 0)
            continue;
        std::size_t first = i;  // a qualified flag starts at its table's name
        // For a.bMain the condition starts at a, so the word in front has to be looked up again
        // from there. Without this the dot would be taken for the preceding token and the flag
        // left alone.
        if (IsFlag(k) && before >= 2 && t[before - 1].text == "." && IsNameToken(t[before - 2])) {
            first = before - 2;
            before = first;
            while (before > 0 && !IsSolid(t[before - 1]))
                --before;
            if (before == 0)
                continue;
        }
        const Token& prev = t[before - 1];
        const bool starts = IsWord(prev, "WHERE") || IsWord(prev, "AND") || IsWord(prev, "OR") || IsWord(prev, "NOT")
                            || IsWord(prev, "WHEN") || IsWord(prev, "HAVING") || IsWord(prev, "ON");
        if (!starts)
            continue;
        if (IsWord(prev, "AND")) {
            // x BETWEEN 1 AND 5: the 5 is a bound, not a condition
            bool between = false;
            int depth = 0;
            // Walks back from the AND at the same depth until BETWEEN or another condition word
            // turns up. In x BETWEEN 1 AND 5 AND bMain the walk from the second AND stops at the
            // first, so bMain still counts as a condition.
            for (std::size_t j = before - 1; j-- > 0;) {
                if (t[j].kind == Tok::Punct && t[j].text == ")")
                    ++depth;
                else if (t[j].kind == Tok::Punct && t[j].text == "(") {
                    if (--depth < 0)
                        break;
                } else if (depth == 0 && IsWord(t[j], "BETWEEN")) {
                    between = true;
                    break;
                } else if (depth == 0 && (IsWord(t[j], "AND") || IsWord(t[j], "OR") || IsWord(t[j], "WHERE")
                                          || IsWord(t[j], "WHEN") || IsWord(t[j], "ON") || IsWord(t[j], "HAVING")))
                    break;
            }
            if (between)
                continue;
        }
        const std::size_t after = NextSolid(t, i);
        // The value stands alone only if the condition ends right after it. WHERE 1 = x is
        // followed by an operator and stays as it is.
        const bool ends = after >= t.size() || (t[after].kind == Tok::Punct && (t[after].text == ")" || t[after].text == ";"))
                          || IsWord(t[after], "AND") || IsWord(t[after], "OR") || IsWord(t[after], "THEN")
                          || IsWord(t[after], "ORDER") || IsWord(t[after], "GROUP") || IsWord(t[after], "LIMIT")
                          || IsWord(t[after], "HAVING") || IsWord(t[after], "UNION");
        if (!ends)
            continue;
        // WHERE 1 becomes WHERE (1<>0). The later position is filled first so that first still
        // points to the right place; the insertions also invalidate k and prev, which are not used
        // after this.
        t.insert(t.begin() + std::ptrdiff_t(i) + 1, {Tok::Punct, "<>0)"});
        t.insert(t.begin() + std::ptrdiff_t(first), {Tok::Punct, "("});
        // The value has moved to i + 1 and the inserted tail to i + 2, so the loop goes on behind
        // both.
        i += 2;
    }
}

// Comparisons give booleans on the server and integers in SQLite: summed, or stored in a flag,
// they are made integers.
void ComparisonsAsIntegers(std::vector<Token>& t)
{
    // A parenthesized comparison compared with a number or a parameter: (nType = 0) = ?1.
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (!(t[i].kind == Tok::Punct && t[i].text == "("))
            continue;
        std::size_t before = i;
        while (before > 0 && !IsSolid(t[before - 1]))
            --before;
        // A name in front of the parenthesis normally means a call, but keywords are Word tokens
        // as well, so those that introduce a condition are let through.
        if (before > 0 && IsNameToken(t[before - 1]) && !IsWord(t[before - 1], "WHERE") && !IsWord(t[before - 1], "AND")
            && !IsWord(t[before - 1], "OR") && !IsWord(t[before - 1], "NOT") && !IsWord(t[before - 1], "ON")
            && !IsWord(t[before - 1], "WHEN"))
            continue;  // a call's arguments
        const std::size_t close = Closing(t, i);
        if (close >= t.size())
            continue;
        const std::size_t op = NextSolid(t, close);
        if (op >= t.size() || t[op].kind != Tok::Punct || !(t[op].text == "=" || t[op].text == "<" || t[op].text == ">" || t[op].text == "!"))
            continue;
        // Steps over the second character of <=, >=, <> or != to reach the operand.
        std::size_t value = NextSolid(t, op);
        while (value < t.size() && t[value].kind == Tok::Punct && (t[value].text == "=" || t[value].text == ">"))
            value = NextSolid(t, value);
        if (value >= t.size() || !(t[value].kind == Tok::Param || t[value].kind == Tok::Number))
            continue;
        const bool compares = ComparesAtTop(t, i + 1, close);
        // (nType = 0) = ?1 becomes (nType = 0)::integer = ?1, because the server has no comparison
        // between a boolean and an integer.
        if (compares)
            t.insert(t.begin() + std::ptrdiff_t(close) + 1, {Tok::Punct, "::integer"});
    }
    for (std::size_t i = 0; i < t.size(); ++i) {
        const bool aggregate = t[i].kind == Tok::Word
                               && (Lower(t[i].text) == "max" || Lower(t[i].text) == "min" || Lower(t[i].text) == "sum"
                                   || Lower(t[i].text) == "total");
        bool assigned = false;
        // Looks for flag = ( and does not ask whether it stands in a SET or in a condition. The
        // cast suits both, as the flag itself is an integer.
        if (IsFlag(t[i])) {
            const std::size_t eq = NextSolid(t, i);
            assigned = eq < t.size() && t[eq].text == "=" && NextSolid(t, eq) < t.size()
                       && t[NextSolid(t, eq)].text == "(";
        }
        if (!aggregate && !assigned)
            continue;
        // For an aggregate the parenthesis follows its name; for a flag the first solid token is
        // the = sign, so one more step is needed.
        std::size_t open = NextSolid(t, i);
        if (assigned)
            open = NextSolid(t, open);
        if (open >= t.size() || t[open].text != "(")
            continue;
        const std::size_t close = Closing(t, open);
        if (close >= t.size())
            continue;
        const bool compares = ComparesAtTop(t, open + 1, close);
        if (!compares)
            continue;
        if (aggregate) {
            // sum(a = b) becomes sum((a = b)::integer). Inserting at the closing end first keeps
            // the open index valid.
            t.insert(t.begin() + std::ptrdiff_t(close), {Tok::Punct, ")::integer"});
            t.insert(t.begin() + std::ptrdiff_t(open) + 1, {Tok::Punct, "("});
        } else {
            t.insert(t.begin() + std::ptrdiff_t(close) + 1, {Tok::Punct, "::integer"});
        }
    }
}

// group_concat(x) joins with ',' and takes any value; string_agg wants text and a separator.
void GroupConcats(std::vector<Token>& t)
{
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i].kind != Tok::Word || !IsWord(t[i], "GROUP_CONCAT"))
            continue;
        const std::size_t open = NextSolid(t, i);
        if (open >= t.size() || t[open].text != "(")
            continue;
        int depth = 0;
        // t.size() stands for "not found" in both. Only the first comma at depth 1 separates the
        // arguments, so commas inside a nested call are passed over.
        std::size_t comma = t.size(), close = t.size();
        for (std::size_t k = open; k < t.size(); ++k) {
            if (t[k].kind != Tok::Punct)
                continue;
            if (t[k].text == "(")
                ++depth;
            else if (t[k].text == ")" && --depth == 0) {
                close = k;
                break;
            } else if (t[k].text == "," && depth == 1 && comma == t.size())
                comma = k;
        }
        if (close == t.size())
            continue;
        const std::size_t argEnd = comma == t.size() ? close : comma;
        // group_concat(x) becomes group_concat(CAST(x AS text), ','), while group_concat(x, ';')
        // keeps its own separator and gains only the cast. The function's name is left for the
        // output loop in ToPostgres to change.
        std::vector<Token> tail = {{Tok::Word, " AS"}, {Tok::Space, " "}, {Tok::Word, "text"}, {Tok::Punct, ")"}};
        if (comma == t.size())
            tail.insert(tail.end(), {{Tok::Punct, ","}, {Tok::Space, " "}, {Tok::String, "','"}});
        // The tail goes in before the head, since an insertion at open + 1 would shift argEnd.
        t.insert(t.begin() + std::ptrdiff_t(argEnd), tail.begin(), tail.end());
        t.insert(t.begin() + std::ptrdiff_t(open) + 1, {{Tok::Word, "CAST"}, {Tok::Punct, "("}});
    }
}

// NOT INDEXED and INDEXED BY name steer the file's planner; the server plans by itself.
void PlannerHints(std::vector<Token>& t)
{
    for (std::size_t i = 0; i < t.size(); ++i) {
        std::size_t end = t.size();
        if (IsWord(t[i], "NOT")) {
            const std::size_t next = NextSolid(t, i);
            if (next < t.size() && IsWord(t[next], "INDEXED"))
                end = next;
        } else if (IsWord(t[i], "INDEXED")) {
            const std::size_t by = NextSolid(t, i);
            const std::size_t name = by < t.size() && IsWord(t[by], "BY") ? NextSolid(t, by) : t.size();
            if (name < t.size() && IsNameToken(t[name]))
                end = name;
        }
        if (end == t.size())
            continue;
        // Takes the blank in front along with the hint, so that no double space is left.
        const std::size_t from = i > 0 && t[i - 1].kind == Tok::Space ? i - 1 : i;
        // The tokens are blanked and not erased: indexes stay put, and NextSolid passes over them
        // as over any other space.
        for (std::size_t k = from; k <= end; ++k)
            t[k] = {Tok::Space, ""};
        i = end;
    }
}

// The server wants a name for every subquery in FROM.
void SubqueryNames(std::vector<Token>& t)
{
    // Counts within one statement, so two added names never coincide. An outer subquery is reached
    // before the ones inside it and gets the lower number.
    int named = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (!(IsWord(t[i], "FROM") || IsWord(t[i], "JOIN")))
            continue;
        const std::size_t open = NextSolid(t, i);
        if (open >= t.size() || t[open].text != "(")
            continue;
        const std::size_t inner = NextSolid(t, open);
        // Parentheses around a join, as in FROM (a JOIN b), are not a subquery and get no name.
        if (inner >= t.size() || !(IsWord(t[inner], "SELECT") || IsWord(t[inner], "WITH")))
            continue;
        const std::size_t close = Closing(t, open);
        if (close >= t.size())
            continue;
        const std::size_t after = NextSolid(t, close);
        static const char* const clauses[] = {"WHERE", "GROUP", "ORDER", "LIMIT", "JOIN", "LEFT", "RIGHT", "INNER",
                                              "CROSS", "ON", "UNION", "HAVING", "NATURAL", "FULL", "OUTER"};
        // A word after the parenthesis may be an alias given without AS or the next clause. The
        // list tells them apart: in (SELECT ...) x the x is a name, in (SELECT ...) WHERE it is
        // not. A quoted name is not checked against the list.
        bool named_already = after < t.size() && (IsWord(t[after], "AS") || IsNameToken(t[after]));
        if (named_already && t[after].kind == Tok::Word)
            for (const char* c : clauses)
                if (IsWord(t[after], c))
                    named_already = false;
        if (named_already)
            continue;
        t.insert(t.begin() + std::ptrdiff_t(close) + 1, {Tok::Word, " AS pv_q" + std::to_string(++named)});
    }
}

}  // namespace

// Does not check the SQL: text it has no rule for passes through unchanged. std::stoi throws for a
// parameter number too large for an int.
Translated ToPostgres(std::string_view sqlite)
{
    std::vector<Token> t = Tokenize(sqlite);
    Translated out;

    const std::size_t first = NextSolid(t, std::size_t(-1));
    const bool createTable = first < t.size() && IsWord(t[first], "CREATE")
                             && NextSolid(t, first) < t.size() && IsWord(t[NextSolid(t, first)], "TABLE");
    if (first < t.size() && IsWord(t[first], "INSERT")) {
        out.bInsert = true;
        std::size_t i = NextSolid(t, first);
        // Steps over INTO and forms such as OR REPLACE or OR IGNORE to reach the table's name.
        while (i < t.size() && t[i].kind == Tok::Word && (IsWord(t[i], "OR") || IsWord(t[i], "INTO")
                                                           || IsWord(t[i], "REPLACE") || IsWord(t[i], "IGNORE")))
            i = NextSolid(t, i);
        if (i < t.size() && (t[i].kind == Tok::Word || t[i].kind == Tok::Name)) {
            out.sInsertTable = Lower(t[i].text);
            std::size_t j = NextSolid(t, i);
            // A column list is read only if "(" directly follows the table. With INSERT INTO t
            // VALUES (...) the next token is VALUES, so bExplicitKey is not set here.
            if (j < t.size() && t[j].text == "(") {
                for (j = NextSolid(t, j); j < t.size() && t[j].text != ")"; j = NextSolid(t, j))
                    if ((t[j].kind == Tok::Word || t[j].kind == Tok::Name) && Lower(t[j].text) == "nid")
                        out.bExplicitKey = true;
            }
        }
    }

    // SELECT TOP n: the count moves to a LIMIT at the end.
    std::string limit;
    if (first < t.size() && IsWord(t[first], "SELECT")) {
        const std::size_t top = NextSolid(t, first);
        if (top < t.size() && IsWord(t[top], "TOP")) {
            const std::size_t count = NextSolid(t, top);
            // Only a literal count is moved: SELECT TOP 5 * FROM t; ends as SELECT * FROM t LIMIT
            // 5; while any other form of TOP is left in place.
            if (count < t.size() && t[count].kind == Tok::Number) {
                limit = t[count].text;
                for (std::size_t k = top; k <= count; ++k)
                    t[k] = {Tok::Space, ""};
            }
        }
    }

    // The order matters. Aliases are resolved before Predicates so that a renamed flag is
    // recognised: with a.bMain AS m, WHERE m becomes WHERE a.bMain and then WHERE (a.bMain<>0).
    // GroupConcats must run before the output loop, which renames the function it searches for.
    PlannerHints(t);
    ResolveAliases(t);
    Predicates(t);
    ComparisonsAsIntegers(t);
    SubqueryNames(t);
    GroupConcats(t);

    int nextBare = 0;
    std::string& s = out.sql;
    s.reserve(sqlite.size() + 16);
    for (std::size_t i = 0; i < t.size(); ++i) {
        const Token& tok = t[i];
        switch (tok.kind) {
        case Tok::Name:
            // The server folds an unquoted name to lower case, so a name that does need quotes is
            // lowered as well: [InOut] is written InOut and read as inout, "My Col" is written "my
            // col".
            if (Plain(tok.text))
                s += tok.text;
            else {
                s += '"';
                for (char ch : Lower(tok.text)) {
                    // A quote inside the name is doubled again, undoing what Tokenize took away.
                    if (ch == '"')
                        s += '"';
                    s += ch;
                }
                s += '"';
            }
            break;
        case Tok::Param: {
            // A bare ? takes the number after the highest one so far, as in SQLite: ?2, ? becomes
            // $2, $3. A number used twice remains one parameter.
            const int number = tok.text.empty() ? nextBare + 1 : std::stoi(tok.text);
            nextBare = std::max(nextBare, number);
            // The highest number counts, not how many markers there are: a lone ?3 gives 3.
            out.nParams = std::max(out.nParams, number);
            s += '$';
            s += std::to_string(number);
            break;
        }
        case Tok::Word: {
            const std::string u = Upper(tok.text);
            const std::size_t next = NextSolid(t, i);
            // Function names are replaced only when "(" follows, so a column called instr keeps
            // its name. strpos takes the text and the part sought in the same order as instr.
            const bool call = next < t.size() && t[next].text == "(";
            // SQLite's TRUE and FALSE are the integers 1 and 0.
            if (u == "TRUE")
                s += '1';
            else if (u == "FALSE")
                s += '0';
            else if (u == "ROWID")
                s += "nID";
            else if (call && u == "INSTR")
                s += "strpos";
            else if (call && u == "GROUP_CONCAT")
                s += "string_agg";
            else if (createTable && u == "REAL")
                s += "double precision";
            else if (createTable && u == "INTEGER" && next < t.size() && IsWord(t[next], "PRIMARY")) {
                // INTEGER PRIMARY KEY [AUTOINCREMENT]: a key the server numbers.
                std::size_t key = NextSolid(t, next);
                // Ends at KEY, or at AUTOINCREMENT if that follows, so that the whole phrase is
                // replaced at once.
                std::size_t end = key;
                const std::size_t autoinc = NextSolid(t, key);
                if (autoinc < t.size() && IsWord(t[autoinc], "AUTOINCREMENT"))
                    end = autoinc;
                s += "integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY";
                // The loop's own step then moves on to the first token after the replaced phrase.
                i = end;
            } else
                s += tok.text;
            break;
        }
        default: s += tok.text; break;
        }
    }
    if (out.bExplicitKey) {
        // An insert that gives its own keys (a copied ledger keeps them): the server numbers only rows without one.
        const std::size_t open = s.find('(');
        const std::size_t close = open == std::string::npos ? open : s.find(')', open);
        if (close != std::string::npos && s.find("OVERRIDING SYSTEM VALUE") == std::string::npos)
            s.insert(close + 1, " OVERRIDING SYSTEM VALUE");
    }
    if (!limit.empty()) {
        // The LIMIT has to stand before a closing semicolon, so trailing blanks and semicolons are
        // passed over first.
        std::size_t end = s.find_last_not_of(" \t\r\n;");
        end = end == std::string::npos ? 0 : end + 1;
        s.insert(end, " LIMIT " + limit);
    }
    return out;
}

}  // namespace pgsql
