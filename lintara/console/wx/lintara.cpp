// lintara.cpp - start-up. The application title, the caption of every message box, is the
// executable's name (wx takes the application name from argv[0] when none is set).
#include "lintara.h"

#include <wx/evtloop.h>
#include <wx/image.h>

#include "lintara/platform/host.h"
#include "lintara/platform/netplat.h"
#include "lintaradlg.h"
#include "probe.h"
#include "startup.h"

wxIMPLEMENT_APP(CLintaraApp);

CLintaraApp::CLintaraApp() {
    // GTK shows overlay scroll bars only while the pointer moves over a list; the operator
    // should see at a glance that a list holds more than it shows. Runs before GTK starts.
    hostplat::SetEnvironmentDefault("GTK_OVERLAY_SCROLLING", "0");
}

bool CLintaraApp::OnInit() {
    // The program takes no command line, so the base parser is not run.
    if (!UseEnvironmentLocale()) {
        LINTARA_TRACE_TEXT("the environment names a locale this system lacks: C is used\n");
    }
    wxInitAllImageHandlers();
    netplat::RaiseDescriptorLimit();
    netplat::LimitHeapArenas();
    return true;
}

int CLintaraApp::OnRun() {
    InitInstance();
    return 0;
}

bool CLintaraApp::InitInstance() {
    CLintaraDlg dlg;
    SetTopWindow(&dlg);
    // Modeless, so that the TCP client and UDP windows beside it take input as well: the
    // dialog's end hides it, and that ends the loop.
    wxGUIEventLoop loop;
    dlg.Bind(wxEVT_SHOW, [&loop](wxShowEvent& event) {
        if (!event.IsShown()) {
            loop.Exit();
        }
        event.Skip();
    });
    dlg.Show();
    loop.Run();
    SetTopWindow(nullptr);
    return false;
}

int CLintaraApp::FilterEvent(wxEvent& event) {
    if (ProbeEnabled()) {
        const wxEventType type = event.GetEventType();
        if (type == wxEVT_KEY_DOWN || type == wxEVT_LEFT_DOWN || type == wxEVT_RIGHT_DOWN) {
            ProbeInput(event.GetTimestamp());
        }
    }
    return Event_Skip;
}
