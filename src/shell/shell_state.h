#pragma once
// Panel handles of the shell.

extern int panelMain;
extern int panelSett;
extern int panelIntro;
