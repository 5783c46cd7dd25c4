// ConditionControl: the query-condition control — a table of condition lines edited in place, driven by dispatch ids.
#pragma once

#include "DemandCondition.h"
#include "ktdemand_export.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QVariant>
#include <QVariantList>
#include <QWidget>
#include <functional>

class QTableView;

namespace ktdemand {

// The lines as a table: connector, field (indented by level), operator, value.
class KTDEMAND_EXPORT ConditionTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColConnector, ColField, ColOperator, ColValue, ColCount };

    explicit ConditionTableModel(ConditionModel& model, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    ConditionModel& Lines() { return m_model; }
    // Structural changes go through here so that the view follows.
    int AddItem();
    int InsertItem(int index);
    bool DeleteItem(int index);
    void Reset();
    void RowChanged(int row);

private:
    ConditionModel& m_model;
};

}  // namespace ktdemand

class KTDEMAND_EXPORT ConditionControl : public QWidget {
    Q_OBJECT
public:
    explicit ConditionControl(QWidget* parent = nullptr);
    ~ConditionControl() override;

    // One operation of the dispatch table; an unknown id or unfitting arguments give an invalid
    // result and leave the explanation in the error text.
    QVariant Invoke(int dispId, const QVariantList& args);

    ktdemand::ConditionModel& Model() { return m_model; }
    ktdemand::ConditionTableModel& TableModel() { return *m_table; }
    // The lines as a scheme file holds them (a cell still being edited included), and back, for
    // a control rebuilt over the same fields; SetLinesText leaves no lines when it fails.
    QByteArray LinesText();
    bool SetLinesText(const QByteArray& text);
    // Declares the fields again through declare (the same fields, their lists read afresh),
    // keeping the lines and the current line.
    void RedeclareFields(const std::function<void()>& declare);
    // The table the user types in and clicks on (its viewport receives the mouse).
    QTableView* View() const { return m_view; }
    // Shown on the empty table, to say how a line is added (the owner's menu does it).
    void SetPlaceholderText(const QString& text);
    QString PlaceholderText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FitColumns();
    void FitRows();
    int CurSel() const;
    void SetCurSel(int row);

    ktdemand::ConditionModel m_model;
    ktdemand::ConditionTableModel* m_table;
    QTableView* m_view;
    int m_connectorWidth = 0;  // for m_connectorFont
    QFont m_connectorFont;
};
