#pragma once
// Panel handles of the shell, for the shell's own files; others ask shell_panels.h.

extern int panelMain;
extern int panelSett;
extern int panelIntro;
extern int panelHelp;
