// input_controller.cpp - the input dialogs' protocol.
#include "input_controller.h"

#include "resource_ids.h"

void CInputController::Open(IInputControls& controls) {
    m_pControls = &controls;
    controls.SetChecked(IDC_INPUT_HEX, m_request.bHex);
    controls.SetText(IDC_INPUT_TEXT, m_request.strText);
    // Typing replaces the first text.
    controls.FocusSelected(IDC_INPUT_TEXT);
    if (m_request.pHandler != nullptr) {
        m_request.pHandler->OnOpen(controls);
    }
}

bool CInputController::Press() {
    if (m_pControls == nullptr || m_bClosed) {
        return false;
    }
    const InputOutcome outcome =
        m_action(m_pControls->Text(IDC_INPUT_TEXT), m_pControls->IsChecked(IDC_INPUT_HEX));
    m_pControls->SetText(IDC_INPUT_STATUS, outcome.strStatus);
    return outcome.bDone;
}

bool CInputController::Control(int nId) {
    if (m_request.pHandler == nullptr || m_pControls == nullptr || m_bClosed) {
        return false;
    }
    m_request.pHandler->OnControl(nId);
    return true;
}

void CInputController::Close() {
    if (m_bClosed) {
        return;
    }
    m_bClosed = true;
    if (m_request.pHandler != nullptr && m_pControls != nullptr) {
        m_request.pHandler->OnClose();
    }
    m_pControls = nullptr;
}
