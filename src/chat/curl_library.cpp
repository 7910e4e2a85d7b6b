/*
 * Provides one process-wide table of libcurl functions, filled on first demand. `curl_library`
 * runs `load` and then libcurl's global set-up under a once flag, and hands out the table only if
 * both succeed. Callers have to check for nullptr before using an entry.
 */
#include "chat/curl_library.hpp"

#include <mutex>

#if defined(__linux__)
#include <dlfcn.h>
#endif

namespace velquin::http
{

namespace
{

#if defined(__linux__)
// The pointer type comes from the table member, but nothing checks that `name` fits it, so each
// pair in `load` must be kept matching by hand.
template <typename Function> bool find(void* library, const char* name, Function& target)
{
    target = reinterpret_cast<Function>(dlsym(library, name));
    return target != nullptr;
}

bool load(CurlLibrary& curl)
{
    // The soname the program was built against; never unloaded, as libcurl keeps global state.
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        return false;
    }
    // The chain stops at the first missing symbol and leaves the table partly filled, so only the
    // return value tells whether it is usable.
    return find(library, "curl_global_init", curl.global_init) && find(library, "curl_easy_init", curl.easy_init)
        && find(library, "curl_easy_cleanup", curl.easy_cleanup) && find(library, "curl_easy_setopt", curl.easy_setopt)
        && find(library, "curl_easy_getinfo", curl.easy_getinfo) && find(library, "curl_multi_init", curl.multi_init)
        && find(library, "curl_multi_cleanup", curl.multi_cleanup)
        && find(library, "curl_multi_add_handle", curl.multi_add_handle)
        && find(library, "curl_multi_remove_handle", curl.multi_remove_handle)
        && find(library, "curl_multi_perform", curl.multi_perform)
        && find(library, "curl_multi_info_read", curl.multi_info_read)
        && find(library, "curl_multi_poll", curl.multi_poll) && find(library, "curl_slist_append", curl.slist_append)
        && find(library, "curl_slist_free_all", curl.slist_free_all);
}
#else
bool load(CurlLibrary& curl)
{
    // The values are assigned by position and must follow the member order of `CurlLibrary`.
    curl = {&curl_global_init,
        &curl_easy_init,
        &curl_easy_cleanup,
        &curl_easy_setopt,
        &curl_easy_getinfo,
        &curl_multi_init,
        &curl_multi_cleanup,
        &curl_multi_add_handle,
        &curl_multi_remove_handle,
        &curl_multi_perform,
        &curl_multi_info_read,
        &curl_multi_poll,
        &curl_slist_append,
        &curl_slist_free_all};
    return true;
}
#endif

} // namespace

const CurlLibrary* curl_library()
{
    // Static, so the returned pointer stays valid. A failed first attempt is also remembered:
    // later calls return nullptr without trying again.
    static CurlLibrary curl{};
    static bool usable = false;
    static std::once_flag once;
    // libcurl wants its global set-up done once before other calls; call_once makes every other thread wait here.
    std::call_once(once, [] { usable = load(curl) && curl.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return usable ? &curl : nullptr;
}

} // namespace velquin::http
