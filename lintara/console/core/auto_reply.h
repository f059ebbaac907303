// auto_reply.h - the automatic reply: whether it is on (the check box shows it, the part owns
// it), the bytes it answers every received chunk with, its tip and the dialog that sets them.
#pragma once

#include <cstddef>
#include <string>

#include "box_queue.h"
#include "console_view.h"
#include "field_focus.h"
#include "recv_queue.h"

class CTcpListener;

class CAutoReply {
public:
    // Everything given must outlive the part.
    CAutoReply(IControls& controls, IDialogHost& dialogs, CBoxQueue& boxes, CTcpListener& listener);
    CAutoReply(const CAutoReply&) = delete;
    CAutoReply& operator=(const CAutoReply&) = delete;

    // The tip and the check box as the part holds them.
    void Init();

    bool IsOn() const { return m_bOn; }
    // The operator clicked the check box (bOn: its state now), or the settings set it.
    void SetOn(bool bOn);

    const std::string& Reply() const { return m_strReply; }
    // An empty reply is refused.
    bool SetReply(const std::string& strReply);
    void OpenDialog();

    // Answers the chunk's client when on: the bytes that went, 0 when none did. A failed
    // reply is told in one box, however many fail before it shows.
    // nChunks chunks of one client that came one after another (chunk the last) are answered
    // in one send, the replies in order.
    std::size_t Answer(const RecvChunk& chunk, std::size_t nChunks = 1);

private:
    void UpdateTip();

    IControls& m_controls;
    IDialogHost& m_dialogs;
    CBoxQueue& m_boxes;
    CTcpListener& m_listener;
    CFieldFocus m_focus;  // the reply dialog's
    bool m_bOn = false;
    std::string m_strReply = "recv ok";
    std::string m_strReplies;  // the replies of one send, its storage kept
};
