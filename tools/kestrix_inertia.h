// kestrix inertia: the moments of inertia the editor's estimate gives for a
// mesh, printed as text or JSON.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// operands are what follows "inertia". Returns 0 when the estimate was made,
// 1 when the mesh cannot be read or the estimate cannot be made (the reason
// on err), 2 on a usage error (with usage, which RunKestrix owns, after it).
int RunInertia(const std::vector<std::string>& operands, std::ostream& out, std::ostream& err, std::string_view usage);
