#pragma once

#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

// The peer reports each step as one JSON object on a line of its standard output.
inline void printLine(const nlohmann::ordered_json &line)
{
    std::printf("%s\n", line.dump().c_str());
    std::fflush(stdout);
}

// The text field `key` of a JSON object, or an empty text when it is missing or not a text.
inline std::string text(const nlohmann::ordered_json &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}
