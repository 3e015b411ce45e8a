// kestrix diff: what changed between two versions of a parameter file, in
// the parameter set's terms, as text or JSON.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// operands are what follows "diff". Returns 0 when the files hold the same
// parameter set, 1 when they differ, 2 on a usage error or a file that cannot
// be read (the reason on err; usage, which RunKestrix owns, after a usage
// error). Given the seven arguments git hands an external diff after --git,
// compares the old and the new file and returns 0 whenever it could.
int RunDiff(const std::vector<std::string>& operands, std::ostream& out, std::ostream& err, std::string_view usage);
