// input_controller.h - the protocol of the small input dialogs (send, reply, find), the same for
// every front end: their first texts and focus, what a press of the first button does, the
// clicks the part behind the dialog gets, and its end told to that part once.
#pragma once

#include "console_view.h"

class CInputController {
public:
    // The request must outlive the controller (the front end's AskInput holds both).
    CInputController(const InputRequest& request, InputAction action)
        : m_request(request), m_action(std::move(action)) {}
    ~CInputController() { Close(); }
    CInputController(const CInputController&) = delete;
    CInputController& operator=(const CInputController&) = delete;

    // The dialog is up: the field gets its first text, selected and focused, the check box its
    // state; then the part behind it is told. controls must stay valid until Close.
    void Open(IInputControls& controls);
    // The first button, or Enter: the action on the field and the check box; its status shown.
    // True when the dialog ends now (with OK).
    bool Press();
    // A click on another button or the check box, or an entry chosen: the part's, when there is
    // one; false when nobody takes it.
    bool Control(int nId);
    // However the dialog ends; the part is told once.
    void Close();

private:
    const InputRequest& m_request;
    InputAction m_action;
    IInputControls* m_pControls = nullptr;
    bool m_bClosed = false;
};
