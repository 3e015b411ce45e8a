// Writing a parameter set as a commented parameter file.
#pragma once

#include "model_data.h"
#include "readlib.h"

#include <string>
#include <string_view>

// The value text padded to 30 columns, then "//" and the comment. A longer
// value text is kept whole and followed by one blank before the comment.
std::string CommentLine(std::string_view valueText, std::string_view comment);

// General format with 5 significant digits and a point as decimal separator.
std::string FloatText(double value);

// The whole file text for m: Windows-1252 bytes, CR LF line ends.
std::string ParFileText(const TModelData& m);

// path with its extension (from the last point of the file name) replaced by
// extension, which includes its point; appended when the name has none.
std::string ChangeFileExt(const std::string& path, std::string_view extension);

// path with its extension replaced by ".par"; a ".par" in another case is kept.
std::string ParPathFor(const std::string& path);

// A read-only parameter file that a save would replace: the editor asks
// first, `kestrix format` wants --force.
class EParFileReadOnly : public EParFileError {
public:
    using EParFileError::EParFileError;
};

// The new file is in place, but the folder could not be flushed to disk
// after the rename: a power cut may still bring the old file back. The
// document counts as saved; what() says so, naming the file.
class EParFileNotDurable : public EParFileError {
public:
    using EParFileError::EParFileError;
};

struct ParWriteOptions {
    bool replaceReadOnly = false;  // replace a file without write permission instead of raising EParFileReadOnly
};

// Writes m to the parameter file belonging to path and returns that file's
// path. A symbolic link is followed: the file it points to is updated, with
// its backup beside it. The previous file becomes the ".bak" only when no
// backup exists yet; a backup that cannot be made stops the save. The new
// text goes to a temporary file first and keeps the old file's owner, group
// and permissions where the system permits, so a failure leaves the old
// file as it was, and no temporary file behind. Failures raise EParFileError
// naming the path and the reason (the folder, when the folder is the
// problem); a read-only file raises EParFileReadOnly unless options allow
// replacing it; a folder that cannot be flushed after the new file took the
// old one's place raises EParFileNotDurable.
std::string WriteParFile(const std::string& path, const TModelData& m = ModelData,
                         const ParWriteOptions& options = {});

// Tests only: makes the backup's hard link go through link (null: the
// system's), to show a file system without hard links or a full disk.
void SetParLinkForTesting(int (*link)(const char*, const char*));

// Tests only: the calls a save makes on the folder once the new text is
// written (null members: the system's), to show a folder that turns
// read-only part way or a disk that cannot flush it.
struct ParFolderCalls {
    int (*nameTemporary)(int fd, const char* path) = nullptr;  // gives the anonymous temporary file its name
    int (*rename)(const char* from, const char* to) = nullptr;
    int (*unlink)(const char* path) = nullptr;
    int (*fsyncFolder)(int folderFd) = nullptr;
};
void SetParFolderCallsForTesting(const ParFolderCalls& calls);
