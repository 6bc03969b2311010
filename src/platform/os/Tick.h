#pragma once
// Millisecond tick counts from the monotonic clock (the stand-in for GetTickCount).
#include <cstdint>

uint32_t GetTickCount();
uint64_t GetTickCount64();
void Sleep(uint32_t milliseconds);
