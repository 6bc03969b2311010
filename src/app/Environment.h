#pragma once
// Environment values as the start-up reads and writes them. Values travel to child processes (a launcher that
// this one starts inherits them). Main thread only, before other threads read the environment.
#include <string>

// The value (UTF-8 in the environment); empty when the variable is missing, empty, or 260 characters or longer
// (such a value does not fit the buffer the launcher reads with and counts as absent).
std::wstring ReadEnvValue(const std::wstring& name);
// Sets the variable for this process and its later children; false when the name is empty or holds '='.
bool SetEnvValue(const std::wstring& name, const std::wstring& value);
