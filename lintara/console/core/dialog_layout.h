// dialog_layout.h - how the controls of a resizable dialog follow its size: beyond the
// template's size, each control takes its share of the extra width and height.
#pragma once

#include "console_view.h"
#include "dialog_templates.h"

struct CtlRect {
    int x = 0, y = 0, cx = 0, cy = 0;
    bool operator==(const CtlRect&) const = default;
};

// The control's rectangle in a client area nExtraX wider and nExtraY taller than the
// template's (both at least 0), from its rectangle at the template's size; both in the front
// end's own units (pixels). A control without a rule stays as it is.
CtlRect ResizedRect(const CtlRect& initial, const ResizeRule* pRule, int nExtraX, int nExtraY);

// A remembered client area as this screen can show it: no larger than largest either way, so
// that a size kept on a larger screen puts no part of the dialog off this one.
DialogSize FitClientArea(DialogSize wanted, DialogSize largest);
