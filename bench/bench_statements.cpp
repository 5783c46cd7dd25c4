// Reading and parsing a 100,000-row Alipay-style bill, GBK and UTF-8: the time the import's
// preview is measured against.
#include "StatementReaders.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

QString AlipayBill(int rows)
{
    QString text = QStringLiteral(
        "------------------------------------------------------------------------------------\n"
        "导出信息：\n姓名：测试用户\n起始时间：[2024-01-01 00:00:00]    终止时间：[2024-12-31 23:59:59]\n"
        "------------------------支付宝（中国）网络技术有限公司  电子客户回单------------------------\n"
        "交易时间,交易分类,交易对方,对方账号,商品说明,收/支,金额,收/付款方式,交易状态,交易订单号,商家订单号,备注,\n");
    // A row comes to under 140 characters, so the text is built without growing again. For 100,000
    // rows this asks for 14,000,000 characters, well inside an int.
    text.reserve(rows * 140);
    const QDateTime start(QDate(2024, 1, 1), QTime(8, 0));
    for (int i = 0; i < rows; ++i) {
        // Rows lie five minutes apart: the last of 100,000 starts 29,999,700 seconds in, about 347
        // days, so the dates stay inside 2024 as the header says.
        const QDateTime when = start.addSecs(qint64(i) * 300);
        // The quoted goods field holds a comma, so the reader has to honour quotes. Row 123 gets
        // the amount 124.23, and %8 fills both order numbers.
        text += QStringLiteral("%1,餐饮美食,示例商户%2,/,\"午餐, 套餐%3\",%4,%5.%6,花呗,%7,2024%8\t,T%8\t,,\n")
                    .arg(when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                    .arg(i % 500)
                    .arg(i % 7)
                    .arg(i % 10 == 0 ? QStringLiteral("收入") : QStringLiteral("支出"))
                    .arg(1 + i % 2000)
                    .arg(i % 100, 2, 10, QLatin1Char('0'))
                    .arg(i % 50 == 0 ? QStringLiteral("交易关闭") : QStringLiteral("交易成功"))
                    .arg(i, 12, 10, QLatin1Char('0'));
    }
    return text;
}

void BM_ReadAlipayCsv(benchmark::State& state)
{
    const bool gbk = state.range(0) != 0;
    constexpr int kRows = 100000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bill.csv"));
    {
        // The block ends before the timing starts: the file's destructor flushes and closes it, so
        // the loop reads a complete bill.
        const QString text = AlipayBill(kRows);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the bill");
            return;
        }
        QStringEncoder encoder(gbk ? "GB18030" : "UTF-8");
        f.write(encoder.encode(text));
    }
    for (auto _ : state) {
        const bill::ReadResult r = bill::ReadStatementFile(path, bill::BillFormat::Alipay);
        // Closed trades count too: a read that loses rows ends as an error, not as a good time.
        if (!r.ok || r.rows.size() != std::size_t(kRows)) {
            state.SkipWithError("the bill did not read");
            return;
        }
        benchmark::DoNotOptimize(r.rows.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.SetLabel(gbk ? "GBK" : "UTF-8");
}
BENCHMARK(BM_ReadAlipayCsv)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
