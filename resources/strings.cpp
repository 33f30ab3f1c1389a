// SPDX-License-Identifier: GPL-3.0-or-later
#include "resources/strings.h"

#include <map>

namespace {

// Keeps the program's texts in one map from id to UTF-8 text and hands them out as QString.
// CommandPrompt gets its text through LoadStringResource, which looks it up in the map; the map is
// built on the first lookup and never changes afterwards. An id without an entry leads to an empty
// string in both functions, not to an error.
const std::map<int, const char *> &Table()
{
    // The map stores bare pointers, which is fine for string literals because they live as long as
    // the program; text built at run time would not. The numeric keys must match the command ids:
    // 32768 is ID_SETUP_CHANNEL1 in menus.h, so renumbering a command there means changing its key
    // here. Each id can have one entry only, as a map drops a second one without notice.
    static const std::map<int, const char *> table{
        {IDS_MAINFRAME_TITLE, "TRAXIS Windows Application"},
        {IDS_SCOPE_TEMPLATE, "\nLive\nTRAXIS Document\n"},
        {IDS_PANE_STATE, "Sweep  St "},
        {IDS_PANE_X1, "XXX.XXX SS"},
        {IDS_SPECTRUM_TEMPLATE, "\nLive\n\n"},
        {IDS_PANE_Y1, "XXX.XXX SS"},
        {IDS_PANE_X2, "XXX.XXX SS"},
        {IDS_PANE_Y2, "XXX.XXX SS"},
        {IDS_CONFIG_TEMPLATE, "\nconfig\nTRAXIS Config\nConfiguration (*.cfg)\n.cfg\n"},
        // Menu prompts of the program's commands.
        {32768, "Setup Channel 1 Parameters"},
        {32769, "Setup Channel 2 Parameters"},
        {32770, "Setup Sweep & Trigger Parameters"},
        {32771, "Specify Log Disk File Name"},
        {32772, "View Log Data Files"},
        {32773, "Show Frequency Spectrum"},
        {32774, "Change Spectrum Setup"},
        {32777, "Open Configuration"},
        {32778, "Save Configuration"},
        {32779, "Save Configuration to new file."},
        {32780, "Save a picture of the active window as PNG, SVG or PDF"},
        {32781, "Show the measurements of the active document with their statistics"},
        {32782, "Switch logging on or off: a log file after each completed sweep"},
        {32783, "Erase the traces before the next sweep"},
        {32784, "Show the cursor readouts and the spectrum of channel 1"},
        {32785, "Show the cursor readouts and the spectrum of channel 2"},
        // Prompts of the framework's commands.
        {57600, "Create a new document"},
        {57601, "Open an existing Configuration"},
        {57602, "Close the active document"},
        {57603, "Save the active document"},
        {57606, "Change the printer and printing options"},
        {57607, "Print the active window"},
        {57608, "Show the active window as printed pages"},
        {57616, "Open this document"},
        {57617, "Open this document"},
        {57618, "Open this document"},
        {57619, "Open this document"},
        {57634, "Copy the Data from the current Window to the Clipboard"},
        {57635, "Cut the selection to the Clipboard"},
        {57637, "Insert the Clipboard contents"},
        {57643, "Undo the last action"},
        {57648, "Open another window on the active document"},
        {57649, "Line up the minimized windows at the bottom"},
        {57650, "Arrange the windows so that they overlap"},
        {57651, "Arrange the windows side by side"},
        {57664, "Show the program's name and version"},
        {57665, "Quit the program"},
        {57666, "List the help topics"},
        {57680, "Go to the next window pane"},
        {57681, "Go back to the previous window pane"},
        {59392, "Show or hide the toolbar"},
        {59393, "Show or hide the status bar"},
        {AFX_IDS_APP_TITLE, "TRAXIS Windows Application"},
        {AFX_IDS_IDLEMESSAGE, "Ready"},
        {AFX_IDP_COMMAND_FAILURE, "Command failed."},
    };
    return table;
}

} // namespace

QString LoadStringResource(int id)
{
    const auto &t = Table();
    const auto it = t.find(id);
    // Tests the iterator before using it, as end() must not be dereferenced.
    return it == t.end() ? QString() : QString::fromUtf8(it->second);
}

QString CommandPrompt(int id)
{
    const QString s = LoadStringResource(id);
    const qsizetype nl = s.indexOf(QLatin1Char('\n'));
    // Only the part before the first line break is the prompt. A text that starts with a break,
    // such as the scope template's, has nl = 0 and gives an empty prompt, which is why the test is
    // for less than 0; without a break the whole text is returned.
    return nl < 0 ? s : s.left(nl);
}
