// Condition lines of every kind and operator, built by the condition control and run by the record query itself.
#include "ConditionFixture.h"
#include "DemandQuery.h"
#include "MoneyText.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace condfix;

namespace {

class Rows : public demand::IDemandSink {
public:
    std::vector<std::pair<QString, QString>> dateAndRemark;
    void SetRow(int, demand::DemandRow& row) override { dateAndRemark.emplace_back(row.cells[0], row.cells[6]); }
};

TEST(SchemeConditionsThroughDemand, EveryCaseSelectsTheExpectedRows)
{
    TestDir dir;
    ConnectionPtr conn = MakeTestDatabase(dir.file(QStringLiteral("ledger.pvd")));
    FillLedger(*conn);
    ConditionModel model;
    Declare(model, *conn);
    for (const RunCase& c : kRunCases) {
        SCOPED_TRACE(c.name);
        Build(model, c.lines);
        EXPECT_TRUE(model.CheckCondition()) << model.ErrorText().toStdString();
        Rows rows;
        demand::RunDemand(*conn, model.Condition(), demand::DefaultOrderClause(), rows);
        // The query orders by date; every fixture date is a different day.
        std::vector<int> ids = c.expected;
        std::sort(ids.begin(), ids.end(), [](int a, int b) { return kMovements[a - 1].date < kMovements[b - 1].date; });
        std::vector<std::pair<QString, QString>> expected;
        for (int id : ids) {
            const Movement& m = kMovements[id - 1];
            expected.emplace_back(FormatDateInt(m.date), m.remark ? QString::fromUtf8(m.remark) : QString());
        }
        EXPECT_EQ(rows.dateAndRemark, expected) << model.Condition().toStdString();
    }
}

}  // namespace
