#pragma once
// Heap objects that travel with a posted message (a text, a parsed list). The message owns its payload until
// the handler takes it with TakePayload; a payload nobody takes is deleted by the message layer: when the post
// fails (the window or thread is gone), when the message is dispatched and its handler leaves it, when the loop
// that took the message from the queue never dispatches it (freed at that thread's next look at its queue), and
// when the receiving thread ends with the message still queued. Senders never free payloads by hand.
#include "platform/msg/Win32Types.h"

#include <memory>
#include <typeinfo>
#include <utility>

namespace platform {

// One owned heap object of any type, deleted with its own type.
class MessagePayload {
public:
    MessagePayload() = default;
    template <class T>
    explicit MessagePayload(std::unique_ptr<T> object)
        : m_object(object.release()), m_type(&typeid(T)), m_delete([](void* p) { delete static_cast<T*>(p); }) {}
    MessagePayload(MessagePayload&& other) noexcept { *this = std::move(other); }
    MessagePayload& operator=(MessagePayload&& other) noexcept {
        if (this != &other) {
            Reset();
            m_object = std::exchange(other.m_object, nullptr);
            m_type = other.m_type;
            m_delete = other.m_delete;
        }
        return *this;
    }
    ~MessagePayload() { Reset(); }

    // The object's address as a message parameter; 0 when empty.
    uintptr_t Value() const { return reinterpret_cast<uintptr_t>(m_object); }
    bool Holds(uintptr_t value, const std::type_info& type) const {
        return m_object != nullptr && Value() == value && *m_type == type;
    }
    // Gives the object up to the caller (who deletes it as its own type).
    void* Release() { return std::exchange(m_object, nullptr); }
    void Reset() {
        if (void* object = std::exchange(m_object, nullptr))
            m_delete(object);
    }

private:
    void* m_object = nullptr;
    const std::type_info* m_type = nullptr;
    void (*m_delete)(void*) = nullptr;
};

// Posts the message with the payloads' addresses as wParam and lParam (an empty payload leaves the integer
// given beside it). FALSE when the window or its thread is gone; the payloads are then deleted here.
BOOL PostMessageWithPayloads(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, MessagePayload wPayload,
                             MessagePayload lPayload);

// The usual shapes: the object in lParam, in wParam, or one in each.
template <class T>
BOOL PostWithPayload(HWND hwnd, UINT message, WPARAM wParam, std::unique_ptr<T> lParamObject) {
    return PostMessageWithPayloads(hwnd, message, wParam, 0, {}, MessagePayload(std::move(lParamObject)));
}
template <class T>
BOOL PostWithPayload(HWND hwnd, UINT message, std::unique_ptr<T> wParamObject, LPARAM lParam) {
    return PostMessageWithPayloads(hwnd, message, 0, lParam, MessagePayload(std::move(wParamObject)), {});
}
template <class T, class U>
BOOL PostWithPayload(HWND hwnd, UINT message, std::unique_ptr<T> wParamObject, std::unique_ptr<U> lParamObject) {
    return PostMessageWithPayloads(hwnd, message, 0, 0, MessagePayload(std::move(wParamObject)),
                                   MessagePayload(std::move(lParamObject)));
}

namespace detail {
void* TakeDispatchedPayload(uintptr_t value, const std::type_info& type);
}

// Inside the handler of a dispatched message: takes over the payload whose address is `value` (the message's
// wParam or lParam). Null when the message carries no payload of that type there (a plain integer, a payload
// already taken, a call that was not dispatched from the queue).
template <class T>
std::unique_ptr<T> TakePayload(uintptr_t value) {
    return std::unique_ptr<T>(static_cast<T*>(detail::TakeDispatchedPayload(value, typeid(T))));
}

} // namespace platform
