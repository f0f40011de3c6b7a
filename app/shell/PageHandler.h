#pragma once

#include "ui/toolkit/HostWnd.h"
#include "ui/toolkit/UiEvents.h"

namespace vy {

class CMainDlg;

// One page of the main window (effects, sound pads, recording). The main
// window owns its pages, initialises them in that order once its controls
// exist, and hands them every control event and window message first, in the
// same order; a page that handles one ends its trip.
class IPageHandler : public IUiEventHandler, public IHostMessageHandler {
public:
    // The main window's controls exist; find yours by name and set up.
    virtual bool Init(CMainDlg& mainDlg) = 0;
};

} // namespace vy
