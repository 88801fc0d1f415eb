// arg-export as a whole: the command line read, the folder's model loaded by
// the viewer's reader, the export written and summarised. Returns the exit
// status.
#pragma once

int runArgExport(int argc, char** argv);
