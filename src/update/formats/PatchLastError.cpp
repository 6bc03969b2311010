/*
 * Stores one text in function-local statics, and both accessors hold the mutex while they copy it.
 */
#include "update/formats/PatchLastError.h"

#include <mutex>

namespace {

std::mutex& LastErrorLock() {
    static std::mutex lock;
    return lock;
}

// Built on first use, whatever the static initialisation order.
std::wstring& LastErrorText() {
    static std::wstring text;
    return text;
}

} // namespace

void SetPatchLastError(const std::wstring& text) {
    std::lock_guard<std::mutex> guard(LastErrorLock());
    LastErrorText() = text;
}

std::wstring GetPatchLastError() {
    std::lock_guard<std::mutex> guard(LastErrorLock());
    return LastErrorText();
}
