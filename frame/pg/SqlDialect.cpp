#include "pg/SqlDialect.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace pgsql {

namespace {

enum class Tok { Word, Name, Param, String, Number, Space, Comment, Punct };

struct Token {
    Tok kind;
    std::string text;  // Name: the bare name; Param: its number as text ("" for a bare ?)
};

bool IsNameStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool IsNameChar(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80; }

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
            while (i < n && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '.'))
                ++i;
            out.push_back({Tok::Number, std::string(s.substr(start, i - start))});
        } else if (IsNameStart(c)) {
            while (i < n && IsNameChar(static_cast<unsigned char>(s[i])))
                ++i;
            out.push_back({Tok::Word, std::string(s.substr(start, i - start))});
        } else {
            ++i;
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
    for (++i; i < t.size(); ++i)
        if (t[i].kind != Tok::Space && t[i].kind != Tok::Comment)
            return i;
    return t.size();
}

bool IsWord(const Token& t, const char* upper)
{
    return (t.kind == Tok::Word) && Upper(t.text) == upper;
}

}  // namespace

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
        while (i < t.size() && t[i].kind == Tok::Word && (IsWord(t[i], "OR") || IsWord(t[i], "INTO")
                                                           || IsWord(t[i], "REPLACE") || IsWord(t[i], "IGNORE")))
            i = NextSolid(t, i);
        if (i < t.size() && (t[i].kind == Tok::Word || t[i].kind == Tok::Name)) {
            out.sInsertTable = Lower(t[i].text);
            std::size_t j = NextSolid(t, i);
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
            if (count < t.size() && t[count].kind == Tok::Number) {
                limit = t[count].text;
                for (std::size_t k = top; k <= count; ++k)
                    t[k] = {Tok::Space, ""};
            }
        }
    }

    int nextBare = 0;
    std::string& s = out.sql;
    s.reserve(sqlite.size() + 16);
    for (std::size_t i = 0; i < t.size(); ++i) {
        const Token& tok = t[i];
        switch (tok.kind) {
        case Tok::Name:
            if (Plain(tok.text))
                s += tok.text;
            else {
                s += '"';
                for (char ch : Lower(tok.text)) {
                    if (ch == '"')
                        s += '"';
                    s += ch;
                }
                s += '"';
            }
            break;
        case Tok::Param: {
            const int number = tok.text.empty() ? nextBare + 1 : std::stoi(tok.text);
            nextBare = std::max(nextBare, number);
            out.nParams = std::max(out.nParams, number);
            s += '$';
            s += std::to_string(number);
            break;
        }
        case Tok::Word: {
            const std::string u = Upper(tok.text);
            const std::size_t next = NextSolid(t, i);
            const bool call = next < t.size() && t[next].text == "(";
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
                std::size_t end = key;
                const std::size_t autoinc = NextSolid(t, key);
                if (autoinc < t.size() && IsWord(t[autoinc], "AUTOINCREMENT"))
                    end = autoinc;
                s += "integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY";
                i = end;
            } else
                s += tok.text;
            break;
        }
        default: s += tok.text; break;
        }
    }
    if (!limit.empty()) {
        std::size_t end = s.find_last_not_of(" \t\r\n;");
        end = end == std::string::npos ? 0 : end + 1;
        s.insert(end, " LIMIT " + limit);
    }
    return out;
}

}  // namespace pgsql
