// lintara.h - the application object: runs the server dialog modally and ends with it.
#pragma once

#include <wx/app.h>

class CLintaraApp : public wxApp {
public:
    CLintaraApp();
    bool OnInit() override;
    int OnRun() override;
    int FilterEvent(wxEvent& event) override;

    // Runs the dialog; false: the program ends when it returns, it has no message loop.
    bool InitInstance();
};

wxDECLARE_APP(CLintaraApp);
