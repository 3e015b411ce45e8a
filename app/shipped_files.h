// Where the files that ship with the program lie.
#pragma once

#include <QString>

#include <string>

// The folder of the running executable.
QString ExecutableFolder();
// Where a file shipped with the program lies: beside the executable (a build
// tree or an unpacked copy), else in the installed data folder, share/kestrix
// under the executable's prefix; the path beside the executable when neither
// holds it, so that a message names the place a user would look first.
QString ShippedFile(const QString& fileName, const QString& executableFolder = ExecutableFolder());
// Where a file that ships beside the executable is found: the current folder
// first, then as ShippedFile.
std::string BesideExecutable(const QString& fileName);
