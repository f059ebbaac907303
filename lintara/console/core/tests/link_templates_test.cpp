// link_templates_test.cpp - the TCP client and UDP windows' templates: every control the
// sessions drive is there once, and the layout rules keep the controls apart at any size.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "dialog_layout.h"
#include "dialog_templates.h"
#include "link_ids.h"
#include "resource_ids.h"

namespace {

TEST(LinkTemplates, EveryDrivenControlIsThereOnceAndTheLayoutKeepsThemApart) {
    struct Case {
        int nTemplate;
        std::vector<int> ids;
    };
    const std::vector<int> common = {IDC_LIST_RECV,  IDC_CHECK_AUTOREPLY, IDC_LINK_REPLY_TEXT,
                                     IDC_LINK_SEND,  IDC_BTN_CLEAR,       IDC_STATUS_LINE,
                                     IDC_LINK_LOCAL, IDC_LINK_HOST,       IDC_LINK_PORT};
    const Case cases[] = {
        {IDD_TCP_CLIENT, {IDC_LINK_CONNECT, IDC_LINK_RECONNECT, IDC_LINK_RECONNECT_SECS}},
        {IDD_UDP, {IDC_LINK_LOCAL_PORT, IDC_LINK_BIND, IDC_LINK_ANSWER_LAST, IDC_LINK_BROADCAST}},
    };
    const auto overlap = [](const CtlRect& a, const CtlRect& b) {
        return a.x < b.x + b.cx && b.x < a.x + a.cx && a.y < b.y + b.cy && b.y < a.y + a.cy;
    };
    const auto inside = [](const CtlRect& inner, const CtlRect& outer) {
        return inner.x >= outer.x && inner.y >= outer.y &&
               inner.x + inner.cx <= outer.x + outer.cx && inner.y + inner.cy <= outer.y + outer.cy;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nTemplate);
        const DlgTemplate* pTmpl = FindDlgTemplate(c.nTemplate);
        ASSERT_NE(pTmpl, nullptr);
        ASSERT_NE(pTmpl->pResize, nullptr);
        std::multiset<int> ids;
        for (std::size_t i = 0; i < pTmpl->nControls; ++i) {
            ids.insert(pTmpl->pControls[i].nId);
        }
        std::vector<int> wanted = common;
        wanted.insert(wanted.end(), c.ids.begin(), c.ids.end());
        for (const int nId : wanted) {
            EXPECT_EQ(ids.count(nId), 1u) << "control " << nId;
        }
        std::vector<CtlRect> initial;
        for (std::size_t i = 0; i < pTmpl->nControls; ++i) {
            const DlgControl& ctl = pTmpl->pControls[i];
            initial.push_back({ctl.x * 2, ctl.y * 15 / 8, ctl.cx * 2, ctl.cy * 15 / 8});
            // Within the template: nothing starts cut off.
            EXPECT_LE(ctl.x + ctl.cx, pTmpl->cx) << "control " << i;
            EXPECT_LE(ctl.y + ctl.cy, pTmpl->cy) << "control " << i;
        }
        for (const auto& [dx, dy] : {std::pair{0, 0}, {1, 1}, {37, 0}, {0, 53}, {1913, 1177}}) {
            SCOPED_TRACE(testing::Message() << dx << "x" << dy);
            std::vector<CtlRect> now;
            for (std::size_t i = 0; i < pTmpl->nControls; ++i) {
                now.push_back(ResizedRect(initial[i], &pTmpl->pResize[i], dx, dy));
                EXPECT_LE(now[i].x + now[i].cx, pTmpl->cx * 2 + dx) << "control " << i;
                EXPECT_LE(now[i].y + now[i].cy, pTmpl->cy * 15 / 8 + dy) << "control " << i;
            }
            for (std::size_t i = 0; i < now.size(); ++i) {
                for (std::size_t j = i + 1; j < now.size(); ++j) {
                    const bool bNested =
                        inside(initial[i], initial[j]) || inside(initial[j], initial[i]);
                    // At the template's size only frames hold other controls.
                    if (dx == 0 && dy == 0 && !bNested) {
                        EXPECT_FALSE(overlap(initial[i], initial[j]))
                            << "controls " << i << " and " << j;
                    }
                    if (!overlap(initial[i], initial[j])) {
                        EXPECT_FALSE(overlap(now[i], now[j])) << "controls " << i << " and " << j;
                    }
                    if (inside(initial[i], initial[j])) {
                        EXPECT_TRUE(inside(now[i], now[j])) << i << " left frame " << j;
                    }
                    if (inside(initial[j], initial[i])) {
                        EXPECT_TRUE(inside(now[j], now[i])) << j << " left frame " << i;
                    }
                }
            }
        }
    }
}

}  // namespace
