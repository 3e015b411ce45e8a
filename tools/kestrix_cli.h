// The kestrix command-line tool: checks, reformats and dumps parameter files
// the way the editor opens and saves them.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// args excludes the program name. Returns the process exit code: 0 success,
// 1 when a file had an error or could not be written, 2 on a usage error.
int RunKestrix(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
