// DBitmapButton: a flat push button drawn from its bitmaps, with its caption under the image.
#pragma once

#include "ktcontrol_export.h"

#include <QPixmap>
#include <QPushButton>
#include <QRect>
#include <QString>

class KTCONTROL_EXPORT DBitmapButton : public QPushButton {
    Q_OBJECT
public:
    explicit DBitmapButton(QWidget* parent = nullptr);
    ~DBitmapButton() override;

    // A visible child of parent at rect with caption and id; SetBitmap then gives it its size.
    bool Create(const QString& caption, const QRect& rect, QWidget* parent, int id);
    int GetDlgCtrlID() const;
    void SetDlgCtrlID(int id);

    // The caption's "&" underlines its mnemonic letter, but the button does not take the key:
    // the owner's accelerators carry the same letters, and a second binding would make both dead.
    void SetCaption(const QString& caption);

    // normal, pressed, hover, disabled, skin. A null state image falls back to the normal one
    // (disabled: a greyed normal one); the skin, when given, is tiled under the face, aligned to
    // the parent so that neighbouring buttons join without a seam. Resizes the button to fit.
    void SetBitmap(const QPixmap& normal, const QPixmap& pressed, const QPixmap& hover,
                   const QPixmap& disabled, const QPixmap& skin);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // Clicked, with the button's id: the command its owner routes.
    void Command(int id);

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void changeEvent(QEvent*) override;

private:
    const QPixmap& CurrentImage() const;
    QSize ImageSize() const;

    int m_id = 0;
    QPixmap m_normal;
    QPixmap m_pressed;
    QPixmap m_hover;
    QPixmap m_disabled;
    QPixmap m_skin;
    bool m_hovered = false;
};
