// CCalcPopup: the keypad that drops down below an amount edit. It says which key was clicked; the
// edit it belongs to decides what each one means.
#pragma once

#include "pvuikit_export.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>
#include <array>

class PVUIKIT_EXPORT CCalcPopup : public QWidget {
    Q_OBJECT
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

    // A hidden pop-up tool window owned by its edit; it never takes the focus from it.
    explicit CCalcPopup(QWidget* owner);

    void LayoutKeys();
    // Releases the mouse and hides.
    void Close();
    const Key& GetKey(int index) const { return m_keys[index]; }
    // Where client coordinates start inside the widget (inside the border).
    static QPoint ClientOrigin() { return QPoint(1, 1); }

signals:
    // A digit or the decimal point was clicked.
    void typed(QChar ch);
    // The C key.
    void cleared();
    // The +/- key.
    void signToggled();
    // The left mouse button went up over the keypad, before the clicked key's signal.
    void released();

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
    QFont m_font;
};
