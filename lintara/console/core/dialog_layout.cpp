// dialog_layout.cpp - controls that follow the dialog's size.
#include "dialog_layout.h"

#include <algorithm>

CtlRect ResizedRect(const CtlRect& initial, const ResizeRule* pRule, int nExtraX, int nExtraY) {
    if (pRule == nullptr) {
        return initial;
    }
    const int dx = std::max(nExtraX, 0);
    const int dy = std::max(nExtraY, 0);
    // Each edge moves by its share, so that controls side by side never overlap.
    const int nLeft = initial.x + dx * pRule->nLeft / 100;
    const int nRight = initial.x + initial.cx + dx * (pRule->nLeft + pRule->nWidth) / 100;
    const int nTop = initial.y + dy * pRule->nTop / 100;
    const int nBottom = initial.y + initial.cy + dy * (pRule->nTop + pRule->nHeight) / 100;
    return {nLeft, nTop, nRight - nLeft, nBottom - nTop};
}

DialogSize FitClientArea(DialogSize wanted, DialogSize largest) {
    return {std::min(wanted.cx, largest.cx), std::min(wanted.cy, largest.cy)};
}
