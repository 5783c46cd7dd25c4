// CQXButton: a dialog push button with a skinned face built from its caption and size.
// Implemented in host/qxbtn/QXButton.cpp.
#pragma once

#include "qxbtn_export.h"

#include <QPixmap>
#include <QPushButton>
#include <QSize>
#include <QString>
#include <array>

class QXBTN_EXPORT CQXButton : public QPushButton {
    Q_OBJECT
public:
    explicit CQXButton(QWidget* parent = nullptr);
    explicit CQXButton(const QString& caption, QWidget* parent = nullptr);
    ~CQXButton() override;

    // Builds the face images (normal, hover, pressed, disabled, default) for the current caption
    // and size and paints with them from now on; they follow later caption, size and font changes.
    // Until it is called the button paints as a standard push button.
    void CreateBmp();
    bool IsSkinned() const { return m_skinned; }

    enum Face { FaceNormal, FaceHover, FacePressed, FaceDisabled, FaceDefault, FaceCount };
    // The face the button paints in its present state (for its owner's tests and tools).
    Face CurrentFace() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    bool FacesStale() const;
    void BuildFaces();

    bool m_skinned = false;
    bool m_hovered = false;
    std::array<QPixmap, FaceCount> m_faces;
    QSize m_builtSize;
    QString m_builtText;
    QString m_builtFont;
    qreal m_builtRatio = 0;
};
