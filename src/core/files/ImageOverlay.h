#pragma once
// Data appended behind a program file's image (the attached settings document travels there). Both program
// formats are read: PE (the image ends where its sections end) and ELF (the image ends at the furthest of the
// header tables, the program segments and the sections). Every offset read from the file is checked against
// the file's size; a truncated or malformed file gives 0, never a read outside the file.
#include <cstdint>
#include <string>

// Where appended data begins: SizeOfHeaders plus the raw size of every section. 0 when not a readable PE file.
int64_t GetPeOverlayOffset(const std::wstring& path);
// The end of the ELF image. 0 when not a readable ELF file.
int64_t GetElfOverlayOffset(const std::wstring& path);
// The one of the two that fits the file's format; 0 for any other file.
int64_t GetImageOverlayOffset(const std::wstring& path);

// The appended data of a PE or ELF program file. False when nothing is appended, the file is malformed or the
// data cannot be read whole.
bool ReadPeOverlay(const std::wstring& path, std::string& data);
