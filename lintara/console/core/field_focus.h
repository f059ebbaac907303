// field_focus.h - an input dialog whose typing goes on in its field: left on the 十六进制 check
// box, the focus would let blanks toggle it and Enter send what the field held before.
#pragma once

#include "console_view.h"
#include "resource_ids.h"

class CFieldFocus : public IInputHandler {
public:
    void OnOpen(IInputControls& controls) override { m_pControls = &controls; }
    void OnControl(int nId) override {
        if (m_pControls != nullptr && nId == IDC_INPUT_HEX) {
            m_pControls->Focus(IDC_INPUT_TEXT);
        }
    }
    void OnClose() override { m_pControls = nullptr; }

private:
    IInputControls* m_pControls = nullptr;
};
