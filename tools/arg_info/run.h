// arg-info as a whole: the command line read, the folder or file examined,
// the report printed as text or JSON. Returns the exit status.
#pragma once

int runArgInfo(int argc, char** argv);
