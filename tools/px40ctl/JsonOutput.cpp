/*
 * Shared --json helpers: the flag, a compact one-line writer that flushes standard output, and
 * text that becomes null when empty.
 */
#include "JsonOutput.h"

#include <json/writer.h>

#include <iostream>

namespace px40ctl {

void AddJsonFlag(CLI::App* command, bool& json, bool streams)
{
    command->add_flag("--json", json,
        streams ? "Print one JSON document a line instead of text" : "Print one JSON document instead of text");
}

void PrintJson(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    // Empty indentation keeps the document on one line; emitUTF8 writes non-ASCII text as UTF-8
    // instead of escapes.
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    std::cout << Json::writeString(builder, value) << std::endl;
}

Json::Value TextOrNull(const std::string& text)
{
    return text.empty() ? Json::Value() : Json::Value(text);
}

} // namespace px40ctl
