// CImportDlg_BK: 导入账单 — a bill or statement file read (on a worker thread, progress shown),
// previewed row by row with its guessed category and duplicate mark, and the ticked rows written
// through the import core in one transaction. CImportRulesDlg_BK: the category rules, edited.
#pragma once

#include "bookkeeping_export.h"

#include "ImportRules.h"
#include "StatementImport.h"
#include "StatementReaders.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QSet>
#include <cstdint>
#include <optional>
#include <vector>

class Connection;
class IOTableOper;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;

// The preview's rows over an import plan: one column of ticks, the category editable in place.
class BOOKKEEPING_EXPORT ImportPreviewModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Tick, Date, Amount, Counterparty, Description, Category, Status, Mark, ColumnCount };
    // The role sorting reads: dates and amounts as numbers.
    static constexpr int kSortRole = Qt::UserRole + 1;

    explicit ImportPreviewModel(QObject* parent = nullptr);
    void SetPlan(bill::ImportPlan plan, std::vector<bill::SubSortInfo> subsorts);
    bill::ImportPlan& Plan() { return m_plan; }
    const std::vector<bill::SubSortInfo>& SubSorts() const { return m_subsorts; }
    void TickAll(bool ticked);
    // Rules applied again to every row whose category the user did not set by hand.
    void ApplyRules(const std::vector<bill::CategoryRule>& rules);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

signals:
    // The user put row (of the plan) into another sub-category.
    void CategoryCorrected(int row);
    void TicksChanged();

private:
    QString SubSortName(std::int32_t id) const;
    bill::ImportPlan m_plan;
    std::vector<bill::SubSortInfo> m_subsorts;
    QSet<int> m_byHand;
};

class BOOKKEEPING_EXPORT CImportDlg_BK : public QDialog {
    Q_OBJECT
public:
    CImportDlg_BK(Connection& conn, IOTableOper& oper, std::int32_t nAccountID, std::int32_t nCurrID,
                  bool bOneCurrency, QWidget* parent = nullptr);
    ~CImportDlg_BK() override;

    // Reads the file named in the file box: recognised, or the format chosen; false when not read.
    bool ReadFile();
    // 导入: the ticked rows in one transaction; the summary shown and the dialog closed when written.
    void OnImport();
    void OnRules();

    ImportPreviewModel& Model() { return *m_model; }
    QTableView* View() const { return m_view; }
    QLineEdit* FileEdit() const { return m_file; }
    QComboBox* FormatBox() const { return m_format; }
    QComboBox* AccountBox() const { return m_account; }
    QLabel* CountLabel() const { return m_count; }
    // The summary of the last write ("已导入 N 条，跳过 M 条"), empty before one.
    const QString& Summary() const { return m_summary; }
    const std::vector<std::int32_t>& WrittenIDs() const { return m_written; }

private:
    void OnBrowse();
    void OnMapping();
    void OnTargetChanged();
    void OnCorrected(int row);
    void UpdateCount();
    void FillMappings();
    bill::ImportTarget Target() const;
    // Runs the read on a worker thread; the progress dialog keeps the window alive and can cancel it.
    bill::ReadResult ReadWithProgress(const QString& path, bill::BillFormat format,
                                      const std::optional<bill::CsvMapping>& mapping);

    Connection& m_conn;
    IOTableOper& m_oper;
    bool m_bOneCurrency;
    QLineEdit* m_file = nullptr;
    QComboBox* m_format = nullptr;
    QComboBox* m_mapping = nullptr;
    QPushButton* m_mappingButton = nullptr;
    QComboBox* m_account = nullptr;
    QComboBox* m_currency = nullptr;
    QComboBox* m_expense = nullptr;
    QComboBox* m_income = nullptr;
    QTableView* m_view = nullptr;
    QLabel* m_count = nullptr;
    QPushButton* m_import = nullptr;
    ImportPreviewModel* m_model = nullptr;
    QSortFilterProxyModel* m_proxy = nullptr;
    std::vector<bill::SubSortInfo> m_subsorts;
    std::vector<bill::CategoryRule> m_rules;
    // What was read, kept so that a change of account or default category plans it again.
    std::vector<bill::StatementRow> m_rows;
    QString m_readPath;
    bill::BillFormat m_readFormat = bill::BillFormat::Unknown;
    QString m_readMapping;
    QString m_summary;
    std::vector<std::int32_t> m_written;
};

class BOOKKEEPING_EXPORT CImportRulesDlg_BK : public QDialog {
    Q_OBJECT
public:
    CImportRulesDlg_BK(std::vector<bill::CategoryRule> rules, std::vector<bill::SubSortInfo> subsorts,
                       QWidget* parent = nullptr);
    const std::vector<bill::CategoryRule>& Rules() const { return m_rules; }

    void OnAdd();
    void OnEdit();
    void OnDelete();
    void OnMove(int by);
    QListWidget* List() const { return m_list; }

private:
    // The rule in a small form; false when cancelled.
    bool EditRule(bill::CategoryRule& rule);
    void Fill(int select);
    std::vector<bill::CategoryRule> m_rules;
    std::vector<bill::SubSortInfo> m_subsorts;
    QListWidget* m_list = nullptr;
};
