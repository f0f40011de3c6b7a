/*
 * Builds one dark palette from five base colours and applies it, through the Fusion style, to Qt
 * widgets that the layouts do not draw.
 */
#include "ui/toolkit/DarkStyle.h"

#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace vy {
namespace {

// The layouts' colours: window, panel, text, dim text, accent.
constexpr QRgb kWindow = 0x1f2126;
constexpr QRgb kPanel = 0x2a2d33;
constexpr QRgb kText = 0xe6e6e6;
constexpr QRgb kDimText = 0x80848c;
constexpr QRgb kAccent = 0x2ec9c0;

} // namespace

QPalette DarkPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(kWindow));
    palette.setColor(QPalette::WindowText, QColor(kText));
    palette.setColor(QPalette::Base, QColor(kPanel));
    palette.setColor(QPalette::AlternateBase, QColor(kWindow));
    palette.setColor(QPalette::Text, QColor(kText));
    palette.setColor(QPalette::Button, QColor(kPanel));
    palette.setColor(QPalette::ButtonText, QColor(kText));
    palette.setColor(QPalette::Highlight, QColor(kAccent));
    // Text on the accent highlight uses the window colour: dark on light.
    palette.setColor(QPalette::HighlightedText, QColor(kWindow));
    palette.setColor(QPalette::ToolTipBase, QColor(kPanel));
    palette.setColor(QPalette::ToolTipText, QColor(kText));
    palette.setColor(QPalette::PlaceholderText, QColor(kDimText));
    palette.setColor(QPalette::Link, QColor(kAccent));
    // lighter(130) gives a colour 30% brighter; darker(120) gives one 20% darker. This derives the
    // bevel roles from the panel and window colours.
    palette.setColor(QPalette::Light, QColor(kPanel).lighter(130));
    palette.setColor(QPalette::Midlight, QColor(kPanel).lighter(115));
    palette.setColor(QPalette::Mid, QColor(kPanel).darker(120));
    palette.setColor(QPalette::Dark, QColor(kWindow).darker(130));
    palette.setColor(QPalette::Shadow, Qt::black);
    // Only these three text roles get a Disabled colour; the other roles keep the same colour in
    // every state.
    for (auto role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        palette.setColor(QPalette::Disabled, role, QColor(kDimText));
    return palette;
}

void ApplyDarkStyle(QWidget& window)
{
    // Fusion draws from the palette alone, whatever the desktop's style is.
    static QStyle* const fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    if (fusion)
        window.setStyle(fusion);
    window.setPalette(DarkPalette());
}

} // namespace vy
