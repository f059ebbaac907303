// send_fields.cpp - the send dialog's field controls.
#include "send_fields.h"

#include "resource_ids.h"

bool OnSendFieldControl(IInputControls& controls, int nId, const CSendHistory& history,
                        LineEnding& ending) {
    switch (nId) {
        case IDC_INPUT_HEX:
            // The line ending is a text's only; hex spells every byte.
            controls.Enable(IDC_INPUT_ENDING, !controls.IsChecked(IDC_INPUT_HEX));
            break;
        case IDC_INPUT_ENDING:
            ending = LineEndingAt(controls.Choice(IDC_INPUT_ENDING));
            break;
        case IDC_INPUT_HISTORY: {
            const int n = controls.Choice(IDC_INPUT_HISTORY);
            if (n >= 0 && static_cast<std::size_t>(n) < history.Entries().size()) {
                const SentEntry& entry = history.Entries()[static_cast<std::size_t>(n)];
                controls.SetText(IDC_INPUT_TEXT, entry.strText);
                controls.SetChecked(IDC_INPUT_HEX, entry.bHex);
                controls.Enable(IDC_INPUT_ENDING, !entry.bHex);
            }
            break;
        }
        default:
            return false;
    }
    // Typing goes on in the field: left on a check box or a list, blanks would toggle it and
    // Enter would send what the field held before.
    controls.Focus(IDC_INPUT_TEXT);
    return true;
}
