// box_queue_test.cpp - boxes that wait: for the running handler, for every modal loop open, one
// at a time in their order, each cause told once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "box_queue.h"
#include "fake_view.h"

namespace {

std::vector<std::string> Texts(const CFakeView& view) {
    std::vector<std::string> texts;
    for (const CFakeView::Box& box : view.m_boxes) {
        texts.push_back(box.strText);
    }
    return texts;
}

TEST(BoxQueue, APostedBoxWaitsForTheHandlerAndForEveryModalLoop) {
    CFakeView view;
    CBoxQueue boxes(view, view);
    boxes.Post(PendingBox::SendFailure, "发送失败");
    EXPECT_TRUE(view.m_boxes.empty()) << "shown inside the handler that posted it";
    boxes.BeginModal();
    boxes.BeginModal();
    view.RunLater();
    boxes.EndModal();
    view.RunLater();
    EXPECT_TRUE(view.m_boxes.empty()) << "shown while a modal loop was still open";
    EXPECT_TRUE(boxes.IsPending(PendingBox::SendFailure));
    boxes.EndModal();
    view.RunLater();
    ASSERT_EQ(Texts(view), std::vector<std::string>{"发送失败"});
    EXPECT_EQ(view.m_boxes[0].kind, BoxKind::Warning);
    EXPECT_FALSE(boxes.IsPending(PendingBox::SendFailure));
    EXPECT_FALSE(boxes.InModal());
}

TEST(BoxQueue, BoxesComeOneAtATimeInTheirOrderAndEachCauseOnce) {
    CFakeView view;
    CBoxQueue boxes(view, view);
    std::vector<bool> inModal;
    view.m_onBox = [&](const CFakeView::Box&) {
        inModal.push_back(boxes.InModal());
        // More failures of the cause whose box is open: told by the box already.
        boxes.Post(PendingBox::SendFailure, "发送失败");
        view.RunLater();
    };
    boxes.Post(PendingBox::SendFailure, "发送失败");
    boxes.Post(PendingBox::SendFailure, "发送失败");
    boxes.Post(PendingBox::RecordFailure, "first");
    boxes.Post(PendingBox::RecordFailure, "接收转向文件失败：disk full");
    view.RunLater();
    EXPECT_EQ(Texts(view), (std::vector<std::string>{"接收转向文件失败：disk full", "发送失败"}));
    EXPECT_EQ(inModal, (std::vector<bool>{true, true})) << "a box is a modal loop of its own";

    // Once closed, a new failure is told again.
    view.m_onBox = nullptr;
    boxes.Post(PendingBox::SendFailure, "发送失败");
    view.RunLater();
    EXPECT_EQ(view.m_boxes.size(), 3u);
}

TEST(BoxQueue, AShownBoxIsAModalLoopThatPostedOnesWaitFor) {
    CFakeView view;
    CBoxQueue boxes(view, view);
    view.m_onBox = [&](const CFakeView::Box& box) {
        if (box.kind == BoxKind::Plain) {
            boxes.Post(PendingBox::RecordFailure, "later");
            view.RunLater();
            EXPECT_EQ(view.m_boxes.size(), 1u) << "a box opened inside another";
        }
    };
    boxes.Show(BoxKind::Plain, "当前没有连接");
    view.RunLater();
    EXPECT_EQ(Texts(view), (std::vector<std::string>{"当前没有连接", "later"}));
}

}  // namespace
