// The GUI program: the Qt Widgets backend is linked in; everything else is the shared core.

#include "shell/shell_main.h"

int main(int argc, char** argv) {
    return ShellMain(argc, argv);
}
