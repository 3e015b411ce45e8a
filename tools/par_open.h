// Reading a parameter file the way the editor's Open does, for every command
// of the kestrix tool that reads one.
#pragma once

#include "model_data.h"
#include "par_reader.h"
#include "value_lines.h"

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

// Prints text (a message whose lines end in CR LF, meant for a message box)
// one line at a time, each after prefix.
void PrintPrefixed(std::ostream& os, std::string_view prefix, std::string_view text);

// The state the editor's Open starts a read from; a fresh block per file so
// that nothing of an earlier file can leak into the next one.
std::unique_ptr<TModelData> OpenedModel();

struct ReadOutcome {
    ParReadResult result;
    bool failed;  // an error was reported: the lists were emptied
};

// Takes each message of a read, with whether it is an error.
using ReadMessageSink = std::function<void(bool error, const std::string& text)>;

// Prints each message on its own lines, tagged with the file it is about.
ReadMessageSink PrintedTo(std::ostream& os, const std::string& path);

// Reads path into m as Open does, handing every message to sink, with two
// more of its own: a skipped file (a warning) and a file that is no parameter
// file at all (an error, so that nothing is ever written from its emptiness).
ReadOutcome ReadAsOpenDoes(const std::string& path, TModelData& m, const ReadMessageSink& sink,
                           TValueLines* lines = nullptr);
