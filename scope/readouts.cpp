// SPDX-License-Identifier: GPL-3.0-or-later
#include "scope/readouts.h"

#include "platform/view.h"

ViewFocusState &viewFocus()
{
    // Built on the first call; every caller gets this same object and changes it through the
    // reference.
    static ViewFocusState state;
    return state;
}

void RefreshReadouts()
{
    if (CView *view = viewFocus().currentView)
        view->OnRefreshReadouts();
}

ReadoutState &readoutState()
{
    static ReadoutState state;
    return state;
}
