// link_window.h - what the TCP client and UDP windows share: the receive list with its views
// and tools, the automatic reply, the send dialog, the traffic counts and the hand-over of
// what the link's threads receive. A window kind adds its link and its controls.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "box_queue.h"
#include "commands.h"
#include "link_roles.h"
#include "link_sender.h"
#include "link_view.h"
#include "recv_commands.h"
#include "recv_log.h"
#include "recv_queue.h"

// What both window kinds remember beside their own.
struct LinkCommonOptions {
    bool bAutoReply = false;
    std::string reply = "recv ok";
    bool bShowTime = false;
    bool bShowHex = false;
    std::vector<std::string> history;
};

class CLinkWindow : protected ISendPort {
    // First, so that it goes last.
    CRecvQueue m_queue;

public:
    static constexpr int kStatusTickMs = 250;
    // Bytes and time one pass of the event loop spends on received data: a pass ends on
    // either, so that a full queue takes a few passes and input waits for one at most.
    static constexpr std::size_t kBatchMaxBytes = CRecvQueue::kMaxPendingBytes / 4;
    static constexpr auto kBatchBudget = std::chrono::milliseconds(30);
    // Chunks taken from the queue at a time, so that room for a waiting link comes steadily.
    static constexpr std::size_t kBatchTake = 16;

    explicit CLinkWindow(ILinkView& view);
    ~CLinkWindow() override;
    CLinkWindow(const CLinkWindow&) = delete;
    CLinkWindow& operator=(const CLinkWindow&) = delete;

    // ---- the front end reports (owner's thread)
    // After Wake: the link's events, then one batch of chunks; true when chunks still wait.
    bool OnWake();
    virtual void OnTimer(int nTimer);
    // A button or check box of the window.
    virtual void OnControl(int nId);
    // The receive list's commands, with the server dialog's labels and keys.
    static const CCommandTable<CLinkWindow>& Commands();
    bool RunCommand(int nId);
    // An accelerator; false when the key is none of the window's.
    bool HandleKey(int nKey, unsigned nMods, bool bFocusInEdit);
    // The receive list's menu; the window's own (nControl 0) is empty.
    std::vector<MenuEntry> ContextMenu(int nControl) const;
    // The window is closing: the link goes, no event afterwards; idempotent.
    virtual void Shutdown();

    virtual std::string StatusText() const = 0;

    // ---- state
    const CRowStore& RecvRows() const { return m_recv.Rows(); }
    CRowStore& RecvRows() { return m_recv.Rows(); }
    RecvView GetRecvView() const { return m_recv.View(); }
    bool IsRecording() const { return m_recv.IsRecording(); }
    bool FindNext(const std::string& strText) { return m_recv.FindNext(strText); }
    bool SaveReceived(const std::filesystem::path& path) { return m_recv.Save(path); }
    CRecvCommands& Recv() { return m_recv; }
    const CRecvCommands& Recv() const { return m_recv; }
    const std::string& Reply() const { return m_common.reply; }
    bool AutoReply() const { return m_common.bAutoReply; }
    CLinkSender& Sender() { return m_sender; }
    LinkCommonOptions CommonOptions() const;
    void SetClock(std::function<std::chrono::steady_clock::time_point()> clock);
    std::uint64_t ChunksIn() const { return m_nChunksIn; }
    std::uint64_t BytesIn() const { return m_nBytesIn; }
    std::uint64_t ChunksOut() const { return m_nChunksOut; }
    std::uint64_t BytesOut() const { return m_nBytesOut; }

protected:
    // The options remembered as the window opens.
    void ApplyCommon(const LinkCommonOptions& options);
    // Any thread: fn runs on the owner's thread at the next wake.
    void Post(std::function<void()> fn);
    // Link thread: a received chunk. pExit: wait for room until it is signalled (nullptr:
    // never wait, the queue bound is the caller's).
    // nTag comes back as the chunk's nSerial.
    void Received(const std::string& address, const char* pData, std::size_t nCount,
                  const netplat::CAutoEvent* pExit, std::uint64_t nTag = 0);
    CRecvQueue& Queue() { return m_queue; }
    // A received chunk longer than this is listed as rows of this many bytes, in order
    // (0: a chunk is one row, as a datagram is). Owner's thread, before anything is received.
    void SetRowBytes(std::size_t nBytes) { m_nRowBytes = nBytes; }
    // The queue's waiting receive goes on, and later ones do not wait, until Restore.
    void ReleaseReceivers() { m_queue.Release(); }
    void RestoreReceivers() { m_queue.Restore(); }

    // A chunk has been listed; the kind's reply goes back to where it came from.
    virtual void ChunkListed(const RecvChunk& chunk) { (void)chunk; }
    virtual bool SendReply(const RecvChunk& chunk, const std::string& bytes) = 0;
    void CountSent(std::size_t nBytes) {
        ++m_nChunksOut;
        m_nBytesOut += nBytes;
    }
    void ResetCounts();
    // The traffic part of the status line.
    std::string TrafficText() const;
    void UpdateStatus();

    ILinkView& m_view;

private:
    // Lists one chunk's rows; the list is told of them once a pass.
    void HandleChunk(const RecvChunk& chunk);
    void ListRow(const RecvChunk& chunk, std::string_view bytes);
    void OpenSendDialog();
    void OpenReplyDialog();

    CLinkViewRoles m_roles;
    CBoxQueue m_boxes;
    CRecvCommands m_recv;
    // The batch path appends to the part's log itself.
    CRecvLog& m_log = m_recv.Log();
    const std::string& m_strRecordPath = m_recv.RecordPath();
    CLinkSender m_sender;
    LinkCommonOptions m_common;
    std::string m_strStatusShown;
    bool m_bStatusShown = false;
    bool m_bShutDown = false;
    bool m_bInBatch = false;
    std::size_t m_nRowBytes = 0;
    std::function<std::chrono::steady_clock::time_point()> m_clock = [] {
        return std::chrono::steady_clock::now();
    };
    std::mutex m_mtxPosted;
    std::deque<std::function<void()>> m_posted;  // guarded by m_mtxPosted
    bool m_bWakePosted = false;                  // guarded by m_mtxPosted

    std::uint64_t m_nChunksIn = 0;
    std::uint64_t m_nBytesIn = 0;
    std::uint64_t m_nChunksOut = 0;
    std::uint64_t m_nBytesOut = 0;
};
