// CEntryDlg_BK: the entry dialog of the bookkeeping module (记一笔 and 修改) — one movement of any
// kind, the fields following the kind. It writes through the ledger core itself, so that a
// refusal leaves it open with what was typed.
#pragma once

#include "bookkeeping_export.h"

#include "LedgerCore.h"

#include <QDate>
#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class CAmountEdit;
class CQXButton;
class Connection;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;

class BOOKKEEPING_EXPORT CEntryDlg_BK : public QDialog {
public:
    // write posts the movement (an add or the change of the movement opened) and says how it went.
    using Write = std::function<ledger::MoveResult(const ledger::MovementInput&)>;

    // A new movement (again: 再记一笔 shown) or the change of stored (one kind, no 再记一笔).
    CEntryDlg_BK(Connection& conn, std::int32_t nHostCurrID, Write write, QWidget* parent = nullptr);
    ~CEntryDlg_BK() override;

    // Before exec: the fields of a new movement, or of the movement opened for a change.
    void Start(const ledger::MovementInput& in, bool editing);

    // The legs written last (first leg first), and every movement written while open.
    const std::vector<std::int32_t>& LastIDs() const { return m_lastIDs; }
    int Written() const { return m_written; }
    // The date the dialog was left with, for the next entry.
    QDate LastDate() const;

    // The kinds in the kind choice's order (支出 收入 转账 存取 兑换 结算); 存取 is Deposit or
    // Withdraw by the direction chosen.
    static const ledger::MoveKind kKinds[6];

    QComboBox* KindBox() const { return m_kind; }
    QDateEdit* DateEdit() const { return m_date; }
    CAmountEdit* AmountEdit() const { return m_amount; }
    CAmountEdit* ToAmountEdit() const { return m_toAmount; }
    QComboBox* SortBox() const { return m_sort; }
    QComboBox* SubSortBox() const { return m_subSort; }
    QComboBox* DirectionBox() const { return m_direction; }
    QComboBox* AccountBox() const { return m_account; }
    QComboBox* ToAccountBox() const { return m_toAccount; }
    QComboBox* CurrencyBox() const { return m_curr; }
    QComboBox* ToCurrencyBox() const { return m_toCurr; }
    QLabel* RateLabel() const { return m_rate; }
    QLineEdit* RemarkEdit() const;
    CQXButton* OkButton() const { return m_ok; }
    CQXButton* AgainButton() const { return m_again; }

    // The movement as typed; a refusal's text in why (the field to mend gets the focus).
    bool Collect(ledger::MovementInput& out, QString& why);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    ledger::MoveKind Kind() const;
    void OnKindChanged();
    void FillSorts();
    void FillSubSorts();
    void UpdateRate();
    // Writes what was typed; true when it was written.
    bool Save();
    void OnOk();
    void OnAgain();

    Connection& m_conn;
    Write m_write;
    bool m_editing = false;

    QComboBox* m_kind;
    QDateEdit* m_date;
    CAmountEdit* m_amount;
    QComboBox* m_curr;
    CAmountEdit* m_toAmount;
    QComboBox* m_toCurr;
    QLabel* m_rate;
    QComboBox* m_sort;
    QComboBox* m_subSort;
    QComboBox* m_direction;
    QComboBox* m_account;
    QComboBox* m_toAccount;
    QComboBox* m_remark;
    CQXButton* m_ok;
    CQXButton* m_again;
    CQXButton* m_cancel;
    // The labels of the rows that come and go with the kind.
    QLabel* m_amountLabel;
    QLabel* m_toAmountLabel;
    QLabel* m_sortLabel;
    QLabel* m_subSortLabel;
    QLabel* m_directionLabel;
    QLabel* m_accountLabel;
    QLabel* m_toAccountLabel;

    std::vector<std::int32_t> m_lastIDs;
    int m_written = 0;
    std::int32_t m_nPresetSubSort = -1;
};
