#pragma once
// The plan command's table: what a flash of the opened file would do to each connected CPU.

// Works out the plan, prints it and returns the exit class (0: a flash would go ahead, 4: it
// would be refused).
int CliCommandPlan();
