// auto_reply.cpp - the automatic reply and its dialog.
#include "auto_reply.h"

#include "recv_view.h"
#include "resource_ids.h"
#include "send_text.h"
#include "tcplistener.h"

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
    UpdateTip();
    return true;
}

void CAutoReply::UpdateTip() {
    m_controls.SetReplyTip(IsPlainText(m_strReply)
                               ? "回复内容：" + m_strReply
                               : "回复内容（十六进制）：" + HexBytes(m_strReply));
}

std::size_t CAutoReply::Answer(const RecvChunk& chunk, std::size_t nChunks) {
    if (!m_bOn || nChunks == 0) {
        return 0;
    }
    m_strReplies.clear();
    for (std::size_t i = 0; i < nChunks; ++i) {
        m_strReplies += m_strReply;
    }
    if (m_listener.SendToClient(chunk.pClient, chunk.nSerial, m_strReplies.data(),
                                static_cast<int>(m_strReplies.size())) == 0) {
        // Every chunk still queued from a client that has gone fails its reply.
        m_boxes.Post(PendingBox::SendFailure, "发送失败");
        return 0;
    }
    return m_strReplies.size();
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
