// auto_reply.h - the automatic reply: whether it is on (the check box shows it, the part owns
// it), the bytes it answers every received chunk with, its tip and the dialog that sets them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "box_queue.h"
#include "console_view.h"
#include "field_focus.h"
#include "recv_queue.h"

class CTcpCustom;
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

    // Notes the chunk for an answer when on; the answers go at Flush. A client's answers of
    // one pass go in one send, in order, whichever clients' chunks came between.
    void Note(const RecvChunk& chunk);
    // Called for each client answered: its serial, the chunks answered and the bytes sent.
    using SentFn =
        std::function<void(std::uint64_t nSerial, std::size_t nChunks, std::size_t nBytes)>;
    // Sends what Note took, in the order the clients first came. A failed reply is told in one
    // box, however many fail before it shows.
    void Flush(const SentFn& fnSent);

private:
    struct Pending {
        CTcpCustom* pClient;
        std::uint64_t nSerial;
        std::size_t nChunks;
    };
    // Sends the client's replies, a bounded piece at a time: how many went before one failed.
    std::size_t SendReplies(const Pending& pending);

private:
    void UpdateTip();

    IControls& m_controls;
    IDialogHost& m_dialogs;
    CBoxQueue& m_boxes;
    CTcpListener& m_listener;
    CFieldFocus m_focus;  // the reply dialog's
    bool m_bOn = false;
    std::string m_strReply = "recv ok";
    std::vector<Pending> m_pending;                          // the pass's, by first chunk
    std::unordered_map<std::uint64_t, std::size_t> m_index;  // serial -> m_pending's
    std::string m_strReplies;  // the reply repeated for one send, its storage kept
};
