// auto_reply.cpp - the automatic reply and its dialog.
#include "auto_reply.h"

#include <algorithm>

#include "recv_view.h"
#include "resource_ids.h"
#include "send_text.h"
#include "tcplistener.h"

namespace {

// What one send of replies holds at most (unless one reply is longer).
constexpr std::size_t kMaxRepliesBytes = 64u << 10;

}  // namespace

CAutoReply::CAutoReply(IControls& controls, IDialogHost& dialogs, CBoxQueue& boxes,
                       CTcpListener& listener)
    : m_controls(controls), m_dialogs(dialogs), m_boxes(boxes), m_listener(listener) {}

void CAutoReply::Init() {
    UpdateTip();
    m_controls.SetChecked(IDC_CHECK_AUTOREPLY, m_bOn);
}

void CAutoReply::SetOn(bool bOn) {
    m_bOn = bOn;
    m_controls.SetChecked(IDC_CHECK_AUTOREPLY, bOn);
}

bool CAutoReply::SetReply(const std::string& strReply) {
    if (strReply.empty()) {
        return false;
    }
    m_strReply = strReply;
    m_strReplies.clear();
    UpdateTip();
    return true;
}

void CAutoReply::UpdateTip() {
    m_controls.SetReplyTip(IsPlainText(m_strReply)
                               ? "回复内容：" + m_strReply
                               : "回复内容（十六进制）：" + HexBytes(m_strReply));
}

void CAutoReply::Note(const RecvChunk& chunk) {
    if (!m_bOn) {
        return;
    }
    // Chunks come in runs from one client: the last entry is the usual one.
    if (!m_pending.empty() && m_pending.back().nSerial == chunk.nSerial) {
        ++m_pending.back().nChunks;
        return;
    }
    const auto [it, bNew] = m_index.try_emplace(chunk.nSerial, m_pending.size());
    if (bNew) {
        m_pending.push_back({chunk.pClient, chunk.nSerial, 1});
    } else {
        ++m_pending[it->second].nChunks;
    }
}

std::size_t CAutoReply::SendReplies(const Pending& pending) {
    // A long reply many times over is sent in pieces, so that what is built stays bounded.
    const std::size_t nPerSend = std::max<std::size_t>(1, kMaxRepliesBytes / m_strReply.size());
    const std::size_t nBuilt = std::min(pending.nChunks, nPerSend);
    if (m_strReplies.size() < nBuilt * m_strReply.size()) {
        m_strReplies.clear();
        for (std::size_t i = 0; i < nBuilt; ++i) {
            m_strReplies += m_strReply;
        }
    }
    std::size_t nSent = 0;
    while (nSent < pending.nChunks) {
        const std::size_t nNow = std::min(pending.nChunks - nSent, nBuilt);
        if (m_listener.SendToClient(pending.pClient, pending.nSerial, m_strReplies.data(),
                                    static_cast<int>(nNow * m_strReply.size())) == 0) {
            break;
        }
        nSent += nNow;
    }
    return nSent;
}

void CAutoReply::Flush(const SentFn& fnSent) {
    for (const Pending& pending : m_pending) {
        const std::size_t nSent = SendReplies(pending);
        if (nSent > 0) {
            fnSent(pending.nSerial, nSent, nSent * m_strReply.size());
        }
        if (nSent < pending.nChunks) {
            // Every chunk still queued from a client that has gone fails its reply.
            m_boxes.Post(PendingBox::SendFailure, "发送失败");
        }
    }
    m_pending.clear();
    m_index.clear();
}

void CAutoReply::OpenDialog() {
    const bool bText = IsPlainText(m_strReply);
    const InputRequest request{IDD_REPLY, "回复内容", bText ? m_strReply : HexBytes(m_strReply),
                               !bText, &m_focus};
    m_boxes.BeginModal();
    m_dialogs.AskInput(request, [this](const std::string& strText, bool bHex) {
        InputOutcome outcome;
        std::string bytes;
        outcome.bDone = ReadFieldBytes(strText, bHex, bytes, outcome.strStatus) && SetReply(bytes);
        if (!outcome.bDone && bytes.empty() && outcome.strStatus == "内容为空") {
            outcome.strStatus = "回复内容不能为空";
        }
        return outcome;
    });
    m_boxes.EndModal();
}
