// What a run tells at its end: a line that says what was done, on stderr,
// or with --json one object on stdout that says the same to a program.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "cli/options.h"

namespace cli {

struct Report {
    // The command's own fields (see the program's help).
    nlohmann::json fields = nlohmann::json::object();
    // What was done, when it was done; empty: the output says it already.
    std::string line;
};

// Tells the report and gives the exit code back. A failed run's message is
// the last failure it reported.
int Finish(const Options& options, int code, Report report);

// The fields every object has: command, ok, exitCode and message.
nlohmann::json RunObject(const Options& options, int code, const std::string& message);

// The command's own fields that the program's help lists, with --all the
// summary's: each is in every object of that command, null until the run
// knows its value (file and output are the paths given; linked is false).
nlohmann::json PromisedFields(const Options& options);

// The object of a run that ended before its command ran (a refusal): the
// promised fields, unknown.
nlohmann::json FailureObject(const Options& options, int code, const std::string& message);

// "stdout" for -, the path otherwise: where the user finds the output.
std::string Shown(const std::string& path);

}  // namespace cli
