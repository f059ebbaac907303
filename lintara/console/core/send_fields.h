// send_fields.h - the send dialog's field controls, the same in every window that sends: the
// hex box, the line ending list and the history list.
#pragma once

#include "console_view.h"
#include "send_text.h"

// A click or choice on one of them: the controls and the ending follow it. False for any other
// control, which the sender handles itself.
bool OnSendFieldControl(IInputControls& controls, int nId, const CSendHistory& history,
                        LineEnding& ending);
