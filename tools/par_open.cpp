#include "par_open.h"

// A terminal wants each line of a message on its own, tagged with where it came from.
void PrintPrefixed(std::ostream& os, std::string_view prefix, std::string_view text) {
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        os << prefix << line << '\n';
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
}

std::unique_ptr<TModelData> OpenedModel() {
    auto m = std::make_unique<TModelData>();
    SetProgramStartDefaults(*m);
    SetNewOpenDefaults(*m);
    return m;
}

ReadMessageSink PrintedTo(std::ostream& os, const std::string& path) {
    return [&os, prefix = path + ": "](bool, const std::string& text) { PrintPrefixed(os, prefix, text); };
}

ReadOutcome ReadAsOpenDoes(const std::string& path, TModelData& m, const ReadMessageSink& sink,
                           TValueLines* lines) {
    bool error = false;
    const ParReadResult result = ReadParFile(
        path, m,
        [&](const std::string& text, ParMessageKind kind) {
            const bool isError = kind == ParMessageKind::Error;
            error = error || isError;
            sink(isError, text);
        },
        lines);
    if (result == ParReadResult::Skipped) sink(false, "first token is \"1\" or \"0\": the file was not read");
    // Empty files, random bytes and UTF-16 text read to their end with one
    // warning and nothing else: taken as read, they would give an empty
    // parameter set that format then writes over the user's file.
    if (result == ParReadResult::Unrecognised)
        sink(true, "not a parameter file: it has no version line and no section");
    return {result, error || result == ParReadResult::Failed || result == ParReadResult::Unrecognised};
}

