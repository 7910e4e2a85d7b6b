/*
 * Fills one table of libzip function pointers on first request and hands out the same table from
 * then on. Either every entry is set and callers get its address, or they get nullptr, so a partly
 * filled table never leaves here.
 */
#include "chat/zip_library.hpp"

#include <mutex>

#if defined(__linux__)
#include <dlfcn.h>
#endif

namespace velquin
{

namespace
{

#if defined(__linux__)
// The pointer type is deduced from the table field, so the cast follows the prototype in zip.h;
// the symbol lookup itself checks only the name.
template <typename Function> bool find(void* library, const char* name, Function& target)
{
    target = reinterpret_cast<Function>(dlsym(library, name));
    return target != nullptr;
}

bool load(ZipLibrary& zip)
{
    // The soname the program was built against; kept loaded for the rest of the run.
    void* library = dlopen("libzip.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        return false;
    }
    // Stops at the first missing name, leaving the later fields null; the false result keeps the
    // table from being used.
    return find(library, "zip_open", zip.open) && find(library, "zip_discard", zip.discard)
        && find(library, "zip_get_num_entries", zip.get_num_entries) && find(library, "zip_get_name", zip.get_name)
        && find(library, "zip_file_get_external_attributes", zip.file_get_external_attributes)
        && find(library, "zip_fopen_index", zip.fopen_index) && find(library, "zip_fread", zip.fread)
        && find(library, "zip_fclose", zip.fclose) && find(library, "zip_strerror", zip.strerror)
        && find(library, "zip_file_strerror", zip.file_strerror)
        && find(library, "zip_error_init_with_code", zip.error_init_with_code)
        && find(library, "zip_error_strerror", zip.error_strerror) && find(library, "zip_error_fini", zip.error_fini);
}
#else
bool load(ZipLibrary& zip)
{
    // Positional: the order must match the fields of ZipLibrary.
    zip = {&zip_open,
        &zip_discard,
        &zip_get_num_entries,
        &zip_get_name,
        &zip_file_get_external_attributes,
        &zip_fopen_index,
        &zip_fread,
        &zip_fclose,
        &zip_strerror,
        &zip_file_strerror,
        &zip_error_init_with_code,
        &zip_error_strerror,
        &zip_error_fini};
    return true;
}
#endif

} // namespace

const ZipLibrary* zip_library()
{
    static ZipLibrary zip{};
    static bool usable = false;
    static std::once_flag once;
    // A failed load is remembered as well, so later calls return nullptr without trying again.
    std::call_once(once, [] { usable = load(zip); });
    return usable ? &zip : nullptr;
}

} // namespace velquin
