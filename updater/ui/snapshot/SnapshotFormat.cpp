/*
 * Writes and compares dialog-state snapshots. Quoted escapes text into one token; Tokens splits a
 * line back into tokens, keeping each quoted value whole; ComparablePart rebuilds the line without
 * every pixel field and its value. CompareSnapshotFolders reads the .txt files of two folders into
 * comparable lines by stage name and reports unreadable or empty folders. For each stage name
 * found on either side, it then reports a stage missing on one side, or the lines found on one
 * side only, counting repeated lines.
 */
#include "updater/ui/snapshot/SnapshotFormat.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <system_error>

namespace oskiva::snapshot {

namespace {

constexpr std::string_view kPixelSuffix = "-px";
constexpr std::string_view kSnapshotExtension = ".txt";

// Splits a line into its space-separated tokens; a quoted value is one token
// however many spaces it holds.
std::vector<std::string_view> Tokens(std::string_view line) {
    std::vector<std::string_view> tokens;
    std::size_t pos = 0;
    while (pos < line.size()) {
        if (line[pos] == ' ') {
            ++pos;
            continue;
        }
        std::size_t end = pos;
        if (line[pos] == '"') {
            // Scans to the closing quote, stepping over each backslash and the character it
            // escapes, so \" does not end the value; an unclosed quote runs to the end of the
            // line.
            for (++end; end < line.size() && line[end] != '"'; ++end) {
                if (line[end] == '\\') {
                    ++end;  // the escaped character
                }
            }
            // end + 1 takes in the closing quote; min keeps end inside the line when the quote is
            // unclosed or the line ends in a backslash.
            end = std::min(end + 1, line.size());
        } else {
            // find gives npos when no space follows, which min turns into the line's end.
            end = std::min(line.find(' ', pos), line.size());
        }
        tokens.push_back(line.substr(pos, end - pos));
        pos = end;
    }
    return tokens;
}

bool IsPixelField(std::string_view name) {
    // The name must be longer than the suffix, so a bare "-px" token is kept as an ordinary value.
    return name.size() > kPixelSuffix.size() && name.ends_with(kPixelSuffix) && name.front() != '"';
}

// The comparable lines of each stage in `folder`, by stage name; nothing when
// the folder cannot be read.
std::optional<std::map<std::string, std::vector<std::string>>> ReadStages(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) {
        return std::nullopt;
    }
    std::map<std::string, std::vector<std::string>> stages;
    for (const auto& entry : entries) {
        if (!entry.is_regular_file(error) || entry.path().extension() != kSnapshotExtension) {
            continue;
        }
        // Binary mode keeps each \r, stripped below, so files with either line ending compare
        // equal.
        std::ifstream file(entry.path(), std::ios::binary);
        // One unreadable snapshot makes the whole folder count as unreadable.
        if (!file) {
            return std::nullopt;
        }
        // The stage name is the file name without .txt; e.g. "start.txt" is stage "start".
        std::vector<std::string>& lines = stages[entry.path().stem().string()];
        for (std::string line; std::getline(file, line);) {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            lines.push_back(ComparablePart(line));
        }
    }
    return stages;
}

// The lines of `lines` that `other` lacks, each matched at most once, in
// their order.
std::vector<std::string> Unmatched(const std::vector<std::string>& lines, std::vector<std::string> other) {
    std::vector<std::string> unmatched;
    for (const std::string& line : lines) {
        const auto it = std::find(other.begin(), other.end(), line);
        if (it == other.end()) {
            unmatched.push_back(line);
        } else {
            other.erase(it);
        }
    }
    return unmatched;
}

bool ReportStage(const std::string& stage, const std::vector<std::string>& linesA,
                 const std::vector<std::string>& linesB, std::ostream& report) {
    const std::vector<std::string> onlyA = Unmatched(linesA, linesB);
    const std::vector<std::string> onlyB = Unmatched(linesB, linesA);
    // With nothing unmatched, both sides hold the same lines the same number of times; linesA ==
    // linesB then tells whether their order matches too.
    if (onlyA.empty() && onlyB.empty() && linesA == linesB) {
        return true;
    }
    report << stage << ":\n";
    for (const std::string& line : onlyA) {
        report << "- " << line << '\n';
    }
    for (const std::string& line : onlyB) {
        report << "+ " << line << '\n';
    }
    if (onlyA.empty() && onlyB.empty()) {
        report << "  the same lines in another order\n";
    }
    return false;
}

}  // namespace

std::string Quoted(std::string_view text) {
    std::string quoted = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // \r\n collapses into the \n after it, so "a\r\nb" and "a\nb" both quote as "a\nb"; a lone
        // \r is kept as \r.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;  // the \n that follows stands for the pair
        }
        switch (c) {
            case '\\':
                quoted += "\\\\";
                break;
            case '"':
                quoted += "\\\"";
                break;
            case '\n':
                quoted += "\\n";
                break;
            case '\r':
                quoted += "\\r";
                break;
            case '\t':
                quoted += "\\t";
                break;
            default:
                quoted += c;
        }
    }
    return quoted + '"';
}

std::string ComparablePart(std::string_view line) {
    const std::vector<std::string_view> tokens = Tokens(line);
    std::string comparable;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        // i > 0 keeps the first token, the line's kind, even when it ends in -px; e.g.
        // "progress-top level 1 offset-px 0" becomes "progress-top level 1".
        if (i > 0 && IsPixelField(tokens[i])) {
            // With the loop's own ++i this skips the pixel name and its value; a pixel name as the
            // last token simply ends the loop.
            ++i;  // and its value
            continue;
        }
        if (!comparable.empty()) {
            comparable += ' ';
        }
        comparable += tokens[i];
    }
    return comparable;
}

bool CompareSnapshotFolders(const std::filesystem::path& folderA, const std::filesystem::path& folderB,
                            std::ostream& report) {
    const auto stagesA = ReadStages(folderA);
    const auto stagesB = ReadStages(folderB);
    bool equal = true;
    // Both folders are checked before returning, so the report names each one that is unreadable
    // or empty.
    for (const auto& [folder, stages] : {std::pair{&folderA, &stagesA}, std::pair{&folderB, &stagesB}}) {
        if (!*stages) {
            report << "cannot read " << folder->string() << '\n';
            equal = false;
        } else if ((*stages)->empty()) {
            report << "no snapshots in " << folder->string() << '\n';
            equal = false;
        }
    }
    if (!equal) {
        return false;
    }
    // std::set holds each stage name once, sorted, so the report's order does not depend on the
    // directory listing.
    std::set<std::string> allStages;
    for (const auto* stages : {&*stagesA, &*stagesB}) {
        for (const auto& entry : *stages) {
            allStages.insert(entry.first);
        }
    }
    for (const std::string& stage : allStages) {
        const auto a = stagesA->find(stage);
        const auto b = stagesB->find(stage);
        if (a == stagesA->end() || b == stagesB->end()) {
            // Only one side can lack the stage, as each name came from at least one of them.
            report << stage << ": missing in " << (a == stagesA->end() ? folderA : folderB).string() << '\n';
            equal = false;
        } else if (!ReportStage(stage, a->second, b->second, report)) {
            equal = false;
        }
    }
    return equal;
}

}  // namespace oskiva::snapshot
