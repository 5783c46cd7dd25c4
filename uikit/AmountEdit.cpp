#include "AmountEdit.h"

#include "CalcPopup.h"
#include "UiPaint.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QRegularExpression>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace {

// The frame is two pixels deep on every side: outer and inner sunken edge.
constexpr int kFrame = 2;

QString RemoveLeadingZeros(QString t)
{
    qsizetype n = 0;
    while (n < t.size() && t[n] == u'0')
        ++n;
    return t.mid(n);
}

// Cut or pad to exactly `decimals` places after an existing point; "0" before a leading point.
QString FixDecimals(QString t, int decimals)
{
    const qsizetype dot = t.indexOf(u'.');
    const qsizetype have = t.size() - dot - 1;
    if (have > decimals)
        t.truncate(dot + 1 + decimals);
    else
        t += QString(decimals - have, u'0');
    if (t.startsWith(u'.'))
        t.prepend(u'0');
    return t;
}

// The drop button's arrow: a small solid triangle pointing down.
QPixmap MakeDropArrow(const QColor& color)
{
    QPixmap pm(7, 4);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    for (int row = 0; row < 4; ++row)
        p.fillRect(QRect(row, row, 7 - 2 * row, 1), color);
    return pm;
}

}  // namespace

CAmountEdit::CAmountEdit(QWidget* parent) : QLineEdit(parent)
{
    // The frame is painted here, so the style's frame is off.
    setFrame(false);
    // Only typed characters pass the rules; composed input would go around them.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setMouseTracking(true);
    // A dropped text would go around the rules as a paste does; there is no reason to drop here.
    setAcceptDrops(false);
    UpdateMargins();
}

// Typed keys pass the rules one by one; a pasted text arrives whole. Grouping commas, blanks and
// currency signs are taken out, and a paste that would not leave an amount is refused, so that
// "1,234.50" never becomes 1.00 when the editor reads the text.
void CAmountEdit::PasteAmount()
{
    QString pasted = QGuiApplication::clipboard()->text();
    pasted.remove(QRegularExpression(QStringLiteral("[,，\\s¥$￥]")));
    int start, end;
    GetSel(start, end);
    QString result = text();
    result.replace(start, end - start, pasted);
    static const QRegularExpression amount(QStringLiteral("^-?[0-9]*\\.?[0-9]*$"));
    if (pasted.isEmpty() || !amount.match(result).hasMatch()) {
        QApplication::beep();
        return;
    }
    setText(result);
    setCursorPosition(start + int(pasted.size()));
    m_negative = result.startsWith(u'-');
}

void CAmountEdit::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu();
    for (QAction* a : menu->actions()) {
        if (a->objectName() == QLatin1String("edit-paste")) {
            disconnect(a, &QAction::triggered, nullptr, nullptr);
            connect(a, &QAction::triggered, this, &CAmountEdit::PasteAmount);
        }
    }
    menu->exec(event->globalPos());
    delete menu;
}

CAmountEdit::~CAmountEdit() = default;

bool CAmountEdit::Attach(QWidget* placeholder)
{
    if (!placeholder || !placeholder->parentWidget())
        return false;
    setParent(placeholder->parentWidget());
    setGeometry(placeholder->geometry());
    setFont(placeholder->font());
    QWidget::setTabOrder(placeholder, this);
    placeholder->hide();
    show();
    return true;
}

int CAmountEdit::ThumbWidth() const
{
    return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
}

void CAmountEdit::UpdateMargins()
{
    setTextMargins(kFrame, kFrame, kFrame + (m_keypad ? ThumbWidth() : 0), kFrame);
}

QRect CAmountEdit::ButtonRect() const
{
    if (!m_keypad)
        return QRect();
    const int thumb = ThumbWidth();
    // From the inner frame's right edge leftwards by the thumb width, the full inner height.
    return QRect(width() - kFrame - thumb, kFrame, thumb, height() - 2 * kFrame);
}

QRect CAmountEdit::ClientArea() const
{
    const int right = kFrame + (m_keypad ? ThumbWidth() : 0);
    return rect().adjusted(kFrame, kFrame, -right, -kFrame);
}

void CAmountEdit::CreateCalculator()
{
    if (m_keypad)
        return;
    m_keypad = new CCalcPopup(this);
    m_keypad->LayoutKeys();
    // What the keypad's keys mean is the edit's business.
    connect(m_keypad, &CCalcPopup::typed, this, &CAmountEdit::OnChar);
    connect(m_keypad, &CCalcPopup::cleared, this, &CAmountEdit::ClearFromKeypad);
    connect(m_keypad, &CCalcPopup::signToggled, this, [this] { OnChar(m_negative ? u'+' : u'-'); });
    connect(m_keypad, &CCalcPopup::released, this, [this] { SetButtonPressed(false); });
    m_buttonImage = MakeDropArrow(palette().color(QPalette::ButtonText));
    UpdateMargins();
    update();
}

void CAmountEdit::SetValue(double value)
{
    if (value < 0)
        m_negative = true;
    else if (value > 0)
        m_negative = false;
    QString t = QString::asprintf("%f", value);
    if (t.startsWith(u'-'))
        t.remove(0, 1);
    t = RemoveLeadingZeros(t);
    if (t.contains(u'.'))
        t = FixDecimals(t, m_decimals);
    if (m_negative)
        t.prepend(u'-');
    setText(t);
}

void CAmountEdit::Tidy()
{
    QString t = text();
    const bool minus = t.startsWith(u'-');
    if (minus)
        t.remove(0, 1);
    t = RemoveLeadingZeros(t);
    if (!t.contains(u'.')) {
        if (t.isEmpty())
            t = QStringLiteral("0");
        t += u'.' + QString(m_decimals, u'0');
    } else {
        t = FixDecimals(t, m_decimals);
    }
    if (minus)
        t.prepend(u'-');
    if (t != text())
        setText(t);
}

void CAmountEdit::GetSel(int& start, int& end) const
{
    if (hasSelectedText()) {
        start = selectionStart();
        end = selectionEnd();
    } else {
        start = end = cursorPosition();
    }
}

void CAmountEdit::SetSel(int start, int end)
{
    const int len = int(text().size());
    start = std::clamp(start, 0, len);
    end = std::clamp(end, 0, len);
    if (start == end)
        setCursorPosition(start);
    else
        setSelection(start, end - start);
}

void CAmountEdit::OnChar(QChar ch)
{
    const QString t = text();
    int s = 0, e = 0;
    GetSel(s, e);
    if (ch.isDigit() && ch.unicode() < 128) {
        // A digit never goes in front of the minus.
        if (m_negative && s == 0)
            SetSel(1, std::max(e, 1));
        insert(QString(ch));
    } else if (ch == u'\b') {
        if (m_negative) {
            if (s == 1 && e == 1)
                return;
            if (s == 0 && e == 1)
                return;
            if (s == 0 && e > 1) {
                SetSel(1, e);
                del();
                return;
            }
        }
        backspace();
    } else if (ch == u'.') {
        if (m_negative && s == 0) {
            SetSel(1, std::max(e, 1));
            GetSel(s, e);
        }
        for (qsizetype i = 0; i < t.size(); ++i)
            if (t[i] == u'.' && (i < s || i >= e))
                return;
        insert(QStringLiteral("."));
    } else if (ch == u'+' || ch == u'=') {
        if (t.startsWith(u'-')) {
            setText(t.mid(1));
            SetSel(std::max(s - 1, 0), std::max(e - 1, 0));
        }
        m_negative = false;
    } else if (ch == u'-' || ch == u'_') {
        if (!t.startsWith(u'-')) {
            setText(u'-' + t);
            SetSel(s + 1, e + 1);
        }
        m_negative = true;
    }
}

bool CAmountEdit::PreTranslateKey(QKeyEvent* event)
{
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_keypad && m_keypad->isVisible()) {
        m_keypad->Close();
        return true;
    }
    if (key == Qt::Key_Delete && m_negative) {
        int s = 0, e = 0;
        GetSel(s, e);
        if (s == 0) {
            if (e == 0) {
                SetSel(1, 1);
                return true;
            }
            // Only the minus is selected: Delete would take the first digit after it
            // instead, so the key is dropped as Backspace is.
            if (e == 1)
                return true;
            SetSel(1, e);
        }
    }
    return false;
}

void CAmountEdit::keyPressEvent(QKeyEvent* event)
{
    if (PreTranslateKey(event)) {
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        PasteAmount();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Delete:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Keys that are no characters: the edit's (and the dialog's) default handling.
        QLineEdit::keyPressEvent(event);
        return;
    case Qt::Key_Backspace:
        OnChar(u'\b');
        event->accept();
        return;
    default:
        break;
    }
    const QString text = event->text();
    if (text.isEmpty()) {
        // Caret movement and selection keys.
        QLineEdit::keyPressEvent(event);
        return;
    }
    // With Ctrl, Alt or Meta held a key types no character; it stays free for the dialog's
    // accelerators (pasting is handled above).
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        event->ignore();
        return;
    }
    for (QChar ch : text)
        OnChar(ch);
    event->accept();
}

void CAmountEdit::focusOutEvent(QFocusEvent* event)
{
    // A popup menu (the edit's own context menu) leaves the focus where it is; another window
    // (a message box about the amount) leaves the text as typed, to come back to.
    if (event->reason() != Qt::PopupFocusReason) {
        if (!m_opening && m_keypad && m_keypad->isVisible())
            m_keypad->Close();
        if (event->reason() != Qt::ActiveWindowFocusReason)
            Tidy();
    }
    QLineEdit::focusOutEvent(event);
}

void CAmountEdit::OpenKeypad(bool focusWasElsewhere)
{
    m_opening = true;
    const QPoint bottomRight = mapToGlobal(QPoint(width(), height()));
    m_keypad->setGeometry(bottomRight.x() - CCalcPopup::kWidth, bottomRight.y(), CCalcPopup::kWidth,
                          CCalcPopup::kHeight);
    m_keypad->show();
    m_keypad->raise();
    m_keypad->grabMouse();
    const bool elsewhere = focusWasElsewhere || !hasFocus();
    setFocus(Qt::MouseFocusReason);
    if (elsewhere)
        selectAll();
    m_opening = false;
    SetButtonPressed(true);
}

void CAmountEdit::SetButtonPressed(bool pressed)
{
    if (m_buttonPressed == pressed)
        return;
    m_buttonPressed = pressed;
    update(ButtonRect());
}

void CAmountEdit::ClearFromKeypad()
{
    if (m_negative) {
        setText(QStringLiteral("-"));
        setCursorPosition(1);
    } else {
        setText(QString());
    }
}

void CAmountEdit::focusInEvent(QFocusEvent* event)
{
    m_focusedByClick = event->reason() == Qt::MouseFocusReason;
    QLineEdit::focusInEvent(event);
}

void CAmountEdit::mousePressEvent(QMouseEvent* event)
{
    // Qt moves the focus to a clicked widget before the press arrives; a focus that came
    // with this very press was elsewhere before it.
    const bool focusWasElsewhere = m_focusedByClick;
    m_focusedByClick = false;
    const QPoint pos = event->position().toPoint();
    if (ClientArea().contains(pos)) {
        QLineEdit::mousePressEvent(event);
        return;
    }
    // Outside the text: the drop button, or the frame, which takes no clicks.
    if (event->button() == Qt::LeftButton && ButtonRect().contains(pos))
        OpenKeypad(focusWasElsewhere);
    event->accept();
}

void CAmountEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (ClientArea().contains(event->position().toPoint()))
        QLineEdit::mouseDoubleClickEvent(event);
    else
        event->accept();
}

void CAmountEdit::mouseMoveEvent(QMouseEvent* event)
{
    const bool inText = ClientArea().contains(event->position().toPoint());
    setCursor(inText ? Qt::IBeamCursor : Qt::ArrowCursor);
    if (inText || (event->buttons() & Qt::LeftButton))
        QLineEdit::mouseMoveEvent(event);
}

void CAmountEdit::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    update();
}

void CAmountEdit::paintEvent(QPaintEvent* event)
{
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(isEnabled() ? QPalette::Base : QPalette::Window));
    }
    QLineEdit::paintEvent(event);

    QPainter p(this);
    const QPalette& pal = palette();
    // Sunken double frame: button shadow and highlight outside, dark shadow and 3-D light inside.
    uipaint::Draw3dRect(p, rect(), pal.color(QPalette::Dark), pal.color(QPalette::Light));
    uipaint::Draw3dRect(p, rect().adjusted(1, 1, -1, -1), pal.color(QPalette::Shadow), pal.color(QPalette::Midlight));

    const QRect button = ButtonRect();
    if (button.isEmpty())
        return;
    if (m_buttonPressed) {
        p.fillRect(button, pal.color(QPalette::Button));
        uipaint::Draw3dRect(p, button, pal.color(QPalette::Dark), pal.color(QPalette::Dark));
    } else {
        p.fillRect(button, pal.color(QPalette::Button));
        uipaint::Draw3dRect(p, button, pal.color(QPalette::Midlight), pal.color(QPalette::Shadow));
        uipaint::Draw3dRect(p, button.adjusted(1, 1, -1, -1), pal.color(QPalette::Light), pal.color(QPalette::Dark));
    }
    if (!m_buttonImage.isNull()) {
        const int x = button.x() + (button.width() - m_buttonImage.width()) / 2;
        const int y = button.y() + (button.height() - m_buttonImage.height()) / 2 + (m_buttonPressed ? 1 : 0);
        p.drawPixmap(x, y, m_buttonImage);
    }
}
