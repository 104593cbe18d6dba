#pragma once
// What the GUI remembers for its user between starts (ui/prefs.h): connection ring entry,
// node number, gateway address, last folder and files of the open command, main window place.
// Only the GUI turns this on; the command-line front end and the tests that do not ask for it
// neither read nor write the store.

#include <string>
#include <vector>

constexpr int SHELL_RECENT_FILES = 5;

// Puts the remembered choices into the main panel (the node and the gateway into the settings
// record as well) and turns remembering on. The remembered connection is offered by the Connect
// button, not shown on the ring (which shows a port only while it is connected); one with no
// device behind it is said in the log and kept. A folder that is gone is left out quietly.
void ShellPrefsRestore();
// The operator chose a connection (ring entry; 0, "not connected", keeps the one remembered).
void ShellPrefsRingChosen(int ring);
// The connection the Connect button offers: the ring entry chosen last, 0 for none.
int ShellPrefsRememberedRing();
// Stops remembering and forgets the connection chosen: start-up begins so, and a test that
// turned it on ends so.
void ShellPrefsOff();
// Writes the main panel's current choices; false when the store could not be written (the
// program goes on). Does nothing until ShellPrefsRestore turned remembering on.
bool ShellPrefsSave();
// The open command made this file ready: its folder and the file head the recent list.
void ShellPrefsNoteFile(const std::string& path);
// The remembered folder of the open command, empty when none is remembered or it is gone.
std::string ShellPrefsFolder();
// Remembered files, newest first.
std::vector<std::string> ShellPrefsRecentFiles();
