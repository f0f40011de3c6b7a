/*
 * Manages one tooltip window for the whole process, held in file-level statics. Acquire creates
 * the window on the first reference, or whenever it is gone, and Release deletes it when the count
 * drops to zero. ShowText sizes the window to fit the wrapped text, keeps it within the screen's
 * available area, and shows it without activating it. paintEvent draws the palette's tooltip
 * colours with a 1 px border and 5 px of padding.
 */
#include "ui/controls/SimpleToolTip.h"

#include "ui/toolkit/UiApp.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <atomic>

namespace vy {
namespace {

SSimpleToolTip* g_sharedToolTip = nullptr;
std::atomic<int> g_references { 0 };

} // namespace

SSimpleToolTip::SSimpleToolTip()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("simple tooltip"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The font is the app's default when an app exists, otherwise the widget's own font. One named
    // family is placed first, and the size is fixed at 12 px.
    QFont f = CUiApp::Current() ? CUiApp::Current()->DefaultFont() : font();
    QStringList families = f.families();
    families.prepend(QStringLiteral("宋体"));
    f.setFamilies(families);
    f.setPixelSize(12);
    setFont(f);
}

SSimpleToolTip* SSimpleToolTip::Acquire()
{
    // The count goes up on every call. A new window is created when the count was 0 or when the
    // pointer is null.
    if (g_references++ == 0 || !g_sharedToolTip)
        g_sharedToolTip = new SSimpleToolTip();
    return g_sharedToolTip;
}

void SSimpleToolTip::Release()
{
    // Calling Release with no references does nothing, so the count never goes below zero.
    if (g_references.load() <= 0)
        return;
    if (--g_references == 0) {
        delete g_sharedToolTip;
        g_sharedToolTip = nullptr;
    }
}

SSimpleToolTip* SSimpleToolTip::Instance()
{
    return g_sharedToolTip;
}

int SSimpleToolTip::References()
{
    return g_references.load();
}

void SSimpleToolTip::ShowText(const QString& text, const QPoint& screenPoint)
{
    m_text = text;
    if (text.isEmpty()) {
        hide();
        return;
    }
    // Text wraps within 500 px, and 10 px is added for the 5 px padding on each side. For example,
    // a 120×14 bound gives a 130×24 window.
    QRect bound = QFontMetrics(font()).boundingRect(QRect(0, 0, 500, 1000), Qt::TextWordWrap, text);
    QSize size(bound.width() + 10, bound.height() + 10);
    QRect r(screenPoint, size);
    // A point outside every screen falls back to the primary screen. With no screen at all, the
    // rectangle is not clamped.
    QScreen* screen = QGuiApplication::screenAt(screenPoint);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        QRect area = screen->availableGeometry();
        // The right and bottom edges are clamped first, then the left and top, so a tip larger
        // than the area ends up with its top-left inside it. For example, with the area's right
        // edge at 1919, a 130-wide tip at x 1900 is moved so that its left edge is at 1790.
        if (r.right() > area.right())
            r.moveRight(area.right());
        if (r.bottom() > area.bottom())
            r.moveBottom(area.bottom());
        if (r.left() < area.left())
            r.moveLeft(area.left());
        if (r.top() < area.top())
            r.moveTop(area.top());
    }
    setGeometry(r);
    show();
    raise();
    update();
}

void SSimpleToolTip::HideTip()
{
    m_text.clear();
    hide();
}

void SSimpleToolTip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::ToolTipBase));
    p.setPen(palette().color(QPalette::ToolTipText));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.drawText(rect().adjusted(5, 5, -5, -5), Qt::TextWordWrap, m_text);
}

} // namespace vy
