/*
 * Check and radio buttons drawn by a single skin, plus a combo button that accepts an
 * "animatetime" attribute without using it. Attributes are tried in order: the button's own names,
 * then CStateLooks (tips, texts, colours per check state), then the base class, so the base never
 * sees the looks attributes. After each state change the base handler runs first and the looks of
 * the new state are then applied, translated at that moment. With "autocheck" set, a click, Space
 * or (for the radio) gaining focus changes the check state before the command is fired.
 */
#include "ui/controls/VyButtons.h"

#include "ui/toolkit/AttrParse.h"
#include "ui/toolkit/Skin.h"
#include "ui/toolkit/UiApp.h"

#include <QKeyEvent>
#include <QPainter>

namespace vy {

// The lambda captures this; CStateLooks calls it only during OnAttribute or Apply, so the button
// is alive whenever it runs.
CStateLooks::Translate VyCheckButton::Translator() const
{
    return [this](const std::string& text) { return TrText(text); };
}

VyCheckButton::VyCheckButton(QWidget* parent)
    : SCheckBox(parent)
{
    // Text is centred unless the layout gives another alignment.
    SetAttribute("align", "center", true);
}

bool VyCheckButton::OnAttribute(const std::string& name, const std::string& value, bool loading)
{
    if (name == "autocheck") {
        // Any non-zero integer turns automatic toggling on.
        m_autoCheck = ParseInt(value) != 0;
        return true;
    }
    if (m_looks.OnAttribute(*this, name, value, Translator()))
        return true;
    return SCheckBox::OnAttribute(name, value, loading);
}

void VyCheckButton::OnStateChanged(bool oldChecked, bool newChecked)
{
    SCheckBox::OnStateChanged(oldChecked, newChecked);
    m_looks.Apply(*this, newChecked, Translator());
}

// The toggle comes before FireCommand, so command handlers read the new state; without autocheck
// the command fires with the state unchanged.
void VyCheckButton::OnClick()
{
    // Called only when the button was pushed and released over itself.
    if (m_autoCheck)
        SetCheck(!IsChecked());
    FireCommand();
}

void VyCheckButton::keyPressEvent(QKeyEvent* event)
{
    // Space acts like a click on press; every other key goes to SWindow's handler, skipping
    // SCheckBox's own key handling.
    if (event->key() == Qt::Key_Space) {
        if (m_autoCheck)
            SetCheck(!IsChecked());
        FireCommand();
        return;
    }
    SWindow::keyPressEvent(event);
}

void VyCheckButton::DrawContent(QPainter& painter)
{
    // Only the text is drawn here, across the whole client rect with the configured alignment.
    if (!m_text.empty())
        DrawText(painter, ClientRect(), QString::fromUtf8(m_text.c_str()), TextAlignFlags());
}

QSize VyCheckButton::ContentSize() const
{
    // The skin's size is the preferred size only when both its dimensions are positive; otherwise
    // the window's own measure is used.
    if (m_skin && m_skin->Size().width() > 0 && m_skin->Size().height() > 0)
        return m_skin->Size();
    return SWindow::ContentSize();
}

CStateLooks::Translate VyRadioButton::Translator() const
{
    return [this](const std::string& text) { return TrText(text); };
}

VyRadioButton::VyRadioButton(QWidget* parent)
    : SRadioBox(parent)
{
    SetAttribute("align", "center", true);
}

bool VyRadioButton::OnAttribute(const std::string& name, const std::string& value, bool loading)
{
    if (name == "autocheck") {
        m_autoCheck = ParseInt(value) != 0;
        return true;
    }
    // A resolved icon skin switches alignment to left through SWindow directly, so the text can
    // sit beside the icon. An empty value clears the icon and is accepted; a name that does not
    // resolve is refused.
    if (name == "iconskin") {
        m_iconSkin = ResolveSkin(value);
        if (m_iconSkin)
            SWindow::OnAttribute("align", "left", loading);
        return m_iconSkin != nullptr || value.empty();
    }
    if (name == "icon-x" || name == "icon-y" || name == "text-x" || name == "text-y") {
        // All four offsets are plain pixel integers relative to the client rect.
        int v = ParseInt(value);
        if (name == "icon-x")
            m_icon.setX(v);
        else if (name == "icon-y")
            m_icon.setY(v);
        else if (name == "text-x")
            m_textOffset.setX(v);
        else
            m_textOffset.setY(v);
        return true;
    }
    if (m_looks.OnAttribute(*this, name, value, Translator()))
        return true;
    return SRadioBox::OnAttribute(name, value, loading);
}

void VyRadioButton::OnStateChanged(bool oldChecked, bool newChecked)
{
    SRadioBox::OnStateChanged(oldChecked, newChecked);
    m_looks.Apply(*this, newChecked, Translator());
}

void VyRadioButton::OnClick()
{
    // A click can check an option button but never uncheck it.
    if (m_autoCheck && !IsChecked())
        SetCheck(true);
    FireCommand();
}

void VyRadioButton::focusInEvent(QFocusEvent* event)
{
    SRadioBox::focusInEvent(event);
    // With autocheck, gaining focus selects the option; update repaints for the focus change
    // either way.
    if (m_autoCheck && !IsChecked())
        SetCheck(true);
    update();
}

void VyRadioButton::DrawContent(QPainter& painter)
{
    int textLeft = m_icon.x();
    if (m_iconSkin) {
        QSize size = m_iconSkin->Size();
        // The icon keeps its natural size at m_icon; its state index comes from CheckSkinState,
        // given the skin's state count, the check flag and the button's skin state.
        m_iconSkin->Draw(painter, QRect(m_icon, size), CheckSkinState(m_iconSkin->States(), IsChecked(), SkinState()));
        textLeft = m_icon.x() + size.width();
    }
    if (!m_text.empty()) {
        // Text starts after the icon's right edge plus the text offset. Example: icon at x 4,
        // width 16, text-x 2: left edge 22.
        QRect r = ClientRect().adjusted(textLeft + m_textOffset.x(), m_textOffset.y(), 0, 0);
        // With no icon position, icon width or offset, the full client rect is used, so the
        // alignment applies to the whole button.
        if (textLeft == 0 && m_textOffset.isNull())
            r = ClientRect();
        DrawText(painter, r, QString::fromUtf8(m_text.c_str()), TextAlignFlags());
    }
}

QSize VyRadioButton::ContentSize() const
{
    if (m_skin && m_skin->Size().width() > 0 && m_skin->Size().height() > 0)
        return m_skin->Size();
    return SWindow::ContentSize();
}

bool VyComboBtn::OnAttribute(const std::string& name, const std::string& value, bool loading)
{
    // Accepted and ignored, so SButton never sees it.
    if (name == "animatetime")
        return true;
    return SButton::OnAttribute(name, value, loading);
}

} // namespace vy
