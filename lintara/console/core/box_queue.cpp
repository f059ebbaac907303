// box_queue.cpp - boxes shown now, and boxes that wait for the modal loops to end.
#include "box_queue.h"

#include <utility>

void CBoxQueue::EndModal() {
    --m_nModalOpen;
    if (m_nModalOpen > 0) {
        return;
    }
    for (const Waiting& slot : m_slots) {
        if (slot.bPending) {
            m_loop.RunLater([this] { ShowPending(); });
            return;
        }
    }
}

void CBoxQueue::Show(BoxKind kind, const std::string& strText) {
    BeginModal();
    m_dialogs.ShowBox(kind, strText);
    EndModal();
}

void CBoxQueue::Post(PendingBox which, std::string strText) {
    Waiting& slot = Slot(which);
    if (slot.bOpen) {
        return;
    }
    slot.strText = std::move(strText);
    if (slot.bPending) {
        return;
    }
    slot.bPending = true;
    m_loop.RunLater([this] { ShowPending(); });
}

void CBoxQueue::ShowPending() {
    // With a modal loop running, the box waits for that loop's end.
    if (m_nModalOpen > 0) {
        return;
    }
    // One box per turn: the next comes once this one has closed (EndModal).
    for (Waiting& slot : m_slots) {
        if (!slot.bPending) {
            continue;
        }
        slot.bPending = false;
        slot.bOpen = true;
        const std::string strText = std::move(slot.strText);
        Show(BoxKind::Warning, strText);
        slot.bOpen = false;
        return;
    }
}
