// CCalcPopup: the keypad that drops down below an amount edit and types into it.
#pragma once

#include "pvuikit_export.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>
#include <array>

class CAmountEdit;

class PVUIKIT_EXPORT CCalcPopup : public QWidget {
public:
    // Outer size with its thin border, as placed below the edit.
    static constexpr int kWidth = 127;
    static constexpr int kHeight = 105;
    static constexpr int kKeyCount = 15;

    struct Key {
        QRect rect;  // client coordinates
        int code = 0;
        QString caption;
        bool pressed = false;
        QColor color = QColor(0, 0, 0);
        bool visible = true;
    };

    // A hidden pop-up tool window owned by the edit; it never takes the focus from it.
    explicit CCalcPopup(CAmountEdit* owner);

    void LayoutKeys();
    // Releases the mouse and hides.
    void Close();
    const Key& GetKey(int index) const { return m_keys[index]; }
    // Where client coordinates start inside the widget (inside the border).
    static QPoint ClientOrigin() { return QPoint(1, 1); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRect ClientRect() const;
    int KeyAt(const QPoint& client) const;
    void Press(const QPoint& client);
    void Act(const Key& key);

    std::array<Key, kKeyCount> m_keys;
    CAmountEdit* m_owner;
    QFont m_font;
};
