// The GUI program: the toolkit backend is linked in (Qt Widgets on Linux, Win32 on Windows);
// everything else is the shared core.

#include "shell/shell_main.h"

int main(int argc, char** argv) {
    return ShellMain(argc, argv);
}
