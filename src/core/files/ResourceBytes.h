#pragma once
// The bytes of a resource compiled into the program.
#include <string>

// Empty when the resource is missing or empty.
std::string LoadResourceBytes(const std::wstring& name, const std::wstring& type);
