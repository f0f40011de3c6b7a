/*
 * Passes the parent to VyProgress; the meter adds no behaviour of its own.
 */
#include "ui/controls/VyVumeter.h"

namespace vy {

VyVumeter::VyVumeter(QWidget* parent)
    : VyProgress(parent)
{
}

} // namespace vy
