// locale_test.cpp - the program's start-up takes the locale from the environment, so that GTK
// speaks the operator's language: under LANG=zh_CN.UTF-8 GTK's own texts come from its
// Chinese catalogue. Its own main: the locale is the whole process's.
#include <gtest/gtest.h>

#include <libintl.h>
#include <stdlib.h>

#include <wx/app.h>
#include <wx/init.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <string>

#include "lintara/testing/files.h"
#include "lintara/testing/xvfb.h"
#include "startup.h"

namespace {

// Where the Chinese locale was generated for this run; empty when the system has it.
std::filesystem::path s_locales;
std::string s_strSkip;

TEST(StartupLocale, GtkSpeaksTheEnvironmentsLanguage) {
    if (!s_strSkip.empty()) {
        GTEST_SKIP() << s_strSkip;
    }
    // The toolkit keeps GTK from setting the locale: until the start-up does, GTK is English.
    ASSERT_STREQ(dgettext("gtk30", "_Cancel"), "_Cancel");
    ASSERT_TRUE(UseEnvironmentLocale());
    EXPECT_STREQ(std::setlocale(LC_MESSAGES, nullptr), "zh_CN.UTF-8");
    EXPECT_STREQ(dgettext("gtk30", "_Cancel"), "取消(_C)");
    EXPECT_STREQ(dgettext("gtk30", "_Save"), "保存(_S)");
    // Numbers keep one form, whatever the locale.
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
}

// The reason the test cannot run here, or empty. Generating a locale needs no root: it goes
// into a folder of the run's own, which LOCPATH names.
std::string PrepareChineseLocale() {
    if (!std::filesystem::exists("/usr/share/locale/zh_CN/LC_MESSAGES/gtk30.mo")) {
        return "GTK's Chinese translations are not installed (libgtk-3-common)";
    }
    if (std::setlocale(LC_ALL, "zh_CN.UTF-8") != nullptr) {
        std::setlocale(LC_ALL, "C");
        return std::string();
    }
    s_locales = lt::MakeTempDir("lintara_locales");
    if (s_locales.empty()) {
        return "no folder for the locale";
    }
    const std::string strCommand = "localedef -i zh_CN -f UTF-8 '" +
                                   (s_locales / "zh_CN.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(strCommand.c_str()) != 0) {
        return "zh_CN.UTF-8 is not installed and localedef could not make it (package locales)";
    }
    setenv("LOCPATH", s_locales.c_str(), 1);
    if (std::setlocale(LC_ALL, "zh_CN.UTF-8") == nullptr) {
        return "the generated zh_CN.UTF-8 does not load";
    }
    std::setlocale(LC_ALL, "C");
    return std::string();
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    s_strSkip = PrepareChineseLocale();
    if (!s_strSkip.empty()) {
        std::printf("skipped: %s\n", s_strSkip.c_str());
    }
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    unsetenv("LANGUAGE");
    setenv("LANG", "zh_CN.UTF-8", 1);
    lt::CXvfb xvfb;
    if (!xvfb.Start()) {
        std::fprintf(stderr, "cannot start Xvfb\n");
        return 1;
    }
    int nResult = 1;
    wxApp::SetInstance(new wxApp());
    if (wxEntryStart(argc, argv)) {
        nResult = RUN_ALL_TESTS();
        wxEntryCleanup();
    } else {
        std::fprintf(stderr, "cannot initialise wx on %s\n", xvfb.Display().c_str());
    }
    if (!s_locales.empty()) {
        std::filesystem::remove_all(s_locales);
    }
    return nResult;
}
