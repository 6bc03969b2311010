#pragma once
// The Win32 basic types the launcher's code is written against, with their Win32 sizes on a 64-bit build:
// handles are opaque pointers, WPARAM/LPARAM/LRESULT are pointer-sized integers.
#include <cstddef>
#include <cstdint>

using BOOL = int;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using LONG = int32_t;
using UINT_PTR = uintptr_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using SIZE_T = size_t;

// A kernel object (event, thread). Values come from a process-wide table and are never reused.
using HANDLE = void*;
// A window. Values come from the window table and are never reused while the process runs.
struct HWND__;
using HWND = HWND__*;
// An item of a tree control; set by the window that shows the tree, opaque everywhere else.
struct HTREEITEM__;
using HTREEITEM = HTREEITEM__*;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

constexpr DWORD INFINITE = 0xFFFFFFFF;

constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
constexpr DWORD WAIT_TIMEOUT = 0x00000102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

inline WORD LOWORD(uintptr_t value) {
    return static_cast<WORD>(value & 0xFFFF);
}
inline WORD HIWORD(uintptr_t value) {
    return static_cast<WORD>((value >> 16) & 0xFFFF);
}
inline DWORD MAKELONG(WORD low, WORD high) {
    return static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16);
}
