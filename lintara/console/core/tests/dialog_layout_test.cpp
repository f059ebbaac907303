// dialog_layout_test.cpp - the resize rules of dialog 102.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog_layout.h"
#include "dialog_templates.h"
#include "resource_ids.h"

namespace {

TEST(DialogLayout, AtTheTemplatesSizeEveryControlStaysAndLargerNoneOverlaps) {
    const DlgTemplate* pTmpl = FindDlgTemplate(IDD_LINTARA_DIALOG);
    ASSERT_NE(pTmpl, nullptr);
    ASSERT_NE(pTmpl->nStyle & kDlgResizable, 0u);
    ASSERT_NE(pTmpl->pResize, nullptr);
    // Pixels as a front end has them: two per dialog unit across, 15 per 8 down.
    std::vector<CtlRect> initial;
    for (std::size_t i = 0; i < pTmpl->nControls; ++i) {
        const DlgControl& c = pTmpl->pControls[i];
        initial.push_back({c.x * 2, c.y * 15 / 8, c.cx * 2, c.cy * 15 / 8});
    }
    const auto overlap = [](const CtlRect& a, const CtlRect& b) {
        return a.x < b.x + b.cx && b.x < a.x + a.cx && a.y < b.y + b.cy && b.y < a.y + a.cy;
    };
    const auto inside = [](const CtlRect& inner, const CtlRect& outer) {
        return inner.x >= outer.x && inner.y >= outer.y &&
               inner.x + inner.cx <= outer.x + outer.cx && inner.y + inner.cy <= outer.y + outer.cy;
    };
    for (const auto& [dx, dy] :
         {std::pair{0, 0}, {1, 1}, {37, 0}, {0, 53}, {640, 480}, {1913, 1177}}) {
        SCOPED_TRACE(testing::Message() << dx << "x" << dy);
        std::vector<CtlRect> now;
        for (std::size_t i = 0; i < pTmpl->nControls; ++i) {
            now.push_back(ResizedRect(initial[i], &pTmpl->pResize[i], dx, dy));
            if (dx == 0 && dy == 0) {
                EXPECT_EQ(now[i], initial[i]) << "control " << i;
            }
            // Within the client area, every control keeps at least its template size.
            EXPECT_LE(now[i].x + now[i].cx, pTmpl->cx * 2 + dx) << "control " << i;
            EXPECT_LE(now[i].y + now[i].cy, pTmpl->cy * 15 / 8 + dy) << "control " << i;
            EXPECT_GE(now[i].cx, initial[i].cx);
            EXPECT_GE(now[i].cy, initial[i].cy);
        }
        // What stood apart stays apart; what was inside a frame stays inside it.
        for (std::size_t i = 0; i < now.size(); ++i) {
            for (std::size_t j = i + 1; j < now.size(); ++j) {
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
        // The receive list takes all the extra, the client list the extra width.
        const auto at = [&](int nId) {
            for (std::size_t i = 0; i < pTmpl->nControls; ++i) {
                if (pTmpl->pControls[i].nId == nId) {
                    return i;
                }
            }
            return pTmpl->nControls;
        };
        const std::size_t nRecv = at(IDC_LIST_RECV);
        const std::size_t nClients = at(IDC_LIST_CLIENTS);
        ASSERT_LT(nRecv, now.size());
        ASSERT_LT(nClients, now.size());
        EXPECT_EQ(now[nRecv].cx - initial[nRecv].cx, dx);
        EXPECT_EQ(now[nRecv].cy - initial[nRecv].cy, dy);
        EXPECT_EQ(now[nClients].cx - initial[nClients].cx, dx);
        EXPECT_EQ(now[nClients].cy, initial[nClients].cy);
        EXPECT_EQ(now[at(IDC_STATUS_LINE)].y - initial[at(IDC_STATUS_LINE)].y, dy);
    }
}

}  // namespace
