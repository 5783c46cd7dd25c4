// The user's own lists: accounts, currencies, income and expense categories and their
// sub-categories. Every change is one transaction; a change the rules refuse writes nothing.
#pragma once

#include <QString>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

class Connection;

namespace basedata {

// A change the lists' own rules refuse, in the user's words. Nothing was written. When rows use
// the item, `uses` says how many movements and `canDisable` offers 停用 instead of the deletion.
class Refusal : public std::exception {
public:
    explicit Refusal(QString text, std::int64_t uses = 0, bool canDisable = false)
        : m_text(std::move(text)), m_what(m_text.toStdString()), m_uses(uses), m_canDisable(canDisable) {}
    const QString& text() const { return m_text; }
    const char* what() const noexcept override { return m_what.c_str(); }
    std::int64_t uses() const { return m_uses; }
    bool canDisable() const { return m_canDisable; }

private:
    QString m_text;
    std::string m_what;
    std::int64_t m_uses;
    bool m_canDisable;
};

enum class List { Account, Currency, Category, SubCategory };

// The longest texts kept; a longer one is refused, never cut.
constexpr int kMaxNameLength = 40;
constexpr int kMaxCodeLength = 40;
constexpr int kMaxSignLength = 6;
// Account kinds the loans module offers (1..100); named ones first, any other number allowed.
constexpr int kAccountKindMin = 1;
constexpr int kAccountKindMax = 100;
// Display formats of an amount (FormatMoneyText): 1 to 6.
constexpr int kFormatMin = 1;
constexpr int kFormatMax = 6;
// The largest rate to the main currency that is taken.
constexpr double kMaxRate = 1.0e6;

struct AccountKind {
    int nType;
    const char16_t* name;
};
// 储蓄卡 1, 信用卡 2, 现金类 3, 网络支付 4, 投资 5, 其他 6.
const std::vector<AccountKind>& AccountKinds();
// The kind's name, or "类型 N" for a number without one.
QString AccountKindName(int nType);
// "¥-1,234.50" and the like: the example the editor shows for a format and sign.
QString FormatExample(int nShowFormat, const QString& sign);

struct Account {
    std::int32_t nID = 0;
    QString sName;
    QString sCode;
    int nType = 1;
    bool bEnable = true;
    int nSerial = 0;
    std::int64_t movements = 0;
};
struct Currency {
    std::int32_t nID = 0;
    QString sName;
    QString sSign;
    int nShowFormat = 1;
    double fRate = 1.0;
    bool bMain = false;
    int nSerial = 0;
    std::int64_t movements = 0;
};
struct Category {
    std::int32_t nID = 0;
    QString sName;
    bool income = false;  // nType 0
    int nSerial = 0;
    bool enabled = true;  // some sub-category listed, or none at all
    std::int64_t movements = 0;  // through its sub-categories
    std::int64_t subCategories = 0;
};
struct SubCategory {
    std::int32_t nID = 0;
    std::int32_t nParentID = 0;
    QString sName;
    int nSerial = 0;
    bool enabled = true;  // nSerial above 0: listed
    std::int64_t movements = 0;
};

// What an add or an edit sets; for an edit, what is empty stays as it is.
struct AccountInput {
    std::optional<QString> sName;
    std::optional<QString> sCode;
    std::optional<int> nType;
};
struct CurrencyInput {
    std::optional<QString> sName;
    std::optional<QString> sSign;
    std::optional<int> nShowFormat;
    std::optional<double> fRate;
};

// Reads the rate as typed: a decimal number above 0 and at most kMaxRate, else empty.
std::optional<double> ParseRate(const QString& text);
// The rate as the lists and the editor show it: up to six decimals, no trailing zeros.
QString RateText(double rate);

// In display order (nSerial, then nID); disabled rows too.
std::vector<Account> Accounts(Connection& conn);
std::vector<Currency> Currencies(Connection& conn);
// Income categories first, then expense, each in display order.
std::vector<Category> Categories(Connection& conn);
// Of one category (all when nParentID is 0), in display order, disabled ones last.
std::vector<SubCategory> SubCategories(Connection& conn, std::int32_t nParentID = 0);

// Adds at the end of its list; returns the new nID.
std::int32_t AddAccount(Connection& conn, const AccountInput& in);
void EditAccount(Connection& conn, std::int32_t nID, const AccountInput& in);
// A new currency needs name, sign and rate; without a main currency in the file it becomes main.
std::int32_t AddCurrency(Connection& conn, const CurrencyInput& in);
// A changed rate restates fConversionInOut of the currency's movements only with recompute.
void EditCurrency(Connection& conn, std::int32_t nID, const CurrencyInput& in, bool recompute = false);
// nID becomes the one main currency; every rate is restated against it (its old rate becomes 1),
// and with recompute every movement's fConversionInOut follows its currency's new rate.
void SetMainCurrency(Connection& conn, std::int32_t nID, bool recompute);
std::int32_t AddCategory(Connection& conn, bool income, const QString& name);
void RenameCategory(Connection& conn, std::int32_t nID, const QString& name);
std::int32_t AddSubCategory(Connection& conn, std::int32_t nParentID, const QString& name);
void RenameSubCategory(Connection& conn, std::int32_t nID, const QString& name);
// Under another category of the same kind (income or expense), last in its list.
void MoveSubCategory(Connection& conn, std::int32_t nID, std::int32_t nNewParentID);
// FROM's sub-categories go under INTO (one of the same name takes its movements and goes), then
// FROM goes. Same kind only.
void MergeCategory(Connection& conn, std::int32_t nFrom, std::int32_t nInto);
// FROM's movements are re-pointed at INTO, then FROM goes. Same kind only.
void MergeSubCategory(Connection& conn, std::int32_t nFrom, std::int32_t nInto);

// Accounts: bEnable. Sub-categories: listed or not (the sign of nSerial). A category: all its
// sub-categories. A currency has no such state: refused.
void SetEnabled(Connection& conn, List list, std::int32_t nID, bool enable);
// One place up (-1) or down (+1) in its list (a sub-category among its category's, a category
// among those of its kind); false when it already stands at that end.
bool Move(Connection& conn, List list, std::int32_t nID, int step);
// Only while nothing uses it: otherwise a Refusal with the number of movements, offering 停用.
void Delete(Connection& conn, List list, std::int32_t nID);

// How an item of the list is named in messages: 帐户, 币种, 收支类别, 子类别.
QString ListNoun(List list);

}  // namespace basedata
