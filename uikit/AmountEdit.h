// CAmountEdit: an amount field (two decimals, sign kept in front) with a drop button that opens a keypad.
#pragma once

#include "pvuikit_export.h"

#include <QLineEdit>
#include <QPixmap>

class CCalcPopup;

class PVUIKIT_EXPORT CAmountEdit : public QLineEdit {
public:
    explicit CAmountEdit(QWidget* parent = nullptr);
    ~CAmountEdit() override;

    // Takes the place of a template's edit: same parent, geometry and tab position.
    bool Attach(QWidget* placeholder);
    // Adds the drop button to the frame, creates the (hidden) keypad and the button image.
    void CreateCalculator();
    void SetValue(double value);

    bool IsNegative() const { return m_negative; }
    int Decimals() const { return m_decimals; }
    bool IsButtonPressed() const { return m_buttonPressed; }
    // The drop button inside the frame, widget coordinates; empty before CreateCalculator.
    QRect ButtonRect() const;
    CCalcPopup* GetKeypad() const { return m_keypad; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // A typed character, after the edit's rules; the keypad's digits type through here too.
    void OnChar(QChar ch);
    bool PreTranslateKey(QKeyEvent* event);
    void OpenKeypad(bool focusWasElsewhere);
    void SetButtonPressed(bool pressed);
    void ClearFromKeypad();
    void Tidy();
    void GetSel(int& start, int& end) const;
    void SetSel(int start, int end);
    int ThumbWidth() const;
    QRect ClientArea() const;
    void UpdateMargins();
    void PasteAmount();

    bool m_negative = false;
    int m_decimals = 2;
    bool m_buttonPressed = false;
    bool m_opening = false;
    bool m_focusedByClick = false;
    QPixmap m_buttonImage;
    CCalcPopup* m_keypad = nullptr;
};
