// SPDX-License-Identifier: GPL-3.0-or-later
// Entry point of the widget tests: one QApplication for the whole program, on the
// offscreen platform unless the environment asks for another.
#include <QApplication>
#include <gmock/gmock.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef TRAXIS_TEST_CONFIG_HOME
    // Settings written by the tests (the recent-file list) never reach the user's own.
    qputenv("XDG_CONFIG_HOME", TRAXIS_TEST_CONFIG_HOME);
#endif
#ifdef TRAXIS_COMMA_LOCALE
    // The session of a user whose numbers have a decimal comma; the toolkit takes its locale
    // from here when the application object is made.
    qputenv("LOCPATH", TRAXIS_COMMA_LOCPATH);
    qputenv("LC_ALL", TRAXIS_COMMA_LOCALE);
    qputenv("LANG", TRAXIS_COMMA_LOCALE);
#endif
    QApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
