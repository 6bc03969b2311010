/*
 * Looks up a resource by name and type and copies it by its stated size, so zero bytes inside the
 * data are kept.
 */
#include "core/files/ResourceBytes.h"

#include "platform/os/Resource.h"

std::string LoadResourceBytes(const std::wstring& name, const std::wstring& type) {
    const platform::ResourceEntry* resource = platform::FindResource(name, type);
    if (resource == nullptr || resource->size == 0)
        return {};
    return std::string(reinterpret_cast<const char*>(resource->data), resource->size);
}
