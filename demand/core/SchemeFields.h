// The seven condition fields and four value lists the scheme pane declares, read from the database.
// A template so that the pane (through the control's wrapper) and pvledger (on a window-less
// condition model) declare exactly the same thing.
#pragma once

#include "Database.h"
#include "DemandQuery.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <map>

namespace scheme {

// Strings the declaration uses, by id of the module's string table.
constexpr int kFieldCaptions[7] = {23010, 23011, 23012, 23013, 23015, 23017, 23016};
constexpr int kStrIncome = 23020, kStrExpense = 23021, kStrAccountCode = 23502;

// The same texts for callers without the module's string table (pvledger).
inline QString SchemeFieldText(int id)
{
    switch (id) {
    case 23010: return QStringLiteral("日期");
    case 23011: return QStringLiteral("金额");
    case 23012: return QStringLiteral("分类");
    case 23013: return QStringLiteral("细类");
    case 23015: return QStringLiteral("帐户");
    case 23016: return QStringLiteral("备注");
    case 23017: return QStringLiteral("币种");
    case kStrIncome: return QStringLiteral("收入");
    case kStrExpense: return QStringLiteral("支出");
    case kStrAccountCode: return QStringLiteral("账号：");
    default: return QString();
    }
}

// Target: AddField(caption, name, kind, 0), AddTreeNode/AddTreeValue(list, text, value, parent)
// returning the node handle, AddListValue(list, text, value). Database failures throw DbError.
template <class Target>
void DeclareSchemeFields(Connection& conn, Target& t, const std::function<QString(int)>& text)
{
    struct Field {
        const char* name;
        std::int16_t kind;
    };
    const Field fields[7] = {{"nDate", 101},      {"nInOut", 102},  {"InExpSort.nID", 6}, {"InExpSubSort.nID", 6},
                             {"nAccountID", 5},   {"nCurrID", 5},   {"InOut.sRemark", 1}};
    for (int i = 0; i < 7; ++i)
        t.AddField(text(kFieldCaptions[i]), QString::fromLatin1(fields[i].name), fields[i].kind, 0);

    const QString income = text(kStrIncome), expense = text(kStrExpense);
    const std::int32_t A = t.AddTreeNode(2, income, 1, 0);
    const std::int32_t B = t.AddTreeNode(2, expense, 1, 0);
    const std::int32_t C = t.AddTreeNode(3, income, 1, 0);
    const std::int32_t D = t.AddTreeNode(3, expense, 1, 0);

    std::map<std::int32_t, std::int32_t> nodes;  // category id -> its node in list 3
    {
        // Equal serials in the order the rows were added, on a server as in a file (here and below).
        Statement st(conn, "SELECT * FROM InExpSort ORDER BY nSerial, nID");
        while (st.Step()) {
            const QString name = st.GetText("sName");
            const std::int32_t id = st.GetLong("nID");
            const bool expenseSort = !demand::IsIncomeCategory(st, st.ColumnIndex("nType"));
            t.AddTreeValue(2, name, id, expenseSort ? B : A);
            nodes[id] = t.AddTreeNode(3, name, id, expenseSort ? D : C);
        }
    }
    {
        Statement st(conn, "SELECT * FROM InExpSubSort WHERE nSerial>0 ORDER BY nSerial, nID");
        while (st.Step()) {
            auto it = nodes.find(st.GetLong("nParentID"));
            if (it != nodes.end())
                t.AddTreeValue(3, st.GetText("sName"), st.GetLong("nID"), it->second);
        }
    }
    {
        Statement st(conn, "SELECT * FROM [Account] WHERE bEnable=TRUE ORDER BY nSerial, nID");
        while (st.Step()) {
            const QString name = st.IsNull("sName") ? text(kStrAccountCode) + st.GetText("sCode", true) : st.GetText("sName");
            t.AddListValue(4, name, st.GetLong("nID"));
        }
    }
    {
        Statement st(conn, "SELECT * FROM [Currency] ORDER BY nSerial, nID");
        while (st.Step())
            t.AddListValue(5, st.GetText("sName"), st.GetLong("nID"));
    }
}

}  // namespace scheme
