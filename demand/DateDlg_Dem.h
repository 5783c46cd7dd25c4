// CDateDlg_Dem: the filter pane's date range, two date pickers under one frame.
#pragma once

#include "demand_export.h"

#include <QDate>
#include <QDateTime>
#include <QWidget>
#include <map>

class QDateEdit;
class QGroupBox;
class QLabel;

class DEMAND_EXPORT CDateDlg_Dem : public QWidget {
public:
    CDateDlg_Dem();
    ~CDateDlg_Dem() override;

    // Creates the pane from its template as a child of parent (hidden) and fills the pickers.
    bool Create(QWidget* parent);

    // Pickers to dates (true) or dates to pickers (false).
    void UpdateData(bool bSaveAndValidate);

    // Start: now less 30 days; end: now.
    QDateTime m_dateStart;
    QDateTime m_dateEnd;

    QDateEdit& StartPicker() const { return *m_pStart; }
    QDateEdit& EndPicker() const { return *m_pEnd; }
    QLabel& FromLabel() const { return *m_pFrom; }
    QLabel& ToLabel() const { return *m_pTo; }
    QGroupBox& Frame() const { return *m_pFrame; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QDateEdit* m_pStart = nullptr;
    QDateEdit* m_pEnd = nullptr;
    QLabel* m_pFrom = nullptr;
    QLabel* m_pTo = nullptr;
    QGroupBox* m_pFrame = nullptr;
};
