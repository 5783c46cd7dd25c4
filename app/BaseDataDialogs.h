// The host's dialogs for the user's lists (工具 › 帐户…, 币种…, 收支类别…): a list with add,
// change, delete or disable, move up and down, each change through the base-data core.
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>

class Connection;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// What every list dialog shares: the list, the buttons, running one change and telling about it.
class BaseDataDialog : public QDialog {
    Q_OBJECT
public:
    // changed runs after every committed change (the host tells the modules).
    BaseDataDialog(Connection& conn, std::function<void()> changed, QWidget* parent);

    QTreeWidget* List() const { return m_list; }
    QPushButton* Button(const char* name) const;
    // The nID of the selected row; 0 when none.
    std::int32_t CurrentID() const;
    // kind: 1 a category, 2 a sub-category (the tree holds both); 0 any row.
    void SelectID(std::int32_t id, int kind = 0);

protected:
    // Runs a change of the core: true when it was committed. A refusal shows its message.
    bool Change(const std::function<void()>& write);
    QPushButton* AddButton(const char* name, const QString& text, const std::function<void()>& handler);
    void FinishLayout();
    bool eventFilter(QObject* watched, QEvent* event) override;

    virtual void Refill() = 0;
    // Refill, then the columns fitted to what they show.
    void Reload();
    virtual void OnAdd() = 0;
    virtual void OnEdit() = 0;
    virtual void OnDelete() = 0;
    virtual void OnToggle() = 0;
    virtual void OnMove(int step) = 0;
    virtual void UpdateButtons();

    Connection& m_conn;
    std::function<void()> m_changed;
    QTreeWidget* m_list;
    QWidget* m_buttons;
};

class AccountsDialog : public BaseDataDialog {
    Q_OBJECT
public:
    AccountsDialog(Connection& conn, std::function<void()> changed, QWidget* parent = nullptr);

protected:
    void Refill() override;
    void OnAdd() override;
    void OnEdit() override;
    void OnDelete() override;
    void OnToggle() override;
    void OnMove(int step) override;
    void UpdateButtons() override;
};

class CurrenciesDialog : public BaseDataDialog {
    Q_OBJECT
public:
    CurrenciesDialog(Connection& conn, std::function<void()> changed, QWidget* parent = nullptr);

protected:
    void Refill() override;
    void OnAdd() override;
    void OnEdit() override;
    void OnDelete() override;
    void OnToggle() override {}
    void OnMove(int step) override;
    void OnMakeMain();
    void UpdateButtons() override;
};

// The tree of income and expense categories with their sub-categories.
class CategoriesDialog : public BaseDataDialog {
    Q_OBJECT
public:
    CategoriesDialog(Connection& conn, std::function<void()> changed, QWidget* parent = nullptr);
    // Selected row: a category (true) or a sub-category.
    bool CurrentIsCategory() const;

protected:
    void Refill() override;
    void OnAdd() override;
    void OnAddSub();
    void OnEdit() override;
    void OnDelete() override;
    void OnToggle() override;
    void OnMove(int step) override;
    void UpdateButtons() override;
};

// The small editors, each a form with 确定 and 取消; accept() runs the write and stays open when
// it is refused.
class BaseDataEditor : public QDialog {
    Q_OBJECT
public:
    BaseDataEditor(const QString& title, QWidget* parent);
    // Runs on 确定: true closes the editor.
    std::function<bool()> m_onOk;
    void accept() override;
    // On showing: the focus in the first field, Tab through the fields in their order, then the buttons.
    void setVisible(bool visible) override;
};

class CurrencyEditor : public BaseDataEditor {
    Q_OBJECT
public:
    CurrencyEditor(const QString& title, QWidget* parent);
    QLineEdit* name;
    QLineEdit* sign;
    QComboBox* format;
    QLineEdit* rate;
    QLabel* example;
    void UpdateExample();
};
