/*
 * A single shared tip window, held in g_openTip, shows a short message near a screen point and
 * hides itself when its timer fires. ShowTip either reuses the open tip or creates one, fills its
 * text and warning icon, sizes it to its content, places it with TipPlacement, pushes it below any
 * visible dialog's title row with TipClearOfCaptions, stores the resulting anchor and mode, and
 * starts the hide timer. Later resizes call Place, which repeats the placement from the stored
 * anchor so the anchored corner stays put. OnTimer and the destructor both clear g_openTip, so
 * Current never returns a destroyed window.
 */
#include "ui/controls/TipWnd.h"

#include "base/Log.h"
#include "ui/toolkit/HostDialog.h"
#include "ui/toolkit/UiApp.h"

#include <QApplication>

#include <QResizeEvent>

namespace vy {
namespace {

// The one live tip; set only after Create succeeds in ShowTip, cleared when the tip times out or
// is destroyed.
CTipWnd* g_openTip = nullptr;

// The title row of a dialog: its caption text and close button.
constexpr int kCaptionHeight = 40;

// The title rows of the dialogs on screen, in screen coordinates.
std::vector<QRect> OpenDialogCaptions()
{
    std::vector<QRect> captions;
    // Only visible SHostDialog top-levels count; each caption is the top kCaptionHeight pixels
    // across the dialog's full width, in global coordinates.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<SHostDialog*>(w); dialog && dialog->isVisible())
            captions.emplace_back(dialog->mapToGlobal(QPoint(0, 0)), QSize(dialog->width(), kCaptionHeight));
    return captions;
}

} // namespace

QPoint TipPlacement(const QPoint& anchor, const QSize& size, int mode, const QPoint& current)
{
    int w = size.width();
    int h = size.height();
    // Example: anchor (100,200), size 80x30: mode 1 gives (100,170), mode 3 (20,170), mode 4
    // (60,200).
    switch (mode) {
    case 0:
        return anchor;
    case 1:
        return { anchor.x(), anchor.y() - h };
    case 2:
        return { anchor.x() - w, anchor.y() };
    case 3:
        return { anchor.x() - w, anchor.y() - h };
    case 4:
        return { anchor.x() - w / 2, anchor.y() };
    default:
        return current;
    }
}

QPoint TipClearOfCaptions(const QRect& tip, const std::vector<QRect>& captions)
{
    QRect placed = tip;
    // A dialog's caption may lie below another's: look again after each move.
    for (bool moved = true; moved;) {
        moved = false;
        for (const QRect& caption : captions) {
            if (placed.intersects(caption)) {
                placed.moveTop(caption.bottom() + 1);
                moved = true;
            }
        }
    }
    return placed.topLeft();
}

CTipWnd::CTipWnd()
    : SHostWnd(CUiApp::Instance().TipLayout())
{
    SetAutoDelete(true);
    // A tool window that stays on top and, with WA_ShowWithoutActivating, does not take focus from
    // the window the user is working in.
    setWindowFlag(Qt::Tool, true);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setAttribute(Qt::WA_ShowWithoutActivating);
}

CTipWnd::~CTipWnd()
{
    // Clears the shared pointer only if it still names this tip, so destroying a stale one leaves
    // a newer tip registered.
    if (g_openTip == this)
        g_openTip = nullptr;
}

CTipWnd* CTipWnd::Current()
{
    return g_openTip;
}

std::string CTipWnd::TipText() const
{
    SWindow* text = FindChildByName("txt_tip");
    return text ? text->GetWindowText() : std::string();
}

bool CTipWnd::IconShown() const
{
    SWindow* icon = FindChildByName("img_warning_tip");
    return icon && icon->IsVisibleSelf();
}

void CTipWnd::SetAnchor(const QPoint& anchor, int mode)
{
    m_anchor = anchor;
    m_mode = mode;
}

void CTipWnd::Place()
{
    move(TipPlacement(m_anchor, size(), m_mode, pos()));
}

void CTipWnd::resizeEvent(QResizeEvent* event)
{
    SHostWnd::resizeEvent(event);
    // Re-placing from the stored anchor keeps bottom- or right-anchored tips fixed at their
    // anchored edge when the size changes.
    Place();
}

void CTipWnd::OnTimer(uint32_t id)
{
    if (id != kTimerHide)
        return;
    // Killed before destruction, so the hide runs once.
    KillTimer(kTimerHide);
    if (g_openTip == this)
        g_openTip = nullptr;
    DestroyWindow();
}

int ShowTip(const std::string& text, int x, int centreY, int mode, int durationMs, bool showIcon)
{
    CTipWnd* tip = g_openTip;
    // An open tip is reused: its pending hide is stopped and it is hidden first, so the old timer
    // cannot close the new message.
    if (tip) {
        tip->KillTimer(CTipWnd::kTimerHide);
        tip->hide();
    } else {
        tip = new CTipWnd();
        if (!tip->Create()) {
            VY_LOG("tip window layout %s missing", CUiApp::Instance().TipLayout().c_str());
            // On failure the half-made window is left to Qt's deferred delete and g_openTip stays
            // null, so the next call tries again.
            tip->deleteLater();
            return 0;
        }
        g_openTip = tip;
        CUiApp::Instance().SetShutdownHook("tip window", [] { delete g_openTip; });
    }
    if (SWindow* icon = tip->FindChildByName("img_warning_tip"))
        icon->SetVisible(showIcon);
    if (SWindow* label = tip->FindChildByName("txt_tip"))
        label->SetWindowText(text);
    tip->RequestRelayout();
    // Sized to the text first, so that a tip of several lines is centred too.
    const QSize size = tip->sizeHint();
    // The anchor's y is raised by half the height, so in modes 0, 2 and 4 the tip is centred on
    // centreY. Example: height 30, centreY 200: anchor y 185, tip spans 185..214.
    const QPoint placed = TipPlacement(QPoint(x, centreY - size.height() / 2), size, mode, tip->pos());
    // Kept clear of a dialog's title, so the user still sees what it is for.
    const QPoint clear = TipClearOfCaptions(QRect(placed, size), OpenDialogCaptions());
    // The anchor is shifted by the same amount the caption check moved the tip, so Place and later
    // resizes keep that offset.
    tip->SetAnchor(QPoint(x, centreY - size.height() / 2) + (clear - placed), mode);
    tip->resize(size);
    tip->move(TipPlacement(tip->Anchor(), tip->size(), mode, tip->pos()));
    tip->show();
    tip->raise();
    // Negative durations are passed as 0.
    tip->SetTimer(CTipWnd::kTimerHide, static_cast<uint32_t>(durationMs > 0 ? durationMs : 0));
    return 1;
}

int ShowTipOnWindow(const std::string& text, QWidget* window, bool showIcon, int durationMs)
{
    if (text.empty() || !window)
        return 0;
    QWidget* host = window->window();
    QPoint point = host->mapToGlobal(QPoint(window->width() / 2, window->height() / 2));
    // Mode 4 centres the tip horizontally on the point and puts its vertical centre there.
    return ShowTip(text, point.x(), point.y(), 4, durationMs, showIcon);
}

} // namespace vy
