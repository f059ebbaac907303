// input_controller_test.cpp - the input dialogs' protocol as both front ends drive it: first
// texts and focus, a press of the first button, clicks for the part behind, the end told once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_view.h"
#include "input_controller.h"
#include "resource_ids.h"

namespace {

// The part behind a dialog: what it was told, in order.
class CRecordingHandler : public IInputHandler {
public:
    void OnOpen(IInputControls& controls) override {
        m_calls.push_back("open:" + controls.Text(IDC_INPUT_TEXT));
    }
    void OnControl(int nId) override { m_calls.push_back("control:" + std::to_string(nId)); }
    void OnClose() override { m_calls.push_back("close"); }
    std::vector<std::string> m_calls;
};

TEST(InputController, OpensWithItsTextsPressesRunTheActionAndTheEndIsToldOnce) {
    CRecordingHandler handler;
    const InputRequest request{IDD_REPLY, "回复内容", "4F 4B", true, &handler};
    std::vector<std::pair<std::string, bool>> pressed;
    CFakeControls controls;
    {
        CInputController controller(request, [&](const std::string& strText, bool bHex) {
            pressed.emplace_back(strText, bHex);
            return InputOutcome{strText.empty() ? "内容为空" : "", !strText.empty()};
        });
        controller.Open(controls);
        EXPECT_EQ(controls.m_text[IDC_INPUT_TEXT], "4F 4B");
        EXPECT_TRUE(controls.m_checked[IDC_INPUT_HEX]);
        EXPECT_EQ(controls.m_nSelectedAll, IDC_INPUT_TEXT) << "typing replaces the first text";
        EXPECT_EQ(controls.m_nFocus, IDC_INPUT_TEXT);

        // What the field and the check box hold when the button is pressed, not at the start.
        controls.m_text[IDC_INPUT_TEXT] = "";
        controls.m_checked[IDC_INPUT_HEX] = false;
        EXPECT_FALSE(controller.Press());
        EXPECT_EQ(controls.m_text[IDC_INPUT_STATUS], "内容为空");
        EXPECT_TRUE(controller.Control(IDC_INPUT_HEX));
        controls.m_text[IDC_INPUT_TEXT] = "ok";
        EXPECT_TRUE(controller.Press());
        EXPECT_EQ(controls.m_text[IDC_INPUT_STATUS], "") << "the last status stays shown";
        controller.Close();
        EXPECT_FALSE(controller.Press()) << "pressed after the end";
        EXPECT_FALSE(controller.Control(IDC_INPUT_HEX));
    }  // the controller goes: no second close
    EXPECT_EQ(pressed, (std::vector<std::pair<std::string, bool>>{{"", false}, {"ok", false}}));
    EXPECT_EQ(handler.m_calls,
              (std::vector<std::string>{"open:4F 4B", "control:" + std::to_string(IDC_INPUT_HEX),
                                        "close"}));
}

TEST(InputController, WithoutAPartOnlyTheFirstButtonIsReported) {
    const InputRequest request{IDD_FIND, "查找", "abc", false, nullptr};
    int nPresses = 0;
    CFakeControls controls;
    CInputController controller(request, [&](const std::string&, bool) {
        ++nPresses;
        return InputOutcome{"找不到“abc”", false};
    });
    controller.Open(controls);
    EXPECT_FALSE(controller.Control(IDC_INPUT_HEX)) << "nobody takes the click";
    EXPECT_FALSE(controller.Press());
    EXPECT_EQ(nPresses, 1);
    EXPECT_EQ(controls.m_text[IDC_INPUT_STATUS], "找不到“abc”");
}

}  // namespace
