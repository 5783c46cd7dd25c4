/*
 * Lays out two labelled date pickers in a frame from a dialog template and moves values between
 * them and two QDateTime members. The constructor sets only the dates; the controls exist after a
 * successful Create, and the accessors that dereference them may be used only from then on.
 * UpdateData copies in either direction, and resizeEvent places the controls again for each new
 * size.
 */
#include "DateDlg_Dem.h"

#include "DemandModule.h"

#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QResizeEvent>

using namespace dem;

namespace {
QDateEdit* NewPicker(QWidget* parent, int id, const QRect& rect)
{
    auto* picker = new QDateEdit(parent);
    picker->setObjectName(QString::number(id));
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // The template gives position and width; the height comes from the style, so the text is not
    // cut off.
    picker->setGeometry(rect.x(), rect.y(), rect.width(), picker->sizeHint().height());
    return picker;
}
}  // namespace

CDateDlg_Dem::CDateDlg_Dem()
    : QWidget(nullptr),
      m_dateStart(QDateTime::currentDateTime().addDays(-30)),
      m_dateEnd(QDateTime::currentDateTime())
{
    hide();
}

CDateDlg_Dem::~CDateDlg_Dem() = default;

bool CDateDlg_Dem::Create(QWidget* parent)
{
    const DlgTemplateRes* tmpl = DemandResources().Dialog(IDD_DATE);
    if (!tmpl || !parent)
        return false;
    setParent(parent);
    hide();
    // Set before any conversion, because dialog units are measured in the widget's font.
    setFont(QFont(tmpl->fontFamily, tmpl->pointSize));
    std::map<int, QWidget*> items = BuildDialogItems(this, *tmpl, {});
    m_pFrame = static_cast<QGroupBox*>(items.at(IDC_DATE_FRAME));
    m_pFrom = static_cast<QLabel*>(items.at(IDC_DATE_FROM_LABEL));
    m_pTo = static_cast<QLabel*>(items.at(IDC_DATE_TO_LABEL));
    for (QLabel* label : {m_pFrom, m_pTo})
        label->adjustSize();
    for (const DlgItemRes& item : tmpl->items) {
        if (item.id == IDC_DATE_START)
            m_pStart = NewPicker(this, item.id, DialogUnitsToPixels(item.rect, font()));
        else if (item.id == IDC_DATE_END)
            m_pEnd = NewPicker(this, item.id, DialogUnitsToPixels(item.rect, font()));
    }
    resize(DialogUnitsToPixels(tmpl->rect, font()).size());
    UpdateData(false);
    return true;
}

void CDateDlg_Dem::UpdateData(bool bSaveAndValidate)
{
    // Before Create there are no pickers and the dates stay as they are.
    if (!m_pStart || !m_pEnd)
        return;
    if (bSaveAndValidate) {
        // The picker holds the day; the time of day stays as it was.
        m_dateStart.setDate(m_pStart->date());
        m_dateEnd.setDate(m_pEnd->date());
    } else {
        m_pStart->setDate(m_dateStart.date());
        m_pEnd->setDate(m_dateEnd.date());
    }
}

void CDateDlg_Dem::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A resize can arrive before Create has made the controls.
    if (!m_pStart)
        return;
    const int cx = event->size().width();
    m_pFrame->setGeometry(rect());
    // Centres the picker on its label and lets it fill the rest of the row. With a label 40 by 16
    // at y 17, a picker 24 high and a pane 200 wide, the picker goes to x 58, y 13 and is 132
    // wide.
    auto place = [cx](QLabel* label, QDateEdit* picker, int y) {
        label->move(14, y);
        const int x = label->width() + 18;
        const int pickerY = y - (picker->height() - label->height()) / 2;
        picker->setGeometry(x, pickerY, cx - x - 10, picker->height());
    };
    place(m_pFrom, m_pStart, 17);
    place(m_pTo, m_pEnd, 17 + m_pFrom->height() + 20);
    update();
}
