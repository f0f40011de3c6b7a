#pragma once

#include "ui/controls/StateLooks.h"
#include "ui/toolkit/Button.h"

namespace vy {

// A check button drawn entirely by one skin; "autoCheck" lets a click toggle
// it, otherwise the page decides.
class VyCheckButton : public SCheckBox {
    Q_OBJECT
    VY_WIDGET_CLASS(VyCheckButton, SCheckBox, "vycheckbtn")
public:
    explicit VyCheckButton(QWidget* parent = nullptr);
    bool AutoCheck() const { return m_autoCheck; }

protected:
    bool OnAttribute(const std::string& name, const std::string& value, bool loading) override;
    void OnStateChanged(bool oldChecked, bool newChecked) override;
    void OnClick() override;
    void keyPressEvent(QKeyEvent* event) override;
    void DrawContent(QPainter& painter) override;
    QSize ContentSize() const override;
    CStateLooks::Translate Translator() const;

    bool m_autoCheck = false;
    CStateLooks m_looks;
};

// An option button drawn by one skin with an optional icon ("iconSkin" at
// "icon-x", "icon-y"; text offset "text-x", "text-y").
class VyRadioButton : public SRadioBox {
    Q_OBJECT
    VY_WIDGET_CLASS(VyRadioButton, SRadioBox, "vyradiobtn")
public:
    explicit VyRadioButton(QWidget* parent = nullptr);

protected:
    bool OnAttribute(const std::string& name, const std::string& value, bool loading) override;
    void OnStateChanged(bool oldChecked, bool newChecked) override;
    void OnClick() override;
    void focusInEvent(QFocusEvent* event) override;
    void DrawContent(QPainter& painter) override;
    QSize ContentSize() const override;

private:
    CStateLooks::Translate Translator() const;

    bool m_autoCheck = false;
    CStateLooks m_looks;
    std::shared_ptr<ISkin> m_iconSkin;
    QPoint m_icon;
    QPoint m_textOffset;
};

// A push button whose press is the plain window press.
class VyComboBtn : public SButton {
    Q_OBJECT
    VY_WIDGET_CLASS(VyComboBtn, SButton, "vycombobtn")
public:
    explicit VyComboBtn(QWidget* parent = nullptr)
        : SButton(parent)
    {
    }

protected:
    bool OnAttribute(const std::string& name, const std::string& value, bool loading) override;
    void mousePressEvent(QMouseEvent* event) override { SWindow::mousePressEvent(event); }
};

} // namespace vy
