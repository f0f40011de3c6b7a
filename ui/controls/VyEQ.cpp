/*
 * An equaliser: VyEQ holds the plot layout and the band data, and its children show and edit them.
 * After initialisation its SMoveThumb children are filed by ID (0..63 band handles, -1..-4
 * special-band handles, -5 and -6 the bandwidth markers), and the grid and curve children are
 * attached so they paint from VyEQ's layout and data. Dragging a band handle raises
 * EventThumbMoving; OnThumbMoving turns the proposed point into gain and frequency, stores them,
 * fires EventEqValueChanged, moves every handle back onto the data and repaints the curve. Keys
 * choose a band with Left/Right and change its gain like a slider. Programmatic changes go through
 * SetBandGain or Refresh, which reposition handles and redraw without firing events.
 */
#include "ui/controls/VyEQ.h"

#include "ui/controls/AccessibleControls.h"
#include "ui/controls/ControlEvents.h"
#include "ui/controls/MoveThumb.h"
#include "ui/toolkit/AttrParse.h"
#include "ui/toolkit/UiApp.h"

#include "ui/controls/SliderMath.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vy {

VyEqGrid::VyEqGrid(QWidget* parent)
    : SWindow(parent)
{
    // The grid paints only: it fires no command and lets mouse events through to the widgets
    // beneath it.
    m_commandOnClick = false;
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VyEqGrid::OnPaint(QPainter& painter)
{
    DrawBackground(painter);
    if (!m_eq)
        return;
    const QFontMetrics metrics(font());
    // Labels are measured with the grid's font plus 2 px, so ComputeGrid can leave room for them.
    eq::Grid grid = eq::ComputeGrid(m_eq->Layout(), rect(),
        [&metrics](const std::string& label) { return metrics.horizontalAdvance(QString::fromStdString(label)) + 2; });
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_colorText, 1));
    painter.setFont(font());
    for (const eq::GridLine& line : grid.horizontal) {
        // Half-pixel offsets put 1-px antialiased lines on pixel centres, keeping them sharp.
        painter.drawLine(QPointF(grid.left, line.pos + 0.5), QPointF(grid.right, line.pos + 0.5));
        if (!line.label.empty())
            painter.drawText(
                line.labelRect, Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, QString::fromStdString(line.label));
    }
    for (const eq::GridLine& line : grid.vertical) {
        painter.drawLine(QPointF(line.pos + 0.5, grid.top), QPointF(line.pos + 0.5, grid.bottom));
        if (!line.label.empty())
            painter.drawText(
                line.labelRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, QString::fromStdString(line.label));
    }
}

VyEqCurve::VyEqCurve(QWidget* parent)
    : SWindow(parent)
{
    m_commandOnClick = false;
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

bool VyEqCurve::OnAttribute(const std::string& name, const std::string& value, bool loading)
{
    if (name == "linewidth") {
        // Negative widths become 0.
        m_lineWidth = std::max(0, ParseInt(value, 2));
        return true;
    }
    if (name == "colorline" || name == "colorcurrline") {
        auto c = CUiApp::Instance().ResolveColor(value);
        // An unresolved colour refuses the attribute and keeps the previous colour.
        if (!c)
            return false;
        (name == "colorline" ? m_colorLine : m_colorCurrLine) = *c;
        return true;
    }
    return SWindow::OnAttribute(name, value, loading);
}

void VyEqCurve::OnPaint(QPainter& painter)
{
    DrawBackground(painter);
    if (!m_eq)
        return;
    const eq::EqLayout& l = m_eq->Layout();
    const eq::EqCurveData& bands = m_eq->Data();
    painter.setRenderHint(QPainter::Antialiasing);
    QRect cr = rect();
    // y0 is the 0 dB line: dbMax above it, in pixels, truncated. Example: dbMax 12, 10.5 px per
    // dB, tdist 8: 126 + 8 = 134 below the top. Gains plot upward from there.
    double y0 = std::trunc(l.dbMax * l.pixelsPerDb) + l.tdist + cr.top();
    double plotBottom = cr.top() + l.tdist + l.plotHeight;
    auto pointX = [&](int i) { return cr.left() + l.ldist + i * l.pixelsPerPoint; };
    // The curves are computed at more points than the plot has pixel
    // columns: one point a column draws the same line at a fraction of the
    // cost (stroking and filling dominate a drag's repaint).
    const int step = l.pixelsPerPoint > 0 && l.pixelsPerPoint < 1 ? static_cast<int>(1 / l.pixelsPerPoint) : 1;
    // The last point is always included so the curve reaches the right edge whatever the step.
    auto drawn = [step](int i) { return i % step == 0 || i == eq::kPoints - 1; };
    auto curvePath = [&](const std::vector<double>& values) {
        QPainterPath path;
        path.moveTo(pointX(0), y0 - values[0] * l.pixelsPerDb);
        for (int i = 1; i < eq::kPoints; ++i)
            if (drawn(i))
                path.lineTo(pointX(i), y0 - values[static_cast<size_t>(i)] * l.pixelsPerDb);
        return path;
    };
    int last = bands.LastChanged();
    // The last changed band is filled between its response and the 0 dB line, then outlined in the
    // same colour at the configured width; the polygon starts and ends on y0 to close the area.
    if (last >= 0 && last < bands.BandCount()) {
        const std::vector<double>& response = bands.Band(last).response;
        QPolygonF polygon;
        polygon << QPointF(pointX(0), y0);
        QPolygonF line;
        for (int i = 0; i < eq::kPoints; ++i) {
            if (!drawn(i))
                continue;
            // Cuts are clamped to the plot bottom, so a deep band does not fill below the plot.
            double y = std::min(y0 - response[static_cast<size_t>(i)] * l.pixelsPerDb, plotBottom);
            polygon << QPointF(pointX(i), y);
            line << QPointF(pointX(i), y);
        }
        polygon << QPointF(pointX(eq::kPoints - 1), y0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_colorCurrLine);
        painter.drawPolygon(polygon);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(m_colorCurrLine, m_lineWidth));
        painter.drawPolyline(line);
    }
    // The total curve is drawn fully opaque at 2 px whatever alpha "colorline" was given.
    QColor opaque = m_colorLine;
    opaque.setAlpha(255);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(opaque, 2));
    painter.drawPath(curvePath(bands.Total()));
    if (bands.HasSecondCurve()) {
        painter.setPen(QPen(QColor(197, 197, 18, 200), 2));
        painter.drawPath(curvePath(bands.Second()));
    }
    if (m_eq->HasKeyboardFocus())
        DrawKeyBandRing(painter);
}

// Where the keyboard is: the graph's ring and a circle round the chosen
// band's handle, in the accent colour.
void VyEqCurve::DrawKeyBandRing(QPainter& painter)
{
    DrawFocusRing(painter);
    const SMoveThumb* handle = m_eq->Handle(m_eq->KeyBand());
    if (!handle)
        return;
    const QColor accent = AccentColor();
    // Handles and the curve are both VyEQ children, so subtracting the curve's position maps a
    // handle's geometry into the curve's coordinates. Example: a 16x12 handle gets a ring of
    // radius 8 + 4 = 12.
    const QRect box = handle->geometry().translated(-pos());
    const int radius = std::max(box.width(), box.height()) / 2 + 4;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(accent, 2));
    painter.drawEllipse(QPointF(box.center()) + QPointF(0.5, 0.5), radius, radius);
}

VyEQ::VyEQ(QWidget* parent)
    : SWindow(parent)
{
    m_commandOnClick = false;
    setFocusPolicy(Qt::StrongFocus);
}

bool VyEQ::OnAttribute(const std::string& name, const std::string& value, bool loading)
{
    struct IntAttr {
        const char* name;
        int eq::EqLayout::*field;
    };
    // Each entry maps an attribute name to an EqLayout field through a pointer to member, so one
    // loop handles them all.
    static const IntAttr kInts[] = { { "ldist", &eq::EqLayout::ldist }, { "tdist", &eq::EqLayout::tdist },
        { "rdist", &eq::EqLayout::rdist }, { "bdist", &eq::EqLayout::bdist }, { "dbmax", &eq::EqLayout::dbMax },
        { "dbmin", &eq::EqLayout::dbMin }, { "nkedu", &eq::EqLayout::nKedu }, { "dbkeduval", &eq::EqLayout::dbKeduVal },
        { "zeroxfreq", &eq::EqLayout::zeroXFreq } };
    for (const IntAttr& a : kInts) {
        if (name == a.name) {
            auto v = ParseInteger(value);
            // A value that does not parse as an integer refuses the attribute and leaves the field
            // unchanged.
            if (!v)
                return false;
            m_layout.*a.field = static_cast<int>(*v);
            return true;
        }
    }
    struct RealAttr {
        const char* name;
        double eq::EqLayout::*field;
    };
    static const RealAttr kReals[] = { { "minfreq", &eq::EqLayout::minFreq }, { "maxfreq", &eq::EqLayout::maxFreq },
        { "hpfofffreq", &eq::EqLayout::hpfOffFreq }, { "lpfofffreq", &eq::EqLayout::lpfOffFreq },
        { "lpfofffreqmax", &eq::EqLayout::lpfOffFreqMax } };
    for (const RealAttr& a : kReals) {
        if (name == a.name) {
            auto v = ParseReal(value);
            if (!v)
                return false;
            m_layout.*a.field = *v;
            return true;
        }
    }
    return SWindow::OnAttribute(name, value, loading);
}

void VyEQ::OnInitFinished(const pugi::xml_node& node)
{
    // The base runs first so the children from the layout exist before they are sorted.
    SWindow::OnInitFinished(node);
    std::vector<SMoveThumb*> thumbs;
    for (SWindow* child : ChildWindows()) {
        if (auto* thumb = qobject_cast<SMoveThumb*>(child))
            thumbs.push_back(thumb);
        else if (auto* grid = qobject_cast<VyEqGrid*>(child))
            m_grid = grid;
        else if (auto* curve = qobject_cast<VyEqCurve*>(child))
            m_curve = curve;
    }
    // Stable sort keeps layout order among equal IDs, so with duplicate IDs the last in layout
    // fills the slot.
    std::stable_sort(
        thumbs.begin(), thumbs.end(), [](SMoveThumb* a, SMoveThumb* b) { return a->GetID() < b->GetID(); });
    for (SMoveThumb* thumb : thumbs) {
        int id = thumb->GetID();
        // Every handle starts hidden; Refresh shows those that have a band.
        thumb->hide();
        if (id >= 0 && id < 64)
            m_bandHandles[static_cast<size_t>(id)] = thumb;
        else if (id <= -1 && id >= -4)
            m_specialHandles[static_cast<size_t>(-id - 1)] = thumb;
        else if (id == -5 || id == -6)
            m_markers[static_cast<size_t>(-id - 5)] = thumb;
        else {
            // Thumbs with other IDs are kept aside and get no move subscription, so dragging them
            // changes no band.
            m_ignored.push_back(thumb);
            continue;
        }
        thumb->SubscribeEvent(EventThumbMoving::kId, [this](CUiEvent& e) { return OnThumbMoving(e); });
    }
    if (m_grid)
        m_grid->Attach(this);
    if (m_curve)
        m_curve->Attach(this);
    // zeroXFreq is clamped before the frequency points are built from it, then the pixel scales
    // are computed for the current rect.
    m_layout.ClampZeroXFreq();
    m_data.SetPoints(eq::FrequencyPoints(m_layout.zeroXFreq));
    m_layout.Resize(rect());
}

SMoveThumb* VyEQ::Handle(int id) const
{
    // Same ID ranges as OnInitFinished; any other ID, or an empty slot, gives null.
    if (id >= 0 && id < 64)
        return m_bandHandles[static_cast<size_t>(id)];
    if (id <= -1 && id >= -4)
        return m_specialHandles[static_cast<size_t>(-id - 1)];
    if (id == -5 || id == -6)
        return m_markers[static_cast<size_t>(-id - 5)];
    return nullptr;
}

bool VyEQ::AddBand(double gain, double freq, double q)
{
    // Only the data changes; no handle is shown or moved until Refresh.
    return m_data.AddBand(gain, freq, q);
}

bool VyEQ::SetBandParam(int index, double value, int kind)
{
    // kind 0 sets the gain and 1 the frequency, as the callers in this file use it.
    return m_data.SetBandParam(index, value, kind);
}

void VyEQ::SetBandGain(int index, double gain)
{
    // A programmatic change: handles and curve follow, but no EventEqValueChanged is fired.
    SetBandParam(index, gain, 0);
    RepositionHandles();
    RedrawCurve();
}

void VyEQ::Refresh()
{
    m_data.Refresh();
    // Handle k is shown only while band k exists; each special handle only while its special band
    // is set.
    for (int k = 0; k < 64; ++k)
        if (SMoveThumb* h = m_bandHandles[static_cast<size_t>(k)])
            h->setVisible(k < m_data.BandCount());
    for (int s = 0; s < 4; ++s)
        if (SMoveThumb* h = m_specialHandles[static_cast<size_t>(s)])
            h->setVisible(m_data.HasSpecial(s));
    RepositionHandles();
    RedrawCurve();
}

void VyEQ::ShowBandwidthMarkers()
{
    m_markersOn = true;
    RepositionHandles();
}

void VyEQ::AssignSpecialBand(int slot, const eq::EqBand& band)
{
    m_data.AssignSpecial(slot, band);
    // Refresh follows so the special handle's visibility and position match the new band.
    Refresh();
}

void VyEQ::RepositionHandles()
{
    const eq::EqLayout& l = m_layout;
    auto centre = [&](double freq, double gain) {
        // x is logarithmic from zeroXFreq. Example: zeroXFreq 20, 200 px per decade, 2000 Hz: two
        // decades, 400 px after ldist. y: a gain of dbMax lands on the top margin.
        return QPoint(l.rect.left() + l.ldist
                + eq::Rnd((std::log10(freq) - std::log10(static_cast<double>(l.zeroXFreq))) * l.pixelsPerDecade),
            l.rect.top() + l.tdist + eq::Rnd((l.dbMax - gain) * l.pixelsPerDb));
    };
    bool markersPlaced = false;
    for (int k = 0; k < m_data.BandCount() && k < 64; ++k) {
        const eq::EqBand& band = m_data.Band(k);
        QPoint c = centre(band.freq, band.gain);
        if (SMoveThumb* h = m_bandHandles[static_cast<size_t>(k)])
            h->MoveCentreTo(c);
        // Markers go only around the last changed band, and only when both marker thumbs exist.
        // Example: MarkerIndex 100 puts them 20 px left and right of the handle.
        if (k == m_data.LastChanged() && m_markersOn && m_markers[0] && m_markers[1]) {
            int i = eq::MarkerIndex(band.q);
            m_markers[0]->MoveCentreTo(QPoint(c.x() + i - 120, c.y()));
            m_markers[1]->MoveCentreTo(QPoint(c.x() - i + 120, c.y()));
            for (SMoveThumb* m : m_markers) {
                // Each marker records the band it belongs to; hidden markers hold -1.
                m->SetUserData(k);
                m->show();
            }
            markersPlaced = true;
        }
    }
    if (!markersPlaced) {
        for (SMoveThumb* m : m_markers) {
            if (!m)
                continue;
            m->hide();
            m->SetUserData(-1);
        }
    }
    for (int s = 0; s < 4; ++s) {
        SMoveThumb* h = m_specialHandles[static_cast<size_t>(s)];
        if (!h || !m_data.HasSpecial(s))
            continue;
        double f = m_data.Special(s).freq;
        int id = -(s + 1);
        // Out-of-range frequencies park the handle: below minFreq at hpfOffFreq for IDs -1 and -3
        // and at lpfOffFreq otherwise, above maxFreq at lpfOffFreqMax. A frequency of 0 or below
        // sits at the plot's left edge.
        if (f < l.minFreq)
            f = (id == -1 || id == -3) ? l.hpfOffFreq : l.lpfOffFreq;
        else if (f > l.maxFreq)
            f = l.lpfOffFreqMax;
        int x = f > 0 ? eq::Rnd(l.X(f)) : l.rect.left() + l.ldist;
        // Special handles all stand at the -15 dB height, whatever their band's gain.
        h->MoveCentreTo(QPoint(x, l.rect.top() + l.tdist + eq::Rnd((l.dbMax + 15) * l.pixelsPerDb)));
    }
}

bool VyEQ::OnThumbMoving(CUiEvent& event)
{
    auto& moving = static_cast<EventThumbMoving&>(event);
    if (moving.id < 0)
        return true; // markers and filter handles are not dragged here
    // A handle with no band behind it is ignored; every path reports the event handled.
    if (moving.id >= m_data.BandCount())
        return true;
    // The proposed point comes in the top-level window's coordinates and is mapped into this
    // widget's.
    QPoint proposed = mapFrom(window(), moving.proposed);
    // Gain and frequency are clamped to the plot's limits; RepositionHandles then snaps the handle
    // to the stored values, so it cannot be dragged past them.
    double gain = std::clamp(
        m_layout.DbAt(proposed.y()), static_cast<double>(m_layout.dbMin), static_cast<double>(m_layout.dbMax));
    m_data.SetBandParam(moving.id, gain, 0);
    int mask = EventEqValueChanged::kGainChanged;
    // A handle held to its column ("canXMove" 0) belongs to a band of fixed
    // frequency: the pixel it stands on is no new frequency.
    double freq = m_data.Band(moving.id).freq;
    const SMoveThumb* handle = Handle(moving.id);
    if (!handle || handle->m_canXMove) {
        freq = std::clamp(m_layout.FreqAt(proposed.x()), m_layout.minFreq, m_layout.maxFreq);
        m_data.SetBandParam(moving.id, freq, 1);
        mask |= EventEqValueChanged::kFreqChanged;
    }
    // The dragged band becomes the keyboard band, so keys continue from it.
    m_keyBand = moving.id;
    AnnounceValueChange(this);
    EventEqValueChanged changed(this, moving.id, mask, gain, freq);
    FireEvent(changed);
    RepositionHandles();
    RedrawCurve();
    return true;
}

int VyEQ::KeyBand() const
{
    if (m_data.BandCount() == 0)
        return -1;
    if (m_keyBand >= 0 && m_keyBand < m_data.BandCount())
        return m_keyBand;
    // A stale keyboard band falls back to the last changed band, or to band 0. Example: keyboard
    // band 5 with 3 bands and none changed gives 0.
    return std::max(m_data.LastChanged(), 0);
}

QString VyEQ::BandText(int band) const
{
    if (band < 0 || band >= m_data.BandCount())
        return {};
    const eq::EqBand& b = m_data.Band(band);
    // Example: 1250 Hz at 3.4 dB gives "1.25 kHz +3 dB"; 440 Hz at -2.6 dB gives "440 Hz -3 dB"; a
    // rounded gain of 0 has no sign.
    const QString freq = b.freq >= 1000 ? QStringLiteral("%1 kHz").arg(b.freq / 1000.0, 0, 'g', 3)
                                        : QStringLiteral("%1 Hz").arg(std::lround(b.freq));
    const auto gain = std::lround(b.gain);
    return QStringLiteral("%1 %2%3 dB").arg(freq, gain > 0 ? QStringLiteral("+") : QString()).arg(gain);
}

void VyEQ::keyPressEvent(QKeyEvent* event)
{
    const int band = KeyBand();
    if (band < 0) {
        SWindow::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Left/Right only choose a band, clamped to the first and last, and change no value, so no
        // EventEqValueChanged is fired.
        m_keyBand = std::clamp(band + (event->key() == Qt::Key_Left ? -1 : 1), 0, m_data.BandCount() - 1);
        RedrawCurve();
        AnnounceValueChange(this);
        return;
    default:
        break;
    }
    // Up/Down one dB, Page Up/Down ten, Home/End the ends, as a slider.
    auto gain = slider::KeyValue(
        event->key(), static_cast<int>(std::lround(m_data.Band(band).gain)), m_layout.dbMin, m_layout.dbMax);
    // Keys KeyValue does not handle go to the base window.
    if (!gain) {
        SWindow::keyPressEvent(event);
        return;
    }
    // The gain is rounded before stepping, so a key leaves it a whole number of dB. Example: 2.6
    // dB with Up gives 4.
    ChangeGainByUser(band, *gain);
}

void VyEQ::ChangeGainByUser(int band, double gain)
{
    m_keyBand = band;
    // No clamp here: the keyboard path already clamped through KeyValue.
    m_data.SetBandParam(band, gain, 0);
    AnnounceValueChange(this);
    // Only the gain is reported; the band's frequency goes along unchanged.
    EventEqValueChanged changed(this, band, EventEqValueChanged::kGainChanged, gain, m_data.Band(band).freq);
    FireEvent(changed);
    RepositionHandles();
    RedrawCurve();
}

void VyEQ::focusInEvent(QFocusEvent* event)
{
    SWindow::focusInEvent(event);
    // Focus changes repaint the curve so its focus ring appears or disappears.
    RedrawCurve();
}

void VyEQ::focusOutEvent(QFocusEvent* event)
{
    SWindow::focusOutEvent(event);
    RedrawCurve();
}

void VyEQ::RedrawCurve()
{
    if (m_curve)
        m_curve->update();
}

void VyEQ::resizeEvent(QResizeEvent* event)
{
    SWindow::resizeEvent(event);
    // Scales are recomputed from the new rect before the handles are moved with them.
    m_layout.Resize(rect());
    RepositionHandles();
}

void VyEQ::LayoutChildren()
{
    // Grid and curve follow their own "pos"; handles keep their fractions.
    SWindow::LayoutChildren();
    for (SWindow* child : ChildWindows())
        if (auto* thumb = qobject_cast<SMoveThumb*>(child))
            thumb->PlaceFromFloats();
}

} // namespace vy
