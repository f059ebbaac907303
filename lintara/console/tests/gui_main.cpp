// gui_main.cpp - main of the in-process dialog tests: a private X server, a wx application
// and an active event loop around the tests.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/init.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "lintara/testing/files.h"
#include "lintara/testing/xvfb.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    lt::CXvfb xvfb;
    if (!xvfb.Start()) {
        std::fprintf(stderr, "cannot start Xvfb\n");
        return 1;
    }
    // Dialogs made outside a fixture remember their settings here, never in the user's own.
    const std::filesystem::path config = lt::MakeTempDir("lintara_gui_config");
    if (config.empty()) {
        std::fprintf(stderr, "cannot make a settings folder\n");
        return 1;
    }
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // Scroll bars as the program has them (lintara.cpp): beside the list, not over it.
    setenv("GTK_OVERLAY_SCROLLING", "0", 0);
    int nResult = 1;
    // Without an instance of its own wx would start a console application.
    wxApp::SetInstance(new wxApp());
    if (wxEntryStart(argc, argv)) {
        wxInitAllImageHandlers();
        {
            wxGUIEventLoop loop;
            wxEventLoopActivator activate(&loop);
            nResult = RUN_ALL_TESTS();
        }
        wxEntryCleanup();
    } else {
        std::fprintf(stderr, "cannot initialise wx on %s\n", xvfb.Display().c_str());
    }
    std::filesystem::remove_all(config);
    return nResult;
}
