#pragma once

// --json for the subcommands that print data: one JSON document on one line
// of standard output (one a line for those that print records as they come),
// keys in lower_snake_case, numbers as numbers. Failures stay on standard
// error, with nothing on standard output.
#include <CLI/CLI.hpp>
#include <json/value.h>

namespace px40ctl {

// Adds --json to a subcommand; `streams` for one that prints a document a line.
void AddJsonFlag(CLI::App* command, bool& json, bool streams = false);

// One JSON document on one line of standard output, flushed.
void PrintJson(const Json::Value& value);

// A text that may be empty as JSON: null when empty.
Json::Value TextOrNull(const std::string& text);

} // namespace px40ctl
