/*
 * Three clickable controls built on SWindow: a push button, a check box and an option button. Each
 * draws its skin when one is set and falls back to simple painting otherwise. A mouse click
 * (through OnClick) and the Space or Enter key lead to the same OnClick path. The check box and
 * option button change their check state before raising the command, and an option button that
 * becomes checked clears the other option buttons of its group.
 */
#include "ui/toolkit/Button.h"

#include "ui/toolkit/Skin.h"
#include "ui/toolkit/UiApp.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace vy {

SButton::SButton(QWidget* parent)
    : SWindow(parent)
{
    // Indexed by SkinState(): normal, hover, pushed, disabled, the same order as the attribute
    // names in OnAttribute.
    m_colorFace[0] = QColor(0x3a, 0x3f, 0x47);
    m_colorFace[1] = QColor(0x4a, 0x52, 0x5c);
    m_colorFace[2] = QColor(0x2b, 0x2f, 0x35);
    m_colorFace[3] = QColor(0x60, 0x60, 0x60);
    m_colorText = QColor(255, 255, 255);
    SetAttribute("align", "center", true);
    // Reached with Tab and pressed with Space or Enter; a click does not take
    // the focus from where the user is typing.
    setFocusPolicy(Qt::TabFocus);
}

bool SButton::OnAttribute(const std::string& name, const std::string& value, bool loading)
{
    // The position of the matching name is the m_colorFace index it sets.
    static const char* const kFace[4] = { "colorface", "colorfacehover", "colorfacepush", "colorfacedisable" };
    for (int i = 0; i < 4; ++i) {
        if (name == kFace[i]) {
            auto c = CUiApp::Instance().ResolveColor(value);
            // A colour that does not resolve rejects the attribute and leaves the old face colour
            // in place.
            if (!c)
                return false;
            m_colorFace[i] = *c;
            return true;
        }
    }
    // Accepted and ignored, so they are not passed to SWindow as unknown attributes.
    if (name == "animate" || name == "animatetime" || name == "accel")
        return true;
    return SWindow::OnAttribute(name, value, loading);
}

void SButton::DrawBackground(QPainter& painter)
{
    // A skin or an explicit background colour wins; the rounded face is only the fallback.
    if (m_skin || m_colorBkgnd.isValid()) {
        SWindow::DrawBackground(painter);
        return;
    }
    QPainterPath path;
    // The half-pixel inset puts the one-pixel outline on pixel centres, so the edge stays sharp
    // and inside the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    painter.fillPath(path, m_colorFace[SkinState()]);
}

void SButton::keyPressEvent(QKeyEvent* event)
{
    // Key_Return is the main keyboard's Enter key; every other key goes to SWindow.
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) {
        OnClick();
        return;
    }
    SWindow::keyPressEvent(event);
}

QSize SButton::ContentSize() const
{
    QSize size = SWindow::ContentSize();
    // Padding around the text for the skinless face: 10 pixels on each side, 5 above and below.
    if (!m_skin)
        size += QSize(20, 10);
    return size;
}

int CheckSkinState(int states, bool checked, int baseState)
{
    // An 8-state skin keeps the full base state: checked with base 2 (pushed) gives 4 + 2 = 6.
    if (states >= 8)
        return (checked ? 4 : 0) + baseState;
    // A 4-state skin merges hover and pushed into its second column, and disabled into normal. For
    // example, checked and pushed (base 2) gives 2 + 1 = 3, and unchecked and disabled (base 3)
    // gives 0.
    if (states >= 4)
        return (checked ? 2 : 0) + ((baseState == 1 || baseState == 2) ? 1 : 0);
    if (states >= 2)
        return checked ? 1 : 0;
    return 0;
}

SCheckBox::SCheckBox(QWidget* parent)
    : SWindow(parent)
{
    // Unlike the button, a click also takes the focus.
    setFocusPolicy(Qt::StrongFocus);
}

void SCheckBox::OnClick()
{
    // Toggles before the command, so handlers read the new state.
    SetCheck(!IsChecked());
    FireCommand();
}

int SCheckBox::SkinState() const
{
    return SWindow::SkinState();
}

void SCheckBox::DrawBackground(QPainter& painter)
{
    // A fully transparent background fills nothing; the skin then draws over whatever was filled.
    if (m_colorBkgnd.isValid() && m_colorBkgnd.alpha() > 0)
        painter.fillRect(rect(), m_colorBkgnd);
    // Without a skin nothing is drawn here; DrawContent paints the default box instead.
    if (m_skin)
        m_skin->Draw(painter, rect(), CheckSkinState(m_skin->States(), IsChecked(), SkinState()));
}

void SCheckBox::DrawDefaultBox(QPainter& painter, bool round)
{
    int side = qMin(14, height());
    // The box is centred vertically. For height 20 the side is 14 and the top is 3.5, with
    // half-pixel offsets for a crisp 1.2-pixel pen.
    QRectF box(1.5, (height() - side) / 2.0 + 0.5, side - 1, side - 1);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(isEnabled() ? QColor(0x64, 0xE7, 0xDD) : QColor(160, 160, 160), 1.2));
    painter.setBrush(Qt::NoBrush);
    if (round)
        painter.drawEllipse(box);
    else
        painter.drawRoundedRect(box, 2, 2);
    if (IsChecked()) {
        painter.setBrush(QColor(0x64, 0xE7, 0xDD));
        painter.setPen(Qt::NoPen);
        if (round)
            painter.drawEllipse(box.adjusted(3, 3, -3, -3));
        else
            painter.drawRoundedRect(box.adjusted(3, 3, -3, -3), 1, 1);
    }
    painter.restore();
}

void SCheckBox::DrawContent(QPainter& painter)
{
    int textLeft = 0;
    if (!m_skin) {
        DrawDefaultBox(painter, false);
        // The text starts 6 pixels right of the box: at 20 for any height of 14 or more.
        textLeft = qMin(14, height()) + 6;
    }
    if (!m_text.empty())
        DrawText(
            painter, ClientRect().adjusted(textLeft, 0, 0, 0), QString::fromUtf8(m_text.c_str()), TextAlignFlags());
}

void SCheckBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space) {
        OnClick();
        return;
    }
    SWindow::keyPressEvent(event);
}

QSize SCheckBox::ContentSize() const
{
    QSize size = SWindow::ContentSize();
    // Makes room for the box and the gap, and keeps the height at least 16 so the 14-pixel box
    // fits.
    if (!m_skin)
        size = QSize(size.width() + 20, qMax(size.height(), 16));
    return size;
}

SRadioBox::SRadioBox(QWidget* parent)
    : SCheckBox(parent)
{
}

void SRadioBox::CheckInGroup()
{
    SetCheck(true);
}

void SRadioBox::OnStateChanged(bool oldChecked, bool newChecked)
{
    SCheckBox::OnStateChanged(oldChecked, newChecked);
    // Only a button that becomes checked clears the others; an unchecked one touches no sibling.
    if (!newChecked)
        return;
    SWindow* parent = ParentWindow();
    if (!parent)
        return;
    std::string group = GetAttribute("group");
    // Only direct siblings of class "radio" with an equal "group" value are cleared.
    for (SWindow* sibling : parent->ChildWindows()) {
        if (sibling == this || !sibling->IsClass("radio"))
            continue;
        if (sibling->GetAttribute("group") != group)
            continue;
        sibling->SetCheck(false);
    }
}

void SRadioBox::OnClick()
{
    // A click on a checked button leaves it checked but still raises the command.
    if (!IsChecked())
        SetCheck(true);
    FireCommand();
}

void SRadioBox::DrawContent(QPainter& painter)
{
    int textLeft = 0;
    if (!m_skin) {
        DrawDefaultBox(painter, true);
        textLeft = qMin(14, height()) + 6;
    }
    if (!m_text.empty())
        DrawText(
            painter, ClientRect().adjusted(textLeft, 0, 0, 0), QString::fromUtf8(m_text.c_str()), TextAlignFlags());
}

} // namespace vy
