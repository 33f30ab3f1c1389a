// SPDX-License-Identifier: GPL-3.0-or-later
// Message boxes under the test hook: recorded with the program's title, answered, and the
// previous hook back when a recorder goes.
#include "platform/msgbox.h"

#include <gtest/gtest.h>

TEST(MessageBoxHook, RecordsAnswersAndRestoresThePreviousHook)
{
    MessageBoxRecorder outer(IDOK);
    {
        MessageBoxRecorder inner(IDNO);
        EXPECT_EQ(ShowMessageBox("Save changes?", MB_YESNO | MB_ICONQUESTION), IDNO);
        ASSERT_EQ(inner.records.size(), 1u);
        EXPECT_EQ(inner.records[0].text, "Save changes?");
        EXPECT_EQ(inner.records[0].flags, unsigned(MB_YESNO | MB_ICONQUESTION));
        EXPECT_EQ(inner.records[0].title, MessageBoxTitle());
        EXPECT_FALSE(inner.records[0].title.isEmpty());
    }
    EXPECT_EQ(ShowMessageBox("Done."), IDOK);
    ASSERT_EQ(outer.records.size(), 1u);
    EXPECT_EQ(outer.records[0].text, "Done.");
    EXPECT_EQ(outer.records[0].flags, unsigned(MB_OK));
}
