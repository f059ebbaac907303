// box_queue.h - the dialog's modal boxes and the modal loops they must not open inside: a box
// that comes due while a handler runs, or while another modal loop is open, waits its turn.
// Owner's thread only.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "console_view.h"

// The boxes that wait, in the order they are shown when several do.
enum class PendingBox : std::size_t {
    RecordFailure,  // the recording's file could not be written
    SendFailure,    // an automatic reply did not go
    kCount,
};

class CBoxQueue {
public:
    // Both must outlive the queue.
    CBoxQueue(IEventLoopHost& loop, IDialogHost& dialogs) : m_loop(loop), m_dialogs(dialogs) {}
    CBoxQueue(const CBoxQueue&) = delete;
    CBoxQueue& operator=(const CBoxQueue&) = delete;

    // A modal loop of the core's or the front end's (a dialog, a context menu) begins and
    // ends: boxes that are due wait for the end of the last one.
    void BeginModal() { ++m_nModalOpen; }
    void EndModal();
    bool InModal() const { return m_nModalOpen > 0; }

    // Shows the box now, as a modal loop of its own.
    void Show(BoxKind kind, const std::string& strText);
    // Shows a warning once the running handler has returned and no modal loop is open. A
    // later post of the same box replaces the text while it waits, and is dropped while that
    // box is open: many failures of one cause tell it once.
    void Post(PendingBox which, std::string strText);
    bool IsPending(PendingBox which) const { return Slot(which).bPending; }

private:
    struct Waiting {
        std::string strText;
        bool bPending = false;
        bool bOpen = false;
    };
    Waiting& Slot(PendingBox which) { return m_slots[static_cast<std::size_t>(which)]; }
    const Waiting& Slot(PendingBox which) const { return m_slots[static_cast<std::size_t>(which)]; }
    void ShowPending();

    IEventLoopHost& m_loop;
    IDialogHost& m_dialogs;
    int m_nModalOpen = 0;
    std::array<Waiting, static_cast<std::size_t>(PendingBox::kCount)> m_slots;
};
