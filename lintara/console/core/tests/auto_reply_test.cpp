// auto_reply_test.cpp - the automatic reply: its bytes and tip, its dialog, its on/off state,
// and a failed reply told once a modal loop has ended.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lintara/testing/peer.h"
#include "resource_ids.h"
#include "session_fixture.h"
#include "tcpcustom.h"

namespace {

class AutoReplyTest : public StartedSessionFixture {};

TEST_F(AutoReplyTest, ReplyIsNeverEmptyAndItsTipShowsIt) {
    EXPECT_EQ(m_view.m_strReplyTip, "回复内容：recv ok");
    EXPECT_FALSE(m_session.Reply().SetReply(""));
    EXPECT_EQ(m_session.Reply().Reply(), "recv ok");
    ASSERT_TRUE(m_session.Reply().SetReply("OK\r\n"));
    EXPECT_EQ(m_view.m_strReplyTip, "回复内容（十六进制）：4F 4B 0D 0A");

    std::vector<std::string> statuses;
    m_view.m_onInput = [&](const InputRequest& request, const InputAction& action) {
        EXPECT_EQ(request.strText, "4F 4B 0D 0A");
        EXPECT_TRUE(request.bHex);
        statuses.push_back(action("", false).strStatus);
        statuses.push_back(action("4F 4", true).strStatus);
        EXPECT_TRUE(action("好的", false).bDone);
    };
    m_session.RunCommand(ID_REPLY_TEXT);
    EXPECT_EQ(statuses, (std::vector<std::string>{"回复内容不能为空",
                                                  "十六进制有误：第 4 个字符起的字节只有一位"}));
    EXPECT_EQ(m_session.Reply().Reply(), "好的");
    EXPECT_EQ(m_view.m_strReplyTip, "回复内容：好的");
}

TEST_F(AutoReplyTest, AFailedReplyWhileAboutIsOpenWaitsForItsEnd) {
    m_session.OnAutoReplyClicked(true);
    std::size_t nBoxesInside = 0;
    m_view.m_onBox = [&](const CFakeView::Box& box) {
        if (box.kind != BoxKind::About) {
            return;
        }
        // A client that is gone: its reply fails while the About box's loop runs.
        Chunk("10.0.0.1", "late");
        Chunk("10.0.0.1", "later");
        m_view.RunLater();
        nBoxesInside = m_view.m_boxes.size();
    };
    m_session.OnSysCommand(IDM_ABOUTBOX);
    EXPECT_EQ(nBoxesInside, 1u) << "a box opened inside the About box";
    m_view.RunLater();
    ASSERT_EQ(m_view.m_boxes.size(), 2u) << "one box for every failure still queued";
    EXPECT_EQ(m_view.m_boxes[1].kind, BoxKind::Warning);
    EXPECT_EQ(m_view.m_boxes[1].strText, "发送失败");

    // A context menu of the front end's own holds it back as well.
    m_view.m_boxes.clear();
    m_session.BeginModal();
    Chunk("10.0.0.1", "again");
    m_view.RunLater();
    EXPECT_TRUE(m_view.m_boxes.empty());
    m_session.EndModal();
    m_view.RunLater();
    EXPECT_EQ(m_view.m_boxes.size(), 1u);
}

// The reply dialog, as the send dialog: typing goes on in the field after 十六进制.
TEST(ReplyDialog, AClickOnHexLeavesTheFocusInTheField) {
    CFakeView view;
    CConsoleSession session{view};
    view.m_pSession = &session;
    session.Init();
    CFakeControls controls;
    bool bAsked = false;
    view.m_onInput = [&](const InputRequest& request, const InputAction&) {
        bAsked = true;
        ASSERT_EQ(request.nTemplate, IDD_REPLY);
        ASSERT_NE(request.pHandler, nullptr);
        request.pHandler->OnOpen(controls);
        controls.m_nFocus = IDC_INPUT_HEX;
        request.pHandler->OnControl(IDC_INPUT_HEX);
        EXPECT_EQ(controls.m_nFocus, IDC_INPUT_TEXT);
        request.pHandler->OnClose();
    };
    session.RunCommand(ID_REPLY_TEXT);
    EXPECT_TRUE(bAsked);
    session.Shutdown();
}

// The part holds whether it is on; the check box only shows it.
TEST_F(AutoReplyTest, OnAndOffAreThePartsOwnAndTheCheckBoxShowsThem) {
    RecvChunk chunk;
    chunk.address = "10.0.0.1";
    chunk.bytes = "x";  // from no registered client: a reply that is tried fails
    const auto answered = [&] {
        std::size_t nAnswered = 0;
        m_session.Reply().Note(chunk);
        m_session.Reply().Flush([&](std::uint64_t, std::size_t n, std::size_t) { nAnswered += n; });
        return nAnswered;
    };
    EXPECT_FALSE(m_session.Reply().IsOn());
    EXPECT_FALSE(m_view.IsChecked(IDC_CHECK_AUTOREPLY));
    m_view.m_checked[IDC_CHECK_AUTOREPLY] = true;  // the widget alone, not the operator
    EXPECT_EQ(answered(), 0u);
    m_view.RunLater();
    EXPECT_TRUE(m_view.m_boxes.empty()) << "a reply went out while it was off";

    m_session.OnAutoReplyClicked(true);
    EXPECT_TRUE(m_view.IsChecked(IDC_CHECK_AUTOREPLY));
    m_view.m_checked[IDC_CHECK_AUTOREPLY] = false;
    EXPECT_EQ(answered(), 0u);
    m_view.RunLater();
    ASSERT_EQ(m_view.m_boxes.size(), 1u) << "no reply was tried while on";
    EXPECT_EQ(m_view.m_boxes[0].strText, "发送失败");

    m_session.OnAutoReplyClicked(false);
    EXPECT_FALSE(m_view.IsChecked(IDC_CHECK_AUTOREPLY));
    m_session.OnChunk(chunk);
    m_view.RunLater();
    EXPECT_EQ(m_view.m_boxes.size(), 1u);
}

}  // namespace
